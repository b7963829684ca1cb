#include "app/program.h"
#include "box_closer.h"
#include "file_bytes.h"
#include "file_error_texts.h"
#include "operator_fixture.h"
#include "unprivileged.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QtTest>

using Kind = platform::RecordingDialogPresenter::Kind;
using Call = platform::RecordingBackend::Call;

class TstApp : public QObject {
    Q_OBJECT
private slots:
    void styleIsSelectedByName();
    void missingStyleIsNamedAndStartGoesOn();
    void focusIsSeenUnderTheStyle_data();
    void focusIsSeenUnderTheStyle();
    void firstStartWithoutFiles();
    void storedKeyingLineRestoredAndReleased();
    void serialSettingsLoadedBeforeOpenAndStoredBack();
    void portThatCannotBeOpened();
    void unwritableFolderKeepsWindowOpen();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void exitReleasesDtrHold();
    void closingABoxLeavesTheProgramRunning();
};

void TstApp::styleIsSelectedByName() {
    QVERIFY(selectStyle(QStringLiteral("Auric")));
    QVERIFY(!qApp->styleSheet().isEmpty());
    QVERIFY(!selectStyle(QStringLiteral("Carbon")));
    OperatorFixture f;
    Program program(f.seams());
    QCOMPARE(f.dialogs.texts(Kind::StyleNotFound), QStringList());
}

void TstApp::missingStyleIsNamedAndStartGoesOn() {
    OperatorFixture f;
    Program program(f.seams(), QStringLiteral("Carbon"));
    QCOMPARE(f.dialogs.texts(Kind::StyleNotFound),
             QStringList{QStringLiteral("Style 'Carbon' not found")});
    QCOMPARE(f.dialogs.shown.first().kind, Kind::StyleNotFound);
    // The operator window's creation steps ran after the dialog: the port was opened.
    QCOMPARE(f.port->events.first().port, QStringLiteral("COM1"));
}

void TstApp::focusIsSeenUnderTheStyle_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("push button") << "Message 1 (F1)";
    QTest::newRow("toolbar button with caption") << "Calibrate";
    QTest::newRow("toolbar picture") << "Save messages and settings";
    QTest::newRow("Mem") << "Mem (keyer memories)";
}

// Under the program's style a button looks different while it has the keyboard focus, so that an
// operator who works with Tab sees where the focus is.
void TstApp::focusIsSeenUnderTheStyle() {
    QFETCH(QString, name);
    QVERIFY(selectStyle(QStringLiteral("Auric")));
    OperatorFixture f;
    auto w = f.makeWindow();
    f.showActive(*w);
    QWidget* button = nullptr;
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() &&
            QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) == name)
            button = b;
    QVERIFY(button);
    const QImage resting = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    QVERIFY(button->hasFocus());
    QVERIFY(button->grab().toImage() != resting);
    parts(w).memo1()->setFocus(Qt::TabFocusReason);
    QCOMPARE(button->grab().toImage(), resting);
}

void TstApp::firstStartWithoutFiles() {
    OperatorFixture f;
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    QVERIFY(!program.keyerControl().isVisible());
    QCOMPARE(parts(w).Keying_Line(), QString());
    QCOMPARE(parts(w).Selected_Line(), QString());
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QString());
    QCOMPARE(parts(w).speed().Timing_Adjust, 400);
    QCOMPARE(parts(w).speed().Unit_Count, 20);
    // LOAD of the memory window meets no keyer settings file: its speed line is empty, and the
    // box says that the file does not exist yet.
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("'''' is not a valid integer value.\n\rThe keyer settings "
                                        "file %1 does not exist yet: SAVE (Ctrl+S) creates it.")
                             .arg(f.path(QStringLiteral("TYLOcw.cfg")))});
    QCOMPARE(f.dialogs.shown.size(), 1);
    QCOMPARE(f.port->events.first().port, QStringLiteral("COM1"));

    QVERIFY(w.close());
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), QByteArray("one\r\none\r\n\r\n"));
    QCOMPARE(readAll(f.path("dadUzada.ini")),
             QByteArray("[ComPort1]\r\nPort=COM1\r\nBaudRate=9600\r\nStopBits=1\r\nDataBits=8\r\n"
                        "Parity=None\r\nFlowControl=None\r\n"));
}

void TstApp::storedKeyingLineRestoredAndReleased() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    QCOMPARE(parts(w).Keying_Line(), QStringLiteral("RTS"));
    QCOMPARE(parts(w).Selected_Line(), QStringLiteral("RTS"));
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("RTS"));
    QVERIFY(!program.keyerControl().isVisible());
    // The keying line rests at key up from the moment the port opens.
    QCOMPARE(f.port->lineCalls(), QStringLiteral("D1 R1"));
}

void TstApp::serialSettingsLoadedBeforeOpenAndStoredBack() {
    OperatorFixture f;
    QFile ini(f.path("daduzada.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("; rig 2\r\n[Other]\r\nX=1\r\n[comport1]\r\nport=COM7\r\nbaudrate=4800\r\n");
    ini.close();
    f.storeKeyingLine(QStringLiteral("dtr"));
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    QCOMPARE(f.port->events.first().port, QStringLiteral("COM7"));
    QCOMPARE(parts(w).ComPort1()->settings().bitsPerSecond(), 4800);
    QCOMPARE(parts(w).Keying_Line(), QStringLiteral("dtr"));
    // "dtr" is no keying line: both lines rest set, key up for either wiring.
    QCOMPARE(f.port->lineCalls(), QStringLiteral("D1 R1"));

    QVERIFY(w.close());
    // The file found without regard to case is the one updated; no second file appears.
    QCOMPARE(QDir(f.folder.path()).entryList({QStringLiteral("*.ini")}, QDir::Files),
             QStringList{QStringLiteral("daduzada.ini")});
    QCOMPARE(readAll(f.path("daduzada.ini")),
             QByteArray("; rig 2\r\n[Other]\r\nX=1\r\n[comport1]\r\nPort=COM7\r\nBaudRate=4800\r\n"
                        "StopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n"));
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), QByteArray("one\r\none\r\ndtr\r\n"));
}

void TstApp::portThatCannotBeOpened() {
    OperatorFixture f;
    f.port->failOpen = true;
    f.storeKeyingLine(QStringLiteral("DTR"));
    Program program(f.seams());
    QCOMPARE(f.dialogs.texts(Kind::PlainMessage),
             (QStringList{QStringLiteral("The Comport you are attempting to access is in use or "
                                         "is not available."),
                          QStringLiteral("vuzAZ will load but the software will NOT send "
                                         "messages. Use Configure> Configure Serial Port to "
                                         "change the serial port settings.")}));
    TcwFm& w = program.cwFm();
    QCOMPARE(parts(w).Keying_Line(), QStringLiteral("DTR"));
    QCOMPARE(parts(w).speed().Unit_Count, 20);
    OperatorFixture::makeFast(w);
    parts(w).memo1()->setText(QStringLiteral("E"));
    QCOMPARE(f.port->lineCalls(), QString());
}

void TstApp::unwritableFolderKeepsWindowOpen() {
    OperatorFixture f;
    // A folder in place of the port choice file: it cannot be replaced.
    QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("TYLOcwport.cfg")));
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    f.dialogs.shown.clear(); // the start's LOAD error
    parts(w).Selected_Line() = QStringLiteral("DTR");
    QVERIFY(!w.close());
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{file_error_texts::choiceNotStored(f.path("TYLOcwport.cfg")) +
                         file_error_texts::kNotClosed});
    // The serial settings were stored before the failing step.
    QVERIFY(QFile::exists(f.path("dadUzada.ini")));
    QCOMPARE(parts(w).Keying_Line(), QStringLiteral("DTR"));
}

void TstApp::readOnlyFolder_data() {
    QTest::addColumn<bool>("filesExist");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("output"); // %1: the folder
    // A folder the operator may not write into: nothing can be created there. Files that exist
    // and may be written are written in place.
    using namespace file_error_texts;
    QTest::newRow("no files, close button")
        << false << "close" << choiceNotStored("%1/TYLOcwport.cfg") + kNotClosed + "\nopen";
    QTest::newRow("no files, Exit")
        << false << "exit" << nothingSaved("%1/TYLOcw.cfg") + kExitRefused + "\nopen";
    QTest::newRow("writable files, close button") << true << "close" << QString("closed");
    QTest::newRow("writable files, Exit") << true << "exit" << QString("closed");
}

void TstApp::readOnlyFolder() {
    QFETCH(bool, filesExist);
    QFETCH(QString, action);
    QFETCH(QString, output);
    QTemporaryDir dir;
    QVERIFY(openForOthers(dir.path()));
    const QString folder = dir.filePath(QStringLiteral("vuzaz"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("vuzaz")));
    const QStringList names{QStringLiteral("TYLOcw.cfg"), QStringLiteral("TYLOcwport.cfg"),
                            QStringLiteral("dadUzada.ini")};
    const QByteArray keyer =
        "CQ\r\n\r\n\r\n\r\n\r\n\r\nA\r\n\r\n\r\n\r\n\r\n\r\nQZ5XUV\r\n20\r\n400\r\n";
    if (filesExist) {
        const QByteArray contents[] = {keyer, "one\r\none\r\nRTS\r\n",
                                       "[ComPort1]\r\nPort=COM9\r\n"};
        for (int i = 0; i < names.size(); ++i) {
            QFile file(folder + QLatin1Char('/') + names.at(i));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents[i]);
            file.close();
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                        QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        }
    }
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));

    const ChildResult r = runUnprivileged(APP_PROBE, {folder, action});
    QVERIFY(r.started);
    QCOMPARE(QString::fromUtf8(r.out), QString(output).replace(QStringLiteral("%1"), folder));
    if (filesExist) {
        // Written in place: the port choice file and the serial settings file in any case, the
        // keyer settings file by Exit only.
        QCOMPARE(readAll(folder + QStringLiteral("/TYLOcwport.cfg")),
                 QByteArray("one\r\none\r\nRTS\r\n"));
        QVERIFY(readAll(folder + QStringLiteral("/dadUzada.ini")).contains("BaudRate=9600"));
        QCOMPARE(readAll(folder + QStringLiteral("/TYLOcw.cfg")) != keyer,
                 action == QLatin1String("exit"));
    } else {
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

void TstApp::exitReleasesDtrHold() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    OperatorFixture::makeFast(w); // showing it runs a calibration
    w.show();
    f.port->clear();
    // A TUNE hold keeps DTR at key down.
    parts(w).Button31()->Click();
    QCOMPARE(f.port->lineCalls(), QStringLiteral("D0"));
    parts(w).Exit1()->trigger();
    // Exit puts DTR up; the close then ends the hold, putting it up once more.
    QCOMPARE(f.port->lineCalls(), QStringLiteral("D0 D1 D1"));
    QVERIFY(!w.isVisible());
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), QByteArray("one\r\none\r\nDTR\r\n"));
}

// The whole program with real modal boxes in its running message loop: closing a box, the only
// other window on the screen while the memory window is hidden, must not end the program; only
// the closing steps of the operator window do, and a closing that fails leaves it running.
void TstApp::closingABoxLeavesTheProgramRunning() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    settings::writeLines(
        f.path(QStringLiteral("TYLOcw.cfg")),
        {"CQ", "", "", "", "", "", "A", "", "", "", "", "", "QZ5XUV", "20", "400"});
    platform::QtDialogPresenter boxes;
    OperatorServices seams = f.seams();
    seams.dialogs = &boxes;
    platform::setErrorPresenter(&boxes);
    const auto restore = qScopeGuard([&] { platform::setErrorPresenter(&f.dialogs); });
    Program program(std::move(seams));
    TcwFm& w = program.cwFm();
    OperatorFixture::makeFast(w);
    w.show();
    const QString choiceFile = f.path(QStringLiteral("TYLOcwport.cfg"));
    QFile::remove(choiceFile);

    QStringList steps;
    const auto boxText = [&steps](QWidget* box) {
        auto* messageBox = qobject_cast<QMessageBox*>(box);
        steps << (messageBox ? messageBox->text() : QStringLiteral("?"));
    };
    // Each step runs from the message loop once the events of the one before have been handled:
    // a quit posted by a closing box would have ended the loop by then.
    QTimer::singleShot(0, &w, [&] {
        whenBoxOpens(&w, boxText);
        QTest::mouseClick(parts(w).SpeedButton7(), Qt::LeftButton); // the button hinted "EXIT"
        QTimer::singleShot(0, &w, [&] {
            steps << (w.isVisible() ? "running" : "ended");
            // The port choice file cannot be replaced: a folder stands in its place.
            QVERIFY(QDir().mkdir(choiceFile));
            whenBoxOpens(&w, boxText);
            steps << (w.close() ? "closed" : "not closed");
            QTimer::singleShot(0, &w, [&] {
                steps << (w.isVisible() ? "running" : "ended");
                QVERIFY(QDir().rmdir(choiceFile));
                steps << (w.close() ? "closed" : "not closed");
            });
        });
    });
    // Ends the loop should a step never come.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        steps << "timed out";
        QApplication::exit(1);
    });
    giveUp.start(60000);
    QCOMPARE(QApplication::exec(), 0);
    // The box shows its lines separated by plain line breaks.
    const QString notClosed =
        QString(file_error_texts::choiceNotStored(choiceFile) + file_error_texts::kNotClosed)
            .replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    QCOMPARE(steps, (QStringList{" Feature not available yet.", "running", notClosed, "not closed",
                                 "running", "closed"}));
    QCOMPARE(readAll(choiceFile), QByteArray("one\r\none\r\nRTS\r\n"));
}

QTEST_MAIN(TstApp)
#include "tst_app.moc"
