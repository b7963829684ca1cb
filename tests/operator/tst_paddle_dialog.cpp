// The paddle's part of the interface dialog: every choice kept in section Paddle and put in force
// at once, settings that cannot be used refused with a sentence while the dialog stays open,
// Cancel and untouched choices writing nothing, and the contacts shown as they are now.

#include "operator_fixture.h"

#include "box_closer.h"
#include "file_bytes.h"
#include "operator/polarity_dialog.h"
#include "platform/widgets/accessibility.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <functional>

Q_DECLARE_METATYPE(settings::PaddleSettings)

namespace {

using settings::PaddleClosedLevel;
using settings::PaddleInput;
using settings::PaddleSettings;
using settings::PaddleSupply;

const QString kIni = QStringLiteral("dadUzada.ini");

void selectData(QComboBox* box, int value) {
    const int index = box->findData(value);
    QVERIFY2(index >= 0, "a choice the box does not offer");
    box->setCurrentIndex(index);
}

// Sets every paddle control of `d` to `s`, through the controls as the operator would.
void fillIn(KeyingPolarityDialog& d, const PaddleSettings& s) {
    d.paddleEnabledBox()->setChecked(s.enabled);
    d.paddlePortField()->setText(s.port);
    selectData(d.ditBox(), static_cast<int>(s.dit));
    selectData(d.dahBox(), static_cast<int>(s.dah));
    selectData(d.closedBox(), static_cast<int>(s.closed));
    selectData(d.supplyBox(), static_cast<int>(s.supply));
    selectData(d.modeBox(), static_cast<int>(s.mode));
    d.swapBox()->setChecked(s.swap);
}

// Opens the dialog from the menu, runs `withDialog` on it while it is open, then presses OK (or
// Cancel); answers whether the dialog was still open after the button.
bool runDialog(TcwFm& w, std::function<void(KeyingPolarityDialog&)> withDialog, bool ok = true) {
    bool stillOpen = false;
    whenBoxOpens(&w, [&](QWidget* box) {
        auto* dialog = dynamic_cast<KeyingPolarityDialog*>(box);
        QVERIFY(dialog);
        withDialog(*dialog);
        dialog->buttons()->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        stillOpen = dialog->isVisible();
    });
    parts(w).KeyingPolarity1Click();
    return stillOpen;
}

struct SaidLog {
    QStringList said;
    SaidLog() {
        platform::watchSaid([this](const QString& text) { said << text; });
    }
    ~SaidLog() { platform::watchSaid(nullptr); }
};

} // namespace

class TstPaddleDialog : public QObject {
    Q_OBJECT
private slots:
    void choicesAreKeptAndShownAgain_data();
    void choicesAreKeptAndShownAgain();
    void unusableChoicesAreRefused_data();
    void unusableChoicesAreRefused();
    void cancelChangesNothing();
    void untouchedPaddleWritesNothing();
    void everyControlHasAName();
    void indicatorFollowsTheContacts();
    void indicatorSaysWhyItCannotRead();
};

void TstPaddleDialog::choicesAreKeptAndShownAgain_data() {
    QTest::addColumn<PaddleSettings>("chosen");
    QTest::addColumn<QByteArray>("section"); // what the file holds afterwards

    PaddleSettings on;
    on.enabled = true;
    QTest::newRow("enabled alone") << on << QByteArray("[Paddle]\r\nEnabled=1\r\n");

    PaddleSettings all;
    all.enabled = true;
    all.port = QStringLiteral("ttyUSB1");
    all.dit = PaddleInput::DCD;
    all.dah = PaddleInput::RI;
    all.closed = PaddleClosedLevel::Cleared;
    all.supply = PaddleSupply::DTR; // another port: DTR keys the keying port, not this one
    all.mode = keyer::PaddleMode::Ultimatic;
    all.swap = true;
    QTest::newRow("every key") << all
                               << QByteArray("[Paddle]\r\nEnabled=1\r\nPort=ttyUSB1\r\nDit=DCD\r\n"
                                             "Dah=RI\r\nClosed=Cleared\r\nSupply=DTR\r\n"
                                             "Mode=Ultimatic\r\nSwap=1\r\n");

    // Dit and dah exchanged, on the keying port with its free line as the supply.
    PaddleSettings exchanged;
    exchanged.dit = PaddleInput::CTS;
    exchanged.dah = PaddleInput::DSR;
    exchanged.supply = PaddleSupply::RTS;
    QTest::newRow("inputs exchanged, supply on the free line")
        << exchanged << QByteArray("[Paddle]\r\nDit=CTS\r\nDah=DSR\r\nSupply=RTS\r\n");

    for (const auto& [mode, text] : {std::pair{keyer::PaddleMode::IambicA, "IambicA"},
                                     {keyer::PaddleMode::Bug, "Bug"},
                                     {keyer::PaddleMode::Straight, "Straight"}}) {
        PaddleSettings s;
        s.mode = mode;
        QTest::addRow("mode %s", text) << s << QByteArray("[Paddle]\r\nMode=") + text + "\r\n";
    }
}

void TstPaddleDialog::choicesAreKeptAndShownAgain() {
    QFETCH(PaddleSettings, chosen);
    QFETCH(QByteArray, section);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR")); // DTR keys; RTS is free
    {
        auto w = f.makeWindow();
        QVERIFY(!runDialog(*w, [&](KeyingPolarityDialog& d) { fillIn(d, chosen); }));
        // In force and kept at once, before the window closes.
        QCOMPARE(parts(w).paddleSettings(), chosen);
        QCOMPARE(readAll(f.path(kIni)), section);
        QVERIFY(w->close());
    }
    // The next run reads them back and the dialog shows them.
    auto w = f.makeWindow();
    QCOMPARE(parts(w).paddleSettings(), chosen);
    PaddleSettings shown;
    QVERIFY(!runDialog(
        *w, [&](KeyingPolarityDialog& d) { shown = d.chosenPaddle(); }, false));
    QCOMPARE(shown, chosen);
    // Back to the defaults: the keys there stay, with the default values.
    QVERIFY(!runDialog(*w, [&](KeyingPolarityDialog& d) { fillIn(d, PaddleSettings{}); }));
    QCOMPARE(parts(w).paddleSettings(), PaddleSettings{});
    QCOMPARE(settings::loadPaddleSettings(f.path(kIni)), PaddleSettings{});
}

void TstPaddleDialog::unusableChoicesAreRefused_data() {
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<int>("pttLine"); // chosen in the same dialog
    QTest::addColumn<PaddleSettings>("chosen");
    QTest::addColumn<QString>("sentence"); // empty: accepted

    const auto paddle = [](PaddleInput dit, PaddleInput dah, PaddleSupply supply,
                           const char* port = "") {
        PaddleSettings s;
        s.enabled = true;
        s.dit = dit;
        s.dah = dah;
        s.supply = supply;
        s.port = QString::fromLatin1(port);
        return s;
    };
    const int none = static_cast<int>(settings::PttLine::None);
    const int dtr = static_cast<int>(settings::PttLine::DTR);
    const int rts = static_cast<int>(settings::PttLine::RTS);
    const QString same = QStringLiteral("The dit and dah contacts must be on two different "
                                        "inputs: both are on DCD.");
    const QString keys = QStringLiteral("The paddle's supply cannot be DTR: DTR keys the "
                                        "transmitter on this port. Choose the other line or None.");
    const QString switchesPtt =
        QStringLiteral("The paddle's supply cannot be RTS: RTS switches PTT on this port. Choose "
                       "the other line or None.");
    QTest::newRow("dit and dah on one input")
        << "DTR" << none << paddle(PaddleInput::DCD, PaddleInput::DCD, PaddleSupply::None) << same;
    QTest::newRow("dit and dah on one input, paddle not enabled") << "DTR" << none << [&] {
        PaddleSettings s = paddle(PaddleInput::DCD, PaddleInput::DCD, PaddleSupply::None);
        s.enabled = false;
        return s;
    }() << same;
    QTest::newRow("supply on the keying line")
        << "DTR" << none << paddle(PaddleInput::DSR, PaddleInput::CTS, PaddleSupply::DTR) << keys;
    QTest::newRow("supply on the PTT line chosen here")
        << "DTR" << rts << paddle(PaddleInput::DSR, PaddleInput::CTS, PaddleSupply::RTS)
        << switchesPtt;
    QTest::newRow("keying port named by its device")
        << "DTR" << none
        << paddle(PaddleInput::DSR, PaddleInput::CTS, PaddleSupply::DTR, "/dev/ttyS0") << keys;
    QTest::newRow("supply on the free line")
        << "DTR" << none << paddle(PaddleInput::DSR, PaddleInput::CTS, PaddleSupply::RTS)
        << QString();
    QTest::newRow("supply on another port's DTR")
        << "DTR" << rts << paddle(PaddleInput::DSR, PaddleInput::CTS, PaddleSupply::DTR, "ttyUSB0")
        << QString();
    QTest::newRow("supply on the PTT line, RTS keying")
        << "RTS" << dtr << paddle(PaddleInput::DCD, PaddleInput::RI, PaddleSupply::DTR)
        << QStringLiteral("The paddle's supply cannot be DTR: DTR switches PTT on this port. "
                          "Choose the other line or None.");
}

void TstPaddleDialog::unusableChoicesAreRefused() {
    QFETCH(QString, keyingLine);
    QFETCH(int, pttLine);
    QFETCH(PaddleSettings, chosen);
    QFETCH(QString, sentence);
    OperatorFixture f;
    f.storeKeyingLine(keyingLine); // on COM1, the design port, /dev/ttyS0
    auto w = f.makeWindow();
    SaidLog log;
    QString shown;
    const bool stillOpen = runDialog(*w, [&](KeyingPolarityDialog& d) {
        selectData(d.pttLineBox(), pttLine);
        fillIn(d, chosen);
        d.buttons()->button(QDialogButtonBox::Ok)->click();
        shown = d.paddleProblem();
        if (!sentence.isEmpty()) {
            QVERIFY(d.isVisible());
            QVERIFY(d.paddleProblemLabel()->isVisibleTo(&d));
            QCOMPARE(d.paddleProblemLabel()->text(), sentence);
        }
    });
    QCOMPARE(shown, sentence);
    QCOMPARE(stillOpen, !sentence.isEmpty());
    if (sentence.isEmpty()) {
        QCOMPARE(parts(w).paddleSettings(), chosen);
        return;
    }
    // Said to the screen reader; nothing refused is in force or in the file (the dialog was
    // closed without OK after the refusal).
    QVERIFY(log.said.contains(sentence));
    QCOMPARE(parts(w).paddleSettings(), PaddleSettings{});
    QVERIFY(!readAll(f.path(kIni)).contains("[Paddle]"));
}

void TstPaddleDialog::cancelChangesNothing() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    const QByteArray before("[Paddle]\r\nenabled=1\r\nMODE=bug\r\n");
    writeAll(f.path(kIni), before);
    auto w = f.makeWindow();
    const PaddleSettings inForce = parts(w).paddleSettings();
    QCOMPARE(inForce.mode, keyer::PaddleMode::Bug);
    QVERIFY(inForce.enabled);
    PaddleSettings other;
    other.port = QStringLiteral("COM3");
    other.dit = PaddleInput::RI;
    other.dah = PaddleInput::DCD;
    other.swap = true;
    QVERIFY(!runDialog(
        *w, [&](KeyingPolarityDialog& d) { fillIn(d, other); }, false));
    QCOMPARE(parts(w).paddleSettings(), inForce);
    QCOMPARE(readAll(f.path(kIni)), before);
}

// A file without section Paddle stays byte for byte as it was when the dialog is used for
// something else, or opened and left with OK.
void TstPaddleDialog::untouchedPaddleWritesNothing() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("RTS"));
    const QString ini = f.path(kIni);
    const QByteArray before("; mine\r\n[ComPort1]\r\nPort=COM1\r\n[KeyingLine]\r\n"
                            "KeyDown=Cleared\r\nPttLine=None\r\n");
    writeAll(ini, before);
    {
        auto w = f.makeWindow();
        QVERIFY(!runDialog(*w, [](KeyingPolarityDialog&) {}));
        QCOMPARE(readAll(ini), before);
        // A choice of the keying line's half changes that half alone.
        QVERIFY(!runDialog(*w, [](KeyingPolarityDialog& d) { d.tailBox()->setValue(40); }));
        QVERIFY(!readAll(ini).contains("Paddle"));
        QVERIFY(w->close());
    }
    QVERIFY(!readAll(ini).contains("Paddle"));
}

void TstPaddleDialog::everyControlHasAName() {
    KeyingPolarityDialog d(settings::KeyDownLevel::Cleared, settings::PttSettings{},
                           QStringLiteral("DTR"));
    const QWidget* controls[] = {d.paddleEnabledBox(), d.paddlePortField(), d.ditBox(),
                                 d.dahBox(),           d.closedBox(),       d.supplyBox(),
                                 d.modeBox(),          d.swapBox(),         d.contactsIndicator()};
    QStringList names;
    for (const QWidget* c : controls) {
        QVERIFY(!c->accessibleName().isEmpty());
        QVERIFY2(!c->accessibleDescription().isEmpty(), qPrintable(c->accessibleName()));
        names << c->accessibleName();
    }
    names.removeDuplicates();
    QCOMPARE(names.size(), static_cast<int>(std::size(controls)));
    // The mode is offered in the operator's words, in the order of the list.
    QStringList modes;
    for (int i = 0; i < d.modeBox()->count(); ++i)
        modes << d.modeBox()->itemText(i);
    QCOMPARE(modes, QStringList({"Iambic B", "Iambic A", "Ultimatic", "Bug", "Straight"}));
}

// The indicator reads the contacts as wired in the dialog now (not as in force), while the dialog
// is open, and tells each change to the screen reader.
void TstPaddleDialog::indicatorFollowsTheContacts() {
    KeyingPolarityDialog d(settings::KeyDownLevel::Cleared, settings::PttSettings{},
                           QStringLiteral("RTS"));
    PaddleSettings wired;
    wired.dit = PaddleInput::DCD;
    wired.dah = PaddleInput::RI;
    d.setPaddle(wired, QStringLiteral("COM1"));
    keyer::Contacts now;
    PaddleSettings askedFor;
    int reads = 0;
    d.setContactsSource([&](const PaddleSettings& s, QString&) {
        askedFor = s;
        ++reads;
        return std::optional<keyer::Contacts>(now);
    });
    QCOMPARE(d.contactsIndicator()->text(), QStringLiteral("dit open / dah open"));
    QCOMPARE(askedFor.dit, PaddleInput::DCD);
    QCOMPARE(askedFor.dah, PaddleInput::RI);
    SaidLog log;
    d.show();
    now.dit = true;
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit closed / dah open"));
    now.dah = true;
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit closed / dah closed"));
    now.dit = false;
    QTRY_COMPARE(d.contactsIndicator()->text(), QStringLiteral("dit open / dah closed"));
    QCOMPARE(log.said,
             QStringList({"Paddle dit closed / dah open", "Paddle dit closed / dah closed",
                          "Paddle dit open / dah closed"}));
    // A wiring chosen now is read at the next tick; nothing that did not change is said again.
    selectData(d.dahBox(), static_cast<int>(PaddleInput::CTS));
    QTRY_COMPARE(askedFor.dah, PaddleInput::CTS);
    const int before = reads;
    QTRY_VERIFY(reads > before + 2);
    QCOMPARE(log.said.size(), 3);
    d.reject();
}

void TstPaddleDialog::indicatorSaysWhyItCannotRead() {
    // The recording port has no device: the keying port's lines cannot be read. A second port
    // that does not exist cannot be opened.
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    f.port->clear();
    QStringList shown;
    runDialog(
        *w,
        [&](KeyingPolarityDialog& d) {
            shown << d.contactsIndicator()->text();
            d.paddlePortField()->setText(QStringLiteral("/nonexistent/ttyPaddle"));
            d.readContacts();
            shown << d.contactsIndicator()->text();
            d.ditBox()->setCurrentIndex(d.dahBox()->currentIndex());
            d.readContacts();
            shown << d.contactsIndicator()->text();
        },
        false);
    QCOMPARE(shown, QStringList({"not read: the keying port is not open",
                                 "not read: /nonexistent/ttyPaddle cannot be opened",
                                 "not read: dit and dah on the same input"}));
    QCOMPARE(f.port->lineCalls(), QString());
}

QTEST_MAIN(TstPaddleDialog)
#include "tst_paddle_dialog.moc"
