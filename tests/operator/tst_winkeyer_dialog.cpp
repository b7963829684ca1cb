// "Configure" > "WinKeyer Port" on its own: the choices it returns and stores, the link's path
// shown and copied, and the host line following a real host that opens the port's link.

#include "box_closer.h"
#include "file_bytes.h"
#include "operator/winkeyer_dialog.h"
#include "operator_fixture.h"
#include "platform/host/pty_link.h"
#include "platform/widgets/accessibility.h"
#include "settings/winkeyer_settings.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using settings::WinKeyerSettings;

class TstWinKeyerDialog : public QObject {
    Q_OBJECT
private slots:
    void choicesRoundTrip_data();
    void choicesRoundTrip();
    void pathShownAndCopied_data();
    void pathShownAndCopied();
    void cancelReturnsNothingTyped();
    void hostLineFollowsARealHost();
    void controlsAreNamed();

    // In the operator window
    void okStoresAndAppliesAtOnce();
    void cancelInTheWindowChangesNothing();
};

// Settings given to the dialog come back from it unchanged; changed in its controls and OKed,
// they come back as typed, and stored then read back from the ini file they are the same. At the
// defaults nothing is written to a file that had no WinKeyer section.
void TstWinKeyerDialog::choicesRoundTrip_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("fileChanges");
    QTest::newRow("defaults") << false << QString() << false;
    QTest::newRow("on, default link") << true << QString() << true;
    QTest::newRow("off, own link") << false << QStringLiteral("com7") << true;
    QTest::newRow("wine com5") << true << QStringLiteral("~/.wine/dosdevices/com5") << true;
    QTest::newRow("absolute") << true << QStringLiteral("/tmp/wk port") << true;
}

void TstWinKeyerDialog::choicesRoundTrip() {
    QFETCH(bool, enabled);
    QFETCH(QString, link);
    QFETCH(bool, fileChanges);
    QTemporaryDir dir;
    const WinKeyerSettings wanted{enabled, link};

    // Given, untouched, OK: the same back.
    {
        WinKeyerPortDialog dialog(wanted, dir.path());
        QCOMPARE(dialog.enabledBox()->isChecked(), enabled);
        QCOMPARE(dialog.linkField()->text(), link);
        QCOMPARE(dialog.chosen(), wanted);
    }
    // From the defaults, typed into the controls, OK.
    WinKeyerPortDialog dialog(WinKeyerSettings{}, dir.path());
    whenBoxOpens(&dialog, [&](QWidget* box) {
        QCOMPARE(box, &dialog);
        dialog.enabledBox()->setChecked(enabled);
        dialog.linkField()->clear();
        QTest::keyClicks(dialog.linkField(), link);
        QTest::mouseClick(dialog.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QCOMPARE(dialog.chosen(), wanted);

    // Stored and read back.
    const QString ini = dir.filePath(QStringLiteral("dadUzada.ini"));
    const QByteArray before = "; rig 2\r\n[NetworkKeying]\r\nEnabled=1\r\n";
    writeAll(ini, before);
    QVERIFY(settings::storeWinKeyerSettings(ini, dialog.chosen()));
    QCOMPARE(settings::loadWinKeyerSettings(ini), wanted);
    const QByteArray after = readAll(ini);
    QCOMPARE(after != before, fileChanges);
    QVERIFY2(after.startsWith(before), after.constData());
}

// The full path the logger is to open: the default in the settings folder, "~" in the home
// folder, a relative path in the settings folder. The Copy button puts it on the clipboard.
void TstWinKeyerDialog::pathShownAndCopied_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("path"); // SETTINGS and HOME replaced
    QTest::newRow("default") << QString() << QStringLiteral("SETTINGS/winkeyer");
    QTest::newRow("wine") << QStringLiteral("~/.wine/dosdevices/com5")
                          << QStringLiteral("HOME/.wine/dosdevices/com5");
    QTest::newRow("relative") << QStringLiteral("ports/wk") << QStringLiteral("SETTINGS/ports/wk");
    QTest::newRow("absolute") << QStringLiteral("/tmp/wk") << QStringLiteral("/tmp/wk");
}

void TstWinKeyerDialog::pathShownAndCopied() {
    QFETCH(QString, link);
    QFETCH(QString, path);
    const QString folder = QStringLiteral("/srv/vuzaz");
    const QString home = QStringLiteral("/home/op");
    path.replace(QStringLiteral("SETTINGS"), folder).replace(QStringLiteral("HOME"), home);

    // Typed in: the path follows each key.
    WinKeyerPortDialog dialog(WinKeyerSettings{true, QStringLiteral("x")}, folder, nullptr, home);
    QCOMPARE(dialog.pathField()->text(), folder + QStringLiteral("/x"));
    dialog.linkField()->clear();
    QTest::keyClicks(dialog.linkField(), link);
    QCOMPARE(dialog.pathField()->text(), path);
    QCOMPARE(dialog.chosenLinkPath(), path);
    QVERIFY(dialog.pathField()->isReadOnly());

    QApplication::clipboard()->setText(QStringLiteral("before"));
    QStringList said;
    platform::watchSaid([&](const QString& text) { said << text; });
    QTest::mouseClick(dialog.copyButton(), Qt::LeftButton);
    platform::watchSaid({});
    QCOMPARE(QApplication::clipboard()->text(), path);
    QCOMPARE(said, QStringList{QStringLiteral("Port path copied")});
}

// Cancel: the dialog says it was cancelled, and the caller keeps what it had.
void TstWinKeyerDialog::cancelReturnsNothingTyped() {
    const WinKeyerSettings given{true, QStringLiteral("~/.wine/dosdevices/com5")};
    WinKeyerPortDialog dialog(given, QStringLiteral("/srv/vuzaz"));
    whenBoxOpens(&dialog, [&](QWidget*) {
        dialog.enabledBox()->setChecked(false);
        QTest::keyClicks(dialog.linkField(), QStringLiteral("x"));
        QTest::mouseClick(dialog.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

// A pseudo-terminal with its link in a temporary folder, as the port makes it; the test opens
// the link as a logger does, closes it, opens it again; the host line follows each step, and a
// screen reader is told each change.
void TstWinKeyerDialog::hostLineFollowsARealHost() {
    QTemporaryDir dir;
    const QString linkPath = dir.filePath(QStringLiteral("winkeyer"));
    WinKeyerPortDialog dialog(WinKeyerSettings{true, QString()}, dir.path());
    platform::PtyLink* link = nullptr;
    const auto show = [&] {
        dialog.showPort({link->isOpen(), link->isHostOpen(),
                         link->isOpen() ? link->linkPath() : QString(), link->errorText()});
    };
    platform::PtyLink pty({[](const QByteArray&) {}, show, show});
    link = &pty;
    show();
    QCOMPARE(dialog.hostLabel()->text(), WinKeyerPortDialog::portClosedText());
    QCOMPARE(dialog.errorLabel()->text(), QStringLiteral("none"));

    int told = 0;
    platform::watchAnnouncements([&](QAccessibleEvent& e) {
        if (e.object() == dialog.hostLabel())
            ++told;
    });
    QVERIFY2(pty.open(linkPath), qPrintable(pty.errorText()));
    show();
    const QString suffix = QStringLiteral(" (%1)").arg(linkPath);
    QCOMPARE(dialog.hostLabel()->text(), WinKeyerPortDialog::noHostText() + suffix);
    QCOMPARE(dialog.pathField()->text(), linkPath);

    for (int round = 0; round < 2; ++round) {
        const int fd = ::open(QFile::encodeName(linkPath).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QTRY_COMPARE(dialog.hostLabel()->text(), WinKeyerPortDialog::hostOpenText() + suffix);
        ::close(fd);
        QTRY_COMPARE(dialog.hostLabel()->text(), WinKeyerPortDialog::noHostText() + suffix);
    }
    pty.close();
    show();
    QCOMPARE(dialog.hostLabel()->text(), WinKeyerPortDialog::portClosedText());
    platform::watchAnnouncements({});
    QCOMPARE(told, 6); // no host, and four changes of the host, and closed

    // A path that is no link: the error is shown, the port closed.
    QFile file(dir.filePath(QStringLiteral("plain")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!pty.open(file.fileName()));
    show();
    QCOMPARE(dialog.hostLabel()->text(), WinKeyerPortDialog::portClosedText());
    QVERIFY(!pty.errorText().isEmpty());
    QCOMPARE(dialog.errorLabel()->text(), pty.errorText());
}

void TstWinKeyerDialog::controlsAreNamed() {
    WinKeyerPortDialog dialog(WinKeyerSettings{}, QStringLiteral("/srv/vuzaz"));
    dialog.showPort({});
    QCOMPARE(dialog.windowTitle(), QStringLiteral("WinKeyer Port"));
    const QList<QPair<QWidget*, QString>> named = {
        {dialog.enabledBox(), QStringLiteral("WinKeyer port")},
        {dialog.linkField(), QStringLiteral("Link")},
        {dialog.pathField(), QStringLiteral("Port for the logger")},
        {dialog.copyButton(), QStringLiteral("Copy port path")},
        // A value label reads what it is and the value it shows.
        {dialog.hostLabel(), QStringLiteral("Host: port closed")},
        {dialog.errorLabel(), QStringLiteral("Last error: none")},
    };
    for (const auto& [control, name] : named) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), name);
    }
}

namespace {

// An operator window on a recording port keying RTS, past its start-up calibration, with
// `ini` as its serial settings file.
struct WindowFixture {
    OperatorFixture f;
    std::unique_ptr<TcwFm> w;

    void start(const QByteArray& ini) {
        f.storeKeyingLine(QStringLiteral("RTS"));
        writeAll(f.path(QStringLiteral("dadUzada.ini")), ini);
        w = f.makeWindow();
        f.clockTexts = {QStringLiteral("10:00:00")};
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        f.port->runTails();
        f.port->clear();
    }
    QByteArray ini() const { return readAll(f.path(QStringLiteral("dadUzada.ini"))); }

    // Opens "Configure" > "WinKeyer Port" and runs `withDialog` on it while it is shown.
    void configure(std::function<void(WinKeyerPortDialog&)> withDialog) {
        whenBoxOpens(w.get(), [withDialog](QWidget* box) {
            auto* dialog = dynamic_cast<WinKeyerPortDialog*>(box);
            QVERIFY(dialog);
            withDialog(*dialog);
        });
        parts(w).WinKeyerPort1()->trigger();
    }
    // Types the choice into the dialog and presses OK.
    void choose(bool enabled, const QString& link) {
        configure([&](WinKeyerPortDialog& d) {
            d.enabledBox()->setChecked(enabled);
            d.linkField()->setText(link);
            QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
        });
    }
};

bool isLink(const QString& path) {
    return QFileInfo(path).isSymLink();
}

} // namespace

// OK opens the port at once (no WinKeyer section before: the keyer is made), moves it (the old
// link removed) and closes it; each choice is stored in section WinKeyer, the rest of the file
// kept. While the dialog is open, its host line follows a real host on the link.
void TstWinKeyerDialog::okStoresAndAppliesAtOnce() {
    WindowFixture x;
    const QByteArray before = "; rig 2\r\n[NetworkKeying]\r\nEnabled=0\r\n";
    x.start(before);
    QVERIFY(!parts(x.w).winKeyer());

    x.choose(true, QStringLiteral("com5"));
    const QString com5 = x.f.path(QStringLiteral("com5"));
    QVERIFY(parts(x.w).winKeyer());
    QVERIFY(parts(x.w).winKeyer()->isOpen());
    QVERIFY(isLink(com5));
    QCOMPARE(x.ini(), before + "\r\n[WinKeyer]\r\nEnabled=1\r\nLink=com5\r\n");

    // A host opens the link while the dialog is shown.
    int fd = -1;
    QString shownBefore, shownWithHost, shownAfter;
    x.configure([&](WinKeyerPortDialog& d) {
        shownBefore = d.hostLabel()->text();
        fd = ::open(QFile::encodeName(com5).constData(), O_RDWR | O_NOCTTY);
        QTRY_VERIFY(d.hostLabel()->text().startsWith(WinKeyerPortDialog::hostOpenText()));
        shownWithHost = d.hostLabel()->text();
        ::close(fd);
        QTRY_VERIFY(d.hostLabel()->text().startsWith(WinKeyerPortDialog::noHostText()));
        shownAfter = d.hostLabel()->text();
        QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(fd >= 0);
    const QString suffix = QStringLiteral(" (%1)").arg(com5);
    QCOMPARE(shownBefore, WinKeyerPortDialog::noHostText() + suffix);
    QCOMPARE(shownWithHost, WinKeyerPortDialog::hostOpenText() + suffix);
    QCOMPARE(shownAfter, WinKeyerPortDialog::noHostText() + suffix);

    // Moved.
    x.choose(true, QStringLiteral("com6"));
    QVERIFY(!QFileInfo::exists(com5) && !isLink(com5));
    QVERIFY(isLink(x.f.path(QStringLiteral("com6"))));
    QCOMPARE(parts(x.w).winKeyer()->linkPath(), x.f.path(QStringLiteral("com6")));

    // Closed, and stored off.
    x.choose(false, QStringLiteral("com6"));
    QVERIFY(!parts(x.w).winKeyer()->isOpen());
    QVERIFY(!isLink(x.f.path(QStringLiteral("com6"))));
    QCOMPARE(x.ini(), before + "\r\n[WinKeyer]\r\nEnabled=0\r\nLink=com6\r\n");
    QVERIFY(x.f.dialogs.shown.isEmpty());
}

// Cancel after changing every control: the port stays open at its link, the file as it was.
void TstWinKeyerDialog::cancelInTheWindowChangesNothing() {
    WindowFixture x;
    const QByteArray ini = "[WinKeyer]\r\nEnabled=1\r\nLink=com5\r\n";
    x.start(ini);
    QVERIFY(parts(x.w).winKeyer());
    QTRY_VERIFY(parts(x.w).winKeyer()->isOpen());
    x.configure([](WinKeyerPortDialog& d) {
        QVERIFY(d.enabledBox()->isChecked());
        QCOMPARE(d.linkField()->text(), QStringLiteral("com5"));
        d.enabledBox()->setChecked(false);
        d.linkField()->setText(QStringLiteral("elsewhere"));
        QTest::mouseClick(d.buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    });
    QVERIFY(parts(x.w).winKeyer()->isOpen());
    QCOMPARE(parts(x.w).winKeyer()->linkPath(), x.f.path(QStringLiteral("com5")));
    QVERIFY(isLink(x.f.path(QStringLiteral("com5"))));
    QVERIFY(!QFileInfo::exists(x.f.path(QStringLiteral("elsewhere"))));
    QCOMPARE(x.ini(), ini);
    const settings::WinKeyerSettings kept{true, QStringLiteral("com5")};
    QCOMPARE(parts(x.w).winKeyerSettings(), kept);
}

QTEST_MAIN(TstWinKeyerDialog)
#include "tst_winkeyer_dialog.moc"
