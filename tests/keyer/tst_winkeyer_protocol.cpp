// The WinKeyer host's byte stream read into events: the open and close sequences real hosts send,
// byte for byte; the argument count of every command (arguments are never read as commands or
// text); bytes that are neither; a command cut off by a close.

#include "keyer/winkeyer_protocol.h"

#include <QtTest>

#include <vector>

using namespace keyer::winkeyer;

// Each test makes its own Parser, so no half-read command passes from one test to the next. Qt
// Test runs a slot once for every row its _data slot adds. The tables hold the expected events as
// text made the way describe() makes it, so a change to its wording has to be made in the tables
// too.
class TstWinKeyerProtocol : public QObject {
    Q_OBJECT
private slots:
    void stream_data();
    void stream();
    // Borrows the rows of stream_data(), so a row added there is read both in one piece and byte
    // by byte.
    void byteAtATime_data() { stream_data(); }
    void byteAtATime();
    void argumentCount_data();
    void argumentCount();
    void loadDefaultsDecoded();
    void resetDiscardsPartialCommand_data();
    void resetDiscardsPartialCommand();
    void everyByteEnds();
    void bufferedKinds();
};

namespace {

// Gives the words the expected texts are built from. The switch has no default, so a compiler that
// warns about unhandled enumerators can point at a Kind added without a name here.
const char* nameOf(Kind k) {
    switch (k) {
    case Kind::Calibrate:
        return "Calibrate";
    case Kind::Reset:
        return "Reset";
    case Kind::HostOpen:
        return "HostOpen";
    case Kind::HostClose:
        return "HostClose";
    case Kind::EchoTest:
        return "EchoTest";
    case Kind::AdminQuery:
        return "AdminQuery";
    case Kind::Wk1Mode:
        return "Wk1Mode";
    case Kind::Wk2Mode:
        return "Wk2Mode";
    case Kind::LoadEeprom:
        return "LoadEeprom";
    case Kind::StandaloneMessage:
        return "StandaloneMessage";
    case Kind::AdminSetting:
        return "AdminSetting";
    case Kind::AdminOther:
        return "AdminOther";
    case Kind::Sidetone:
        return "Sidetone";
    case Kind::Speed:
        return "Speed";
    case Kind::Weight:
        return "Weight";
    case Kind::LeadTail:
        return "LeadTail";
    case Kind::PotSetup:
        return "PotSetup";
    case Kind::Pause:
        return "Pause";
    case Kind::PotRequest:
        return "PotRequest";
    case Kind::Backspace:
        return "Backspace";
    case Kind::PinConfig:
        return "PinConfig";
    case Kind::ClearBuffer:
        return "ClearBuffer";
    case Kind::KeyImmediate:
        return "KeyImmediate";
    case Kind::HscwSpeed:
        return "HscwSpeed";
    case Kind::Farnsworth:
        return "Farnsworth";
    case Kind::ModeRegister:
        return "ModeRegister";
    case Kind::LoadDefaults:
        return "LoadDefaults";
    case Kind::FirstExtension:
        return "FirstExtension";
    case Kind::KeyCompensation:
        return "KeyCompensation";
    case Kind::PaddleSwitchpoint:
        return "PaddleSwitchpoint";
    case Kind::Null:
        return "Null";
    case Kind::SoftwarePaddle:
        return "SoftwarePaddle";
    case Kind::StatusRequest:
        return "StatusRequest";
    case Kind::BufferPointer:
        return "BufferPointer";
    case Kind::Ratio:
        return "Ratio";
    // The one name that differs from its enumerator; the tables rely on the short "Char".
    case Kind::Character:
        return "Char";
    case Kind::Ptt:
        return "Ptt";
    case Kind::KeyDown:
        return "KeyDown";
    case Kind::Wait:
        return "Wait";
    case Kind::Prosign:
        return "Prosign";
    case Kind::BufferedSpeed:
        return "BufferedSpeed";
    case Kind::BufferedHscw:
        return "BufferedHscw";
    case Kind::CancelBufferedSpeed:
        return "CancelBufferedSpeed";
    case Kind::BufferedNop:
        return "BufferedNop";
    }
    // Reached only when the value matches none of the cases; "?" then shows up in the comparison
    // and fails it.
    return "?";
}

// One event as a word: the name, its arguments, ">" and the answer's bytes in hex. Characters
// show as the character; load defaults as its 15 values in hex.
QString describe(const Event& e) {
    QString s = QString::fromLatin1(nameOf(e.kind));
    // The character stands as itself, even a space: "Char: " followed by the joining space gives
    // the two spaces seen in some expected texts.
    if (e.kind == Kind::Character) {
        s += QLatin1Char(':') + QChar(e.a);
    } else if (e.kind == Kind::LoadDefaults) {
        const Defaults& d = e.defaults;
        // The order in which the 15 values follow the command byte, so the word can be read
        // against the hex string of the same bytes.
        const int v[] = {
            d.mode,       d.wpm,         d.sidetone, d.weight,         d.lead,
            d.tail,       d.minWpm,      d.range,    d.firstExtension, d.keyCompensation,
            d.farnsworth, d.switchpoint, d.ratio,    d.pinConfig,      d.last};
        // No padding to two digits: 0x0A shows as "a" and 0x00 as "0".
        for (int x : v)
            s += QLatin1Char(':') + QString::number(x, 16);
    } else {
        // Counts the arguments up to the last one that is not zero, as the event does not say here
        // how many it had. A zero at the end therefore vanishes (0b 00 gives plain "KeyImmediate",
        // 1b 0a 00 gives "Prosign:10"), while a zero before a nonzero argument is kept. Expected
        // texts must follow this.
        const int n = e.c ? 3 : e.b ? 2 : e.a ? 1 : 0;
        const int args[] = {e.a, e.b, e.c};
        for (int i = 0; i < n; ++i)
            s += QLatin1Char(':') + QString::number(args[i]);
    }
    // The answer is in hex while the arguments are decimal: an echo of 0x14 reads
    // "EchoTest:20>14". An event without an answer gets no ">" at all.
    if (!e.answer.empty()) {
        s += QLatin1Char('>');
        for (auto b : e.answer)
            s += QString::number(b, 16);
    }
    return s;
}

// Joins the events with one space in the order the parser gave them; no events give an empty
// string.
QString describe(const std::vector<Event>& events) {
    QStringList words;
    for (const Event& e : events)
        words << describe(e);
    return words.join(QLatin1Char(' '));
}

// QByteArray holds plain char, which may be signed. The conversion to an unsigned byte wraps, so
// 0xFF arrives as 255 and not as -1.
std::vector<std::uint8_t> toBytes(const QByteArray& a) {
    return std::vector<std::uint8_t>(a.begin(), a.end());
}

// fldigi 4.1's load defaults as it sends them at open with its settings untouched: mode register
// 0xC4, 18 wpm, sidetone 6, weight 50 (0x32), no lead or tail, minimum 10 wpm (0x0A, the clear
// buffer command's byte), range 25, switchpoint and ratio 50 (0x32, the character '2'), pin
// configuration 7, and 0xFF last.
const QByteArray kFldigiDefaults = QByteArray::fromHex("0fc412063200000a19000000323207ff");
const char* kFldigiDefaultsWord = "LoadDefaults:c4:12:6:32:0:0:a:19:0:0:0:32:32:7:ff";

} // namespace

// Each row is a byte stream and the events it must give. Many rows end in a printable byte after
// the commands: if a command took one argument too few or too many, that last character would be
// lost or joined by stray events.
void TstWinKeyerProtocol::stream_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("events");

    // The defaults hold 0x0A and 0x32 and the pot set-up holds 0x0A and 0x19. Were the argument
    // count off by one, these would come out as a ClearBuffer, a '2' or a KeyDown instead of
    // staying inside their commands.
    QTest::newRow("fldigi open")
        << QByteArray::fromHex("0001"
                               "131313"
                               "000455"
                               "0002") +
               kFldigiDefaults +
               QByteArray::fromHex("050a19ff"
                                   "0212"
                                   "07"
                                   "0212"
                                   "050a19ff"
                                   "07")
        << QStringLiteral("Reset Null Null Null EchoTest:85>55 HostOpen>1f ") +
               kFldigiDefaultsWord +
               " PotSetup:10:25:255 Speed:18 PotRequest Speed:18 PotSetup:10:25:255 PotRequest";
    // Text before and after a speed change: 0x19 is taken as 25 wpm although it is also the
    // KeyDown command. The last four bytes are two admin commands, 00 01 and 00 03.
    QTest::newRow("fldigi text and ordered exit")
        << QByteArray("CQ") + QByteArray::fromHex("0219") + "DE" + QByteArray::fromHex("00010003")
        << QStringLiteral("Char:C Char:Q Speed:25 Char:D Char:E Reset HostClose");
    // The second event shows no argument because describe() drops a zero at the end; it is still
    // the two-byte command 0b 00.
    QTest::newRow("fldigi tune") << QByteArray::fromHex("0b01"
                                                        "0b00")
                                 << QStringLiteral("KeyImmediate:1 KeyImmediate");
    // The final 0x1C is the argument of Speed, 28 in decimal, and not the start of a
    // BufferedSpeed.
    QTest::newRow("CQRLOG open") << QByteArray::fromHex("131313"
                                                        "000414"
                                                        "0002"
                                                        "021c")
                                 << QStringLiteral(
                                        "Null Null Null EchoTest:20>14 HostOpen>1f Speed:28");
    // The speed 0x23 is also the character '#', and the prosign's 0x53 and 0x4B are 'S' and 'K'.
    // They must appear as the arguments 35, 83 and 75 and not as text.
    QTest::newRow("CQRLOG message: speed inside, prosign, no-op at the end")
        << QByteArray("CQ ") + QByteArray::fromHex("1c23") + "TEST" + QByteArray::fromHex("1e") +
               QByteArray::fromHex("1b534b") + QByteArray::fromHex("1f")
        << QStringLiteral("Char:C Char:Q Char:  BufferedSpeed:35 Char:T Char:E Char:S Char:T "
                          "CancelBufferedSpeed Prosign:83:75 BufferedNop");
    // Here 0x0A comes where a command is expected, so it is a ClearBuffer; other rows place the
    // same byte where an argument is due.
    QTest::newRow("QLog open, text, stop")
        << QByteArray::fromHex("0002"
                               "0e04"
                               "0214") +
               "TU" + QByteArray::fromHex("0a")
        << QStringLiteral("HostOpen>1f ModeRegister:4 Speed:20 Char:T Char:U ClearBuffer");
    QTest::newRow("buffered PTT, key down, wait") << QByteArray::fromHex("1801"
                                                                         "1905"
                                                                         "1a02"
                                                                         "1800")
                                                  << QStringLiteral("Ptt:1 KeyDown:5 Wait:2 Ptt");
    // Samples from the range, with both its ends. The '|' right after \x7f also ends the hex
    // escape: an 'a' in that place would be read by the compiler as a further hex digit.
    QTest::newRow("every character 0x20-0x7F is text")
        << QByteArray(" ~\x7f|az")
        << QStringLiteral("Char:  Char:~ Char:\x7f Char:| Char:a Char:z");
    // Dropped bytes stand before and after the 'A', so they must neither give an event nor leave
    // the parser waiting for an argument.
    QTest::newRow("bytes from 0x80 up are dropped")
        << QByteArray::fromHex("80c0ff41fe") << QStringLiteral("Char:A");
    // The arguments are chosen to mean something else on their own: 0x41 is 'A', 0x0A clears the
    // buffer, 0x00 opens an admin command and 0xFF would be dropped. The 'B' at the end shows that
    // the reader is back at the start of a command.
    QTest::newRow("argument bytes are never text or commands")
        << QByteArray::fromHex("0241"
                               "040a0a"
                               "1b0a00"
                               "06ff"
                               "42")
        << QStringLiteral("Speed:65 LeadTail:10:10 Prosign:10 Pause:255 Char:B");
    QTest::newRow("a command byte as an admin argument") << QByteArray::fromHex("00040a"
                                                                                "43")
                                                         << QStringLiteral("EchoTest:10>a Char:C");
    // The code after 0x00 is read in its own table: 00 0a is Wk1Mode and not a ClearBuffer. None
    // of these words has a ">", so the parser itself attaches no answer to them, unlike EchoTest
    // and HostOpen.
    QTest::newRow("admin queries and modes")
        << QByteArray::fromHex("0007"
                               "0009"
                               "000a"
                               "000b"
                               "000c"
                               "0015"
                               "0017"
                               "0018")
        << QStringLiteral("AdminQuery:7 AdminQuery:9 Wk1Mode Wk2Mode AdminQuery:12 AdminQuery:21 "
                          "AdminQuery:23 AdminQuery:24");
    // Calibrate takes one argument, the third 0x00. Left unread, that byte would pair with the
    // next 0x00 as a second Calibrate, and 0e 03 would become a ModeRegister. AdminSetting carries
    // its code first and then its arguments, so 00 13 01 02 gives 19:1:2.
    QTest::newRow("admin codes with arguments")
        << QByteArray::fromHex("000000"
                               "000e03"
                               "000f41"
                               "00130102"
                               "001641"
                               "001905"
                               "44")
        << QStringLiteral("Calibrate StandaloneMessage:3 AdminSetting:15:65 AdminSetting:19:1:2 "
                          "AdminSetting:22:65 AdminSetting:25:5 Char:D");
    // The code itself is the event's first argument. Each following 0x00 must open a new admin
    // command; if one of these codes took an argument, the row would fall out of step.
    QTest::newRow("unknown admin codes take no argument")
        << QByteArray::fromHex("0010"
                               "0011"
                               "0012"
                               "0014"
                               "0020"
                               "00ff"
                               "45")
        << QStringLiteral("AdminOther:16 AdminOther:17 AdminOther:18 AdminOther:20 AdminOther:32 "
                          "AdminOther:255 Char:E");
    // The filler is printable on purpose: one byte counted too few would show as "Char:X", one too
    // many would swallow the 'Y'.
    QTest::newRow("load EEPROM: 256 bytes counted")
        << QByteArray::fromHex("000d") + QByteArray(256, 'X') + "Y"
        << QStringLiteral("LoadEeprom Char:Y");
    // The length depends on the first argument, so it cannot come from the command byte alone.
    // After 16 00 the 0x41 is text, while after 16 01 the same byte is the position, 65.
    QTest::newRow("buffer pointer: reset takes one byte, the others two")
        << QByteArray::fromHex("1600"
                               "41"
                               "160141"
                               "160241"
                               "160305"
                               "46")
        << QStringLiteral("BufferPointer Char:A BufferPointer:1:65 BufferPointer:2:65 "
                          "BufferPointer:3:5 Char:F");
}

// Feeds the whole row in one call. The last check makes sure that nothing is left waiting, which
// the list of events alone would not show.
void TstWinKeyerProtocol::stream() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, events);
    Parser p;
    QCOMPARE(describe(p.feed(toBytes(bytes))), events);
    QVERIFY(!p.midCommand());
}

// Uses the feed() that takes one byte and appends to the caller's vector. The parser must carry a
// half-read command from call to call, as each call sees a single byte.
void TstWinKeyerProtocol::byteAtATime() {
    // The same events whatever the reads the bytes arrive in.
    QFETCH(QByteArray, bytes);
    QFETCH(QString, events);
    Parser p;
    std::vector<Event> all;
    for (char c : bytes)
        p.feed(static_cast<std::uint8_t>(c), all);
    QCOMPARE(describe(all), events);
}

// The commands 0x01 to 0x1F with their fixed counts; 0x00 is left out because its length depends
// on the admin code after it. The 1 for 0x16 holds because argumentCount() feeds 0x0A as its
// argument; with 1, 2 or 3 there the command would take a second byte.
void TstWinKeyerProtocol::argumentCount_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("arguments");
    QTest::addColumn<QString>("name");
    const struct {
        int command;
        int arguments;
        const char* name;
    } table[] = {
        {0x01, 1, "Sidetone"},
        {0x02, 1, "Speed"},
        {0x03, 1, "Weight"},
        {0x04, 2, "LeadTail"},
        {0x05, 3, "PotSetup"},
        {0x06, 1, "Pause"},
        {0x07, 0, "PotRequest"},
        {0x08, 0, "Backspace"},
        {0x09, 1, "PinConfig"},
        {0x0A, 0, "ClearBuffer"},
        {0x0B, 1, "KeyImmediate"},
        {0x0C, 1, "HscwSpeed"},
        {0x0D, 1, "Farnsworth"},
        {0x0E, 1, "ModeRegister"},
        {0x0F, 15, "LoadDefaults"},
        {0x10, 1, "FirstExtension"},
        {0x11, 1, "KeyCompensation"},
        {0x12, 1, "PaddleSwitchpoint"},
        {0x13, 0, "Null"},
        {0x14, 1, "SoftwarePaddle"},
        {0x15, 0, "StatusRequest"},
        {0x16, 1, "BufferPointer"},
        {0x17, 1, "Ratio"},
        {0x18, 1, "Ptt"},
        {0x19, 1, "KeyDown"},
        {0x1A, 1, "Wait"},
        {0x1B, 2, "Prosign"},
        {0x1C, 1, "BufferedSpeed"},
        {0x1D, 1, "BufferedHscw"},
        {0x1E, 0, "CancelBufferedSpeed"},
        {0x1F, 0, "BufferedNop"},
    };
    for (const auto& row : table)
        QTest::addRow("0x%02X %s", row.command, row.name)
            << row.command << row.arguments << QString::fromLatin1(row.name);
}

void TstWinKeyerProtocol::argumentCount() {
    // The command, then its arguments as printable bytes, then 'Z': the event comes exactly
    // after the last argument and 'Z' is text again.
    QFETCH(int, command);
    QFETCH(int, arguments);
    QFETCH(QString, name);
    Parser p;
    std::vector<Event> out;
    p.feed(static_cast<std::uint8_t>(command), out);
    // Checked before each argument: no event yet and the command still open, so an event that
    // comes early fails. With a count of 0 the loop does not run and the event must be there after
    // the command byte alone.
    for (int i = 0; i < arguments; ++i) {
        QVERIFY2(out.empty(), qPrintable(describe(out)));
        QVERIFY(p.midCommand());
        p.feed(0x0A, out); // a clear-buffer byte as an argument is only an argument
    }
    QCOMPARE(out.size(), std::size_t(1));
    // Only the start is compared, since the arguments follow the name, as in "Speed:10".
    QVERIFY(describe(out).startsWith(name));
    // The vector still holds the command's event, so the count must go from 1 to 2.
    p.feed('Z', out);
    QCOMPARE(out.size(), std::size_t(2));
    QCOMPARE(describe(out.back()), QStringLiteral("Char:Z"));
}

// The values 1 to 15 are all different, so two fields read in swapped places cannot go unseen.
void TstWinKeyerProtocol::loadDefaultsDecoded() {
    Parser p;
    const auto events = p.feed(toBytes(QByteArray::fromHex("0f0102030405060708090a0b0c0d0e0f")));
    QCOMPARE(events.size(), std::size_t(1));
    const Defaults d = events[0].defaults;
    const Defaults expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    QVERIFY(d == expected);
    // The comparison above works by position. These checks tie the 9th, 13th and 14th bytes to
    // fields by name.
    QCOMPARE(d.firstExtension, std::uint8_t(9));
    QCOMPARE(d.ratio, std::uint8_t(13));
    QCOMPARE(d.pinConfig, std::uint8_t(14));
}

// Each row stops inside a command, at least one byte before its end, so that feeding it gives no
// event at all.
void TstWinKeyerProtocol::resetDiscardsPartialCommand_data() {
    QTest::addColumn<QByteArray>("partial");
    QTest::newRow("admin byte alone") << QByteArray::fromHex("00");
    QTest::newRow("echo test without its byte") << QByteArray::fromHex("0004");
    // The command byte and 14 of its 15 values.
    QTest::newRow("load defaults cut after 14") << kFldigiDefaults.left(15);
    QTest::newRow("lead without tail") << QByteArray::fromHex("0405");
    QTest::newRow("prosign with one character") << QByteArray::fromHex("1b53");
    QTest::newRow("buffer pointer without position") << QByteArray::fromHex("1601");
    // 100 of the 256 bytes: the reset has to drop a long count, too.
    QTest::newRow("EEPROM load cut") << QByteArray::fromHex("000d") + QByteArray(100, 'X');
}

// Without the reset the next bytes would complete the old command. After a lone 0x00, for example,
// 00 02 would be read as Calibrate with 2 as its argument, and the host open would be lost.
void TstWinKeyerProtocol::resetDiscardsPartialCommand() {
    // A host that closes mid-command, then opens again: its next bytes are read afresh.
    QFETCH(QByteArray, partial);
    Parser p;
    QCOMPARE(describe(p.feed(toBytes(partial))), QString());
    QVERIFY(p.midCommand());
    p.reset();
    QVERIFY(!p.midCommand());
    QCOMPARE(describe(p.feed(toBytes(QByteArray::fromHex("0002") + "K"))),
             QStringLiteral("HostOpen>1f Char:K"));
}

// Since 'A' starts no command, the parser stays out of a command once the open one has ended, and
// a single check after the loop is enough.
void TstWinKeyerProtocol::everyByteEnds() {
    // Whatever a command byte and the byte after it, a command ends within 258 bytes: after 256
    // more the parser reads text again.
    for (int first = 0; first < 0x20; ++first) {
        // Steps of 17 reach both ends of the byte, 0 and 15 * 17 = 255, with 16 values for each
        // command byte.
        for (int second = 0; second < 256; second += 17) {
            Parser p;
            std::vector<Event> out;
            p.feed(static_cast<std::uint8_t>(first), out);
            p.feed(static_cast<std::uint8_t>(second), out);
            for (int i = 0; i < 256; ++i)
                p.feed('A', out);
            QVERIFY2(!p.midCommand(), qPrintable(QStringLiteral("%1 %2").arg(first).arg(second)));
        }
    }
}

// Checks which kinds isBuffered() counts as part of the buffered stream, by way of real commands
// and not of bare Kind values.
void TstWinKeyerProtocol::bufferedKinds() {
    Parser p;
    const auto events = p.feed(toBytes(QByteArray::fromHex("41"
                                                           "1801"
                                                           "1901"
                                                           "1a01"
                                                           "1b4142"
                                                           "1c14"
                                                           "1d01"
                                                           "1e"
                                                           "1f")));
    // One character and the eight commands 0x18 to 0x1F. The count comes first because the loop
    // below would pass over an event that never came.
    QCOMPARE(events.size(), std::size_t(9));
    for (const Event& e : events)
        QVERIFY2(isBuffered(e.kind), qPrintable(describe(e)));
    // The same parser can go on, as the stream above ended with 0x1F, which takes no argument.
    for (const Event& e : p.feed(toBytes(QByteArray::fromHex("0214"
                                                             "0a"
                                                             "0b01"
                                                             "0600"
                                                             "13"
                                                             "15"))))
        QVERIFY2(!isBuffered(e.kind), qPrintable(describe(e)));
}

// A main without an application object: the tests pass bytes in and read events back, with no
// event loop or window.
QTEST_APPLESS_MAIN(TstWinKeyerProtocol)
#include "tst_winkeyer_protocol.moc"
