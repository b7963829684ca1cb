// The paddle's settings in section Paddle of the serial settings file: read without regard to
// case with the default for anything unreadable, written only where not default, and checked
// against the keying port's lines.

#include "file_bytes.h"
#include "settings/ini_file.h"
#include "settings/paddle_settings.h"

#include <QTemporaryDir>
#include <QtTest>

using settings::PaddleSettings;

// QFETCH and addColumn carry these enums in a QVariant, which needs them known to Qt's type
// system.
Q_DECLARE_METATYPE(keyer::KeyLine)
Q_DECLARE_METATYPE(settings::PttLine)
Q_DECLARE_METATYPE(settings::PaddleSupply)

namespace {

// The settings as one line, in the file's own words.
QString summary(const PaddleSettings& s) {
    // The order of the arg calls matters. Each call fills the lowest numbers still open: enabled
    // takes %1, the six texts together take %2 to %7, and swap takes the %8 left over. A field
    // added in the middle shifts the ones after it.
    return QStringLiteral("Enabled=%1 Port=%2 Dit=%3 Dah=%4 Closed=%5 Supply=%6 Mode=%7 Swap=%8")
        .arg(s.enabled ? 1 : 0)
        .arg(s.port, settings::paddleInputText(s.dit), settings::paddleInputText(s.dah),
             s.closed == settings::PaddleClosedLevel::Cleared ? QStringLiteral("Cleared")
                                                              : QStringLiteral("Asserted"),
             settings::paddleSupplyText(s.supply), settings::paddleModeText(s.mode))
        .arg(s.swap ? 1 : 0);
}

// What summary gives when the file holds nothing usable. The rows that expect plain defaults share
// it, so a changed default is corrected here and in the rows that spell out a whole line.
const QString kDefaults = QStringLiteral(
    "Enabled=0 Port= Dit=DSR Dah=CTS Closed=Asserted Supply=None Mode=IambicB Swap=0");

} // namespace

class TstPaddleSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void store_data();
    void store();
    void untouchedFileStaysAsItWas();
    void problem_data();
    void problem();
};

void TstPaddleSettings::load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("settings");
    const QByteArray head = "[Paddle]\r\n";
    QTest::newRow("no file section") << QByteArray("[ComPort1]\r\nPort=COM1\r\n") << kDefaults;
    // Each of the eight values differs from its default, so a key the loader passes over shows up
    // in the summary.
    QTest::newRow("all keys")
        << head + "Enabled=1\r\nPort=ttyUSB1\r\nDit=DCD\r\nDah=RI\r\nClosed=Cleared\r\n"
                  "Supply=RTS\r\nMode=Ultimatic\r\nSwap=1\r\n"
        << "Enabled=1 Port=ttyUSB1 Dit=DCD Dah=RI Closed=Cleared Supply=RTS Mode=Ultimatic Swap=1";
    // There is no Port key here, so the port stays empty while the other seven are read. Dit and
    // Dah swap their default inputs, which is allowed because they still differ.
    QTest::newRow("names and values in other case")
        << QByteArray("[paddle]\nENABLED=1\ndit=cts\nDAH=dsr\nclosed=CLEARED\nsupply=dtr\n"
                      "mode=iambica\nswap=1\n")
        << "Enabled=1 Port= Dit=CTS Dah=DSR Closed=Cleared Supply=DTR Mode=IambicA Swap=1";
    QTest::newRow("each mode: bug") << head + "Mode=Bug\r\n"
                                    << "Enabled=0 Port= Dit=DSR Dah=CTS Closed=Asserted "
                                       "Supply=None Mode=Bug Swap=0";
    QTest::newRow("each mode: straight") << head + "Mode=Straight\r\n"
                                         << "Enabled=0 Port= Dit=DSR Dah=CTS Closed=Asserted "
                                            "Supply=None Mode=Straight Swap=0";
    QTest::newRow("port blanks trimmed") << head + "Port=  /dev/ttyUSB0 \r\n"
                                         << "Enabled=0 Port=/dev/ttyUSB0 Dit=DSR Dah=CTS "
                                            "Closed=Asserted Supply=None Mode=IambicB Swap=0";
    // Enabled and Swap take neither "yes" nor "2" for on. DTR is a real line name but an output of
    // the port, so it cannot be read as a contact.
    QTest::newRow("unreadable values are defaults")
        << head + "Enabled=yes\r\nDit=DTR\r\nDah=pin8\r\nClosed=low\r\nSupply=5V\r\n"
                  "Mode=IambicC\r\nSwap=2\r\n"
        << kDefaults;
    // Two contacts cannot share one input. Both go back to their defaults, DSR and CTS, instead of
    // one being kept.
    QTest::newRow("the same input twice: both defaults") << head + "Dit=RI\r\nDah=RI\r\n"
                                                         << kDefaults;
    // Only one key is in the file, yet it clashes: the missing Dah is CTS by default. The check
    // therefore has to run after the defaults are filled in, not key by key.
    QTest::newRow("Dit on the default Dah: both defaults") << head + "Dit=CTS\r\n" << kDefaults;
    QTest::newRow("keys of another section are not read")
        << QByteArray("[Sidetone]\r\nEnabled=1\r\nMode=Bug\r\n") << kDefaults;
}

void TstPaddleSettings::load() {
    QFETCH(QByteArray, file);
    QFETCH(QString, settings);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, file);
    QCOMPARE(summary(settings::loadPaddleSettings(path)), settings);
}

void TstPaddleSettings::store_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("change"); // which key is set away from its default
    QTest::addColumn<QByteArray>("after");
    const QByteArray other = "[ComPort1]\r\nPort=COM1\r\n";
    // One field differs from its default and one key is written. The bytes before end with a line
    // break, so the extra CR LF makes the blank line above the new section.
    QTest::newRow("enabled added") << other << 0 << other + "\r\n[Paddle]\r\nEnabled=1\r\n";
    QTest::newRow("mode added") << other << 1 << other + "\r\n[Paddle]\r\nMode=IambicA\r\n";
    QTest::newRow("port and supply added")
        << other << 2 << other + "\r\n[Paddle]\r\nPort=ttyUSB1\r\nSupply=DTR\r\n";
    // Keys come in a fixed order, the two inputs before the level, and the five keys still at
    // their defaults are left out.
    QTest::newRow("inputs and level added")
        << other << 3 << other + "\r\n[Paddle]\r\nDit=DCD\r\nDah=RI\r\nClosed=Cleared\r\n";
    // A new section follows a blank line; a new key goes after the section's last. A key the
    // file has is written back even at its default.
    QTest::newRow("key at default kept") << other + "[Paddle]\r\nSwap=1\r\n"
                                         << 0 << other + "[Paddle]\r\nSwap=0\r\nEnabled=1\r\n";
}

// Sets the fields the row's number stands for, stores them and compares the file's bytes. It then
// loads the file again: the texts written must also read back as the same settings, with the keys
// left out coming back as defaults.
void TstPaddleSettings::store() {
    QFETCH(QByteArray, before);
    QFETCH(int, change);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, before);
    PaddleSettings s;
    // The numbers are those of the change column in store_data; a new row needs its case here, or
    // it stores plain defaults.
    switch (change) {
    case 0:
        s.enabled = true;
        break;
    case 1:
        s.mode = keyer::PaddleMode::IambicA;
        break;
    case 2:
        s.port = QStringLiteral("ttyUSB1");
        s.supply = settings::PaddleSupply::DTR;
        break;
    case 3:
        s.dit = settings::PaddleInput::DCD;
        s.dah = settings::PaddleInput::RI;
        s.closed = settings::PaddleClosedLevel::Cleared;
        break;
    }
    QVERIFY(settings::storePaddleSettings(path, s));
    QCOMPARE(readAll(path), after);
    QCOMPARE(summary(settings::loadPaddleSettings(path)), summary(s));
}

void TstPaddleSettings::untouchedFileStaysAsItWas() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    // A byte-order mark, LF and CR LF mixed, and a last line without a break: a store that loaded
    // and rewrote the file in one style would change these bytes.
    const QByteArray bytes =
        "\xEF\xBB\xBF[ComPort1]\nPort=COM3\n; a comment\n\n[Sidetone]\r\nPitch=700";
    writeAll(path, bytes);
    // With all fields at their defaults and no Paddle key in the file there is nothing to write,
    // and that counts as success.
    QVERIFY(settings::storePaddleSettings(path, PaddleSettings()));
    QCOMPARE(readAll(path), bytes);
    // No file: none is made.
    const QString missing = dir.filePath(QStringLiteral("none.ini"));
    QVERIFY(settings::storePaddleSettings(missing, PaddleSettings()));
    QVERIFY(!QFile::exists(missing));
    // A line end in Port is refused and nothing is written.
    PaddleSettings bad;
    // Written as it is, this name would put a section header on a line of its own.
    bad.port = QStringLiteral("ttyUSB0\n[Paddle]");
    QVERIFY(!settings::storePaddleSettings(path, bad));
    QCOMPARE(readAll(path), bytes);
}

void TstPaddleSettings::problem_data() {
    // The inputs are passed as the numbers of their PaddleInput values, which problem() casts
    // back. The number 3 is RI, as the text expected below shows.
    QTest::addColumn<int>("dit");
    QTest::addColumn<int>("dah");
    QTest::addColumn<settings::PaddleSupply>("supply");
    QTest::addColumn<keyer::KeyLine>("keying");
    QTest::addColumn<settings::PttLine>("ptt");
    // Whether the paddle is on the same port as the keying line. The expected text is empty where
    // the settings are acceptable.
    QTest::addColumn<bool>("samePort");
    QTest::addColumn<QString>("problem");
    using settings::PaddleSupply;
    using settings::PttLine;
    const keyer::KeyLine kDTR = keyer::KeyLine::DTR, kRTS = keyer::KeyLine::RTS;
    QTest::newRow("defaults") << 0 << 1 << PaddleSupply::None << kDTR << PttLine::RTS << true << "";
    QTest::newRow("same input")
        << 3 << 3 << PaddleSupply::None << kDTR << PttLine::None << true
        << "The dit and dah contacts must be on two different inputs: both are on RI.";
    // The text names both the line and what it is used for, so the supply is checked against the
    // keying line and the PTT line separately.
    QTest::newRow("supply on the keying line")
        << 0 << 1 << PaddleSupply::DTR << kDTR << PttLine::None << true
        << "The paddle's supply cannot be DTR: DTR keys the transmitter on this port. Choose the "
           "other line or None.";
    QTest::newRow("supply on the PTT line")
        << 0 << 1 << PaddleSupply::RTS << kDTR << PttLine::RTS << true
        << "The paddle's supply cannot be RTS: RTS switches PTT on this port. Choose the other "
           "line or None.";
    // The same supply as in the row before, but RTS now keys the transmitter: the reason given
    // follows the line's use, not its name.
    QTest::newRow("supply on RTS keying line")
        << 0 << 1 << PaddleSupply::RTS << kRTS << PttLine::DTR << true
        << "The paddle's supply cannot be RTS: RTS keys the transmitter on this port. Choose the "
           "other line or None.";
    // With no PTT line, RTS is free on this port and may feed the paddle.
    QTest::newRow("supply on the free line")
        << 0 << 1 << PaddleSupply::RTS << kDTR << PttLine::None << true << "";
    // DTR keys the transmitter here as well, but on another port, so the two cannot collide.
    QTest::newRow("second adapter: any supply")
        << 0 << 1 << PaddleSupply::DTR << kDTR << PttLine::RTS << false << "";
}

void TstPaddleSettings::problem() {
    QFETCH(int, dit);
    QFETCH(int, dah);
    QFETCH(settings::PaddleSupply, supply);
    QFETCH(keyer::KeyLine, keying);
    QFETCH(settings::PttLine, ptt);
    QFETCH(bool, samePort);
    QFETCH(QString, problem);
    PaddleSettings s;
    s.dit = static_cast<settings::PaddleInput>(dit);
    s.dah = static_cast<settings::PaddleInput>(dah);
    s.supply = supply;
    // The check gets the keying and PTT lines as arguments, since they are not part of the
    // paddle's settings.
    QCOMPARE(settings::paddleSettingsProblem(s, keying, ptt, samePort), problem);
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstPaddleSettings)
#include "tst_paddle_settings.moc"
