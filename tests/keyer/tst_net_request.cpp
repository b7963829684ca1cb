// Requests of programs that key through the network: what one datagram asks for, what one
// character of network text does, and the bounds of the queue.

#include "keyer/net_request.h"

#include <QtTest>

#include <limits>
#include <string>

using namespace keyer;

Q_DECLARE_METATYPE(keyer::NetRequestKind)
Q_DECLARE_METATYPE(keyer::NetTextStep)

class TstNetRequest : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void textStep_data();
    void textStep();
    void speedStep_data();
    void speedStep();
    void bounded_data();
    void bounded();
};

namespace {

std::string bytes(const QByteArray& a) {
    return std::string(a.constData(), static_cast<std::size_t>(a.size()));
}

// A request: ESC followed by `rest`.
QByteArray esc(const char* rest) {
    return QByteArray("\x1b") + rest;
}

// All the bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray raw(const char (&literal)[N]) {
    return QByteArray(literal, N - 1);
}

} // namespace

void TstNetRequest::parse_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<NetRequestKind>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    using K = NetRequestKind;

    // Text
    QTest::newRow("text upper-cased")
        << QByteArray("cq test de qz5xuv") << K::Text << QByteArray("CQ TEST DE QZ5XUV") << 0;
    QTest::newRow("text: only a to z change")
        << QByteArray("5nn +tu- ~=?\xe9") << K::Text << QByteArray("5NN +TU- ~=?\xe9") << 0;
    QTest::newRow("text: trailing CR LF dropped")
        << QByteArray("TEST\r\n") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("text: trailing LF dropped")
        << QByteArray("TEST\n") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("text: trailing CR dropped")
        << QByteArray("TEST\r") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("text: LF CR dropped")
        << QByteArray("TEST\n\r") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("text: inner line break kept")
        << QByteArray("A\r\nB") << K::Text << QByteArray("A\r\nB") << 0;
    QTest::newRow("text: spaces kept") << QByteArray(" TU ") << K::Text << QByteArray(" TU ") << 0;
    // A datagram ends at its first NUL byte, as the daemon reads it: xlog sends 80 bytes, its
    // text, a NUL and whatever its buffer held after it.
    QTest::newRow("text ends at NUL") << raw("A\0B") << K::Text << QByteArray("A") << 0;
    QTest::newRow("text ends at NUL: xlog's datagram")
        << raw("TU 73\0\0\0p\x8a\xff\x0f\xbbU\0\0") << K::Text << QByteArray("TU 73") << 0;
    QTest::newRow("text ends at NUL: line break before it dropped")
        << raw("TEST\r\n\0\r\nJUNK") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("NUL first ignored") << raw("\0TU 73") << K::Ignored << QByteArray() << 0;
    QTest::newRow("empty datagram ignored") << QByteArray() << K::Ignored << QByteArray() << 0;
    QTest::newRow("line break alone ignored")
        << QByteArray("\r\n") << K::Ignored << QByteArray() << 0;

    // ESC 2: speed
    QTest::newRow("speed 25") << esc("225") << K::Speed << QByteArray() << 25;
    QTest::newRow("speed 5, lowest") << esc("25") << K::Speed << QByteArray() << 5;
    QTest::newRow("speed 70, highest") << esc("270") << K::Speed << QByteArray() << 70;
    QTest::newRow("speed with CR LF") << esc("230\r\n") << K::Speed << QByteArray() << 30;
    QTest::newRow("speed 4 ignored") << esc("24") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed 71 ignored") << esc("271") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed huge ignored")
        << esc("299999999999999999999") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed ends at NUL") << raw("\033230\0\0ab") << K::Speed << QByteArray() << 30;
    QTest::newRow("speed ends at NUL, nothing before it ignored")
        << raw("\0332\0X30") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed negative ignored") << esc("2-20") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed not a number ignored") << esc("2fast") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed with a fraction ignored")
        << esc("220.5") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed without a value ignored") << esc("2") << K::Ignored << QByteArray() << 0;

    // ESC 4 and ESC 0
    QTest::newRow("abort") << esc("4") << K::Abort << QByteArray() << 0;
    QTest::newRow("abort with LF") << esc("4\n") << K::Abort << QByteArray() << 0;
    QTest::newRow("reset") << esc("0") << K::Reset << QByteArray() << 0;

    // ESC c: tune
    QTest::newRow("tune 6 s") << esc("c6") << K::Tune << QByteArray() << 6;
    QTest::newRow("tune 10 s") << esc("c10") << K::Tune << QByteArray() << 10;
    // As the daemon: a tune outside 0..10 s is refused, not shortened.
    QTest::newRow("tune 11 s refused") << esc("c11") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tune huge refused")
        << esc("c99999999999999999999") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tune 0 s") << esc("c0") << K::Tune << QByteArray() << 0;
    QTest::newRow("tune negative refused") << esc("c-3") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tune not a number ignored") << esc("cx") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tune without a value ignored") << esc("c") << K::Ignored << QByteArray() << 0;

    // ESC h: answer after the next text
    QTest::newRow("reply with text") << esc("hcat") << K::Reply << QByteArray("cat") << 0;
    QTest::newRow("reply without text") << esc("h") << K::Reply << QByteArray() << 0;
    QTest::newRow("reply text keeps its case, loses its LF")
        << esc("hDog 1\n") << K::Reply << QByteArray("Dog 1") << 0;
    QTest::newRow("reply text ends at NUL")
        << raw("\033hcat\0dog") << K::Reply << QByteArray("cat") << 0;
    QTest::newRow("tune ends at NUL") << raw("\033c3\0X9") << K::Tune << QByteArray() << 3;

    // ESC a: PTT on and off; ESC d: the PTT lead, clipped to 50 ms as the daemon clips it
    QTest::newRow("PTT on") << esc("a1") << K::Ptt << QByteArray() << 1;
    QTest::newRow("PTT off") << esc("a0\n") << K::Ptt << QByteArray() << 0;
    QTest::newRow("PTT 2 ignored") << esc("a2") << K::Ignored << QByteArray() << 0;
    QTest::newRow("PTT without a value ignored") << esc("a") << K::Ignored << QByteArray() << 0;
    QTest::newRow("PTT lead 20 ms") << esc("d20") << K::PttLead << QByteArray() << 20;
    QTest::newRow("PTT lead 51 ms clipped to 50") << esc("d51") << K::PttLead << QByteArray() << 50;
    QTest::newRow("PTT lead huge clipped to 50")
        << esc("d99999999999999999999") << K::PttLead << QByteArray() << 50;
    QTest::newRow("PTT lead 0 ms") << esc("d0") << K::PttLead << QByteArray() << 0;
    QTest::newRow("PTT lead negative ignored") << esc("d-5") << K::Ignored << QByteArray() << 0;
    QTest::newRow("PTT lead not a number ignored") << esc("dx") << K::Ignored << QByteArray() << 0;

    // Sidetone pitch and volume, in the daemon's ranges (0..4000 Hz, 0..100 %); out of range or
    // not a number: ignored, the sidetone stays as it is.
    QTest::newRow("pitch 600") << esc("3600") << K::Pitch << QByteArray() << 600;
    QTest::newRow("pitch 0 silences") << esc("30") << K::Pitch << QByteArray() << 0;
    QTest::newRow("pitch 4000 highest") << esc("34000") << K::Pitch << QByteArray() << 4000;
    QTest::newRow("pitch 4001 ignored") << esc("34001") << K::Ignored << QByteArray() << 0;
    QTest::newRow("pitch negative ignored") << esc("3-600") << K::Ignored << QByteArray() << 0;
    QTest::newRow("pitch huge ignored")
        << esc("399999999999999999999") << K::Ignored << QByteArray() << 0;
    QTest::newRow("pitch not a number ignored") << esc("3high") << K::Ignored << QByteArray() << 0;
    QTest::newRow("pitch without a value ignored") << esc("3") << K::Ignored << QByteArray() << 0;
    QTest::newRow("pitch with line end") << esc("3800\r\n") << K::Pitch << QByteArray() << 800;
    QTest::newRow("volume 70") << esc("g70") << K::Volume << QByteArray() << 70;
    QTest::newRow("volume 0") << esc("g0") << K::Volume << QByteArray() << 0;
    QTest::newRow("volume 100 loudest") << esc("g100") << K::Volume << QByteArray() << 100;
    QTest::newRow("volume 101 ignored") << esc("g101") << K::Ignored << QByteArray() << 0;
    QTest::newRow("volume negative ignored") << esc("g-1") << K::Ignored << QByteArray() << 0;
    QTest::newRow("volume not a number ignored") << esc("gx") << K::Ignored << QByteArray() << 0;

    // Everything else: accepted and ignored.
    QTest::newRow("exit ignored") << esc("5") << K::Ignored << QByteArray() << 0;
    QTest::newRow("device ignored") << esc("8ttyS1") << K::Ignored << QByteArray() << 0;
    QTest::newRow("port ignored") << esc("91234") << K::Ignored << QByteArray() << 0;
    QTest::newRow("sound system ignored") << esc("fp") << K::Ignored << QByteArray() << 0;
    QTest::newRow("weight ignored") << esc("710") << K::Ignored << QByteArray() << 0;
    QTest::newRow("band ignored") << esc("e1001") << K::Ignored << QByteArray() << 0;
    QTest::newRow("ESC alone ignored") << esc("") << K::Ignored << QByteArray() << 0;
    // Stopping is the safe side: an abort with anything after it still aborts.
    QTest::newRow("abort with more after it") << esc("4x") << K::Abort << QByteArray() << 0;

    // What tlf 1.4.1 sends, byte for byte: at every start reset, sidetone, volume, speed, weight
    // and PTT delay; its messages end in LF; PgUp and PgDn step the speed; Alt-T tunes; Escape
    // aborts.
    QTest::newRow("tlf start: reset") << raw("\0330") << K::Reset << QByteArray() << 0;
    QTest::newRow("tlf start: sidetone 600 Hz")
        << raw("\0333600") << K::Pitch << QByteArray() << 600;
    QTest::newRow("tlf start: volume 70") << raw("\033g70") << K::Volume << QByteArray() << 70;
    QTest::newRow("tlf start: speed 24") << raw("\033224") << K::Speed << QByteArray() << 24;
    QTest::newRow("tlf start: weight 10 ignored")
        << raw("\033710") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tlf start: PTT delay 15 ms")
        << raw("\033d15") << K::PttLead << QByteArray() << 15;
    QTest::newRow("tlf message ends in LF") << raw("CQ CQ DX DE QZ5XUV QZ5XUV K\n") << K::Text
                                            << QByteArray("CQ CQ DX DE QZ5XUV QZ5XUV K") << 0;
    QTest::newRow("tlf PgUp: speed 26") << raw("\033226") << K::Speed << QByteArray() << 26;
    QTest::newRow("tlf Alt-T: tune 6 s") << raw("\033c6") << K::Tune << QByteArray() << 6;
    QTest::newRow("tlf Escape: abort") << raw("\0334") << K::Abort << QByteArray() << 0;
}

void TstNetRequest::parse() {
    QFETCH(QByteArray, datagram);
    QFETCH(NetRequestKind, kind);
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    const NetRequest r = parseNetRequest(bytes(datagram));
    QCOMPARE(r.kind, kind);
    QCOMPARE(QByteArray::fromStdString(r.text), text);
    QCOMPARE(r.value, value);
}

void TstNetRequest::textStep_data() {
    QTest::addColumn<char>("c");
    QTest::addColumn<NetTextStep>("step");
    QTest::newRow("+") << '+' << NetTextStep::Faster;
    QTest::newRow("-") << '-' << NetTextStep::Slower;
    QTest::newRow("~") << '~' << NetTextStep::Nothing;
    QTest::newRow("letter") << 'A' << NetTextStep::Key;
    QTest::newRow("space") << ' ' << NetTextStep::Key;
    QTest::newRow("=") << '=' << NetTextStep::Key;
    QTest::newRow("ESC inside a text") << '\x1b' << NetTextStep::Key;
}

void TstNetRequest::textStep() {
    QFETCH(char, c);
    QFETCH(NetTextStep, step);
    QCOMPARE(netTextStep(c), step);
}

void TstNetRequest::speedStep_data() {
    QTest::addColumn<int>("wpm");
    QTest::addColumn<NetTextStep>("step");
    QTest::addColumn<int>("after");
    QTest::newRow("20 faster") << 20 << NetTextStep::Faster << 22;
    QTest::newRow("20 slower") << 20 << NetTextStep::Slower << 18;
    QTest::newRow("69 faster clamped") << 69 << NetTextStep::Faster << 70;
    QTest::newRow("70 faster stays") << 70 << NetTextStep::Faster << 70;
    QTest::newRow("6 slower clamped") << 6 << NetTextStep::Slower << 5;
    QTest::newRow("5 slower stays") << 5 << NetTextStep::Slower << 5;
    QTest::newRow("a typed 500 comes into range") << 500 << NetTextStep::Slower << 70;
    QTest::newRow("largest typed value")
        << std::numeric_limits<int>::max() << NetTextStep::Faster << 70;
    QTest::newRow("lowest typed value")
        << std::numeric_limits<int>::min() << NetTextStep::Slower << 5;
    QTest::newRow("key leaves it") << 33 << NetTextStep::Key << 33;
    QTest::newRow("nothing leaves it") << 33 << NetTextStep::Nothing << 33;
}

void TstNetRequest::speedStep() {
    QFETCH(int, wpm);
    QFETCH(NetTextStep, step);
    QFETCH(int, after);
    QCOMPARE(steppedSpeed(wpm, step), after);
}

void TstNetRequest::bounded_data() {
    QTest::addColumn<QByteArray>("queue");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("appended");
    QTest::newRow("fits") << QByteArray("AB") << QByteArray("CD") << 8 << QByteArray("ABCD") << 2;
    QTest::newRow("fills exactly")
        << QByteArray("AB") << QByteArray("CDEF") << 6 << QByteArray("ABCDEF") << 4;
    QTest::newRow("cut") << QByteArray("AB") << QByteArray("CDEFGH") << 5 << QByteArray("ABCDE")
                         << 3;
    QTest::newRow("full takes nothing")
        << QByteArray("ABCDE") << QByteArray("F") << 5 << QByteArray("ABCDE") << 0;
    QTest::newRow("past the limit takes nothing")
        << QByteArray("ABCDEF") << QByteArray("G") << 5 << QByteArray("ABCDEF") << 0;
    QTest::newRow("empty text") << QByteArray("A") << QByteArray() << 5 << QByteArray("A") << 0;
}

void TstNetRequest::bounded() {
    QFETCH(QByteArray, queue);
    QFETCH(QByteArray, text);
    QFETCH(int, limit);
    QFETCH(QByteArray, after);
    QFETCH(int, appended);
    std::string q = bytes(queue);
    QCOMPARE(appendBounded(q, bytes(text), static_cast<std::size_t>(limit)),
             static_cast<std::size_t>(appended));
    QCOMPARE(QByteArray::fromStdString(q), after);
}

QTEST_APPLESS_MAIN(TstNetRequest)
#include "tst_net_request.moc"
