// Requests of programs that key through the network: what one datagram asks for, what one
// character of network text does and keys, and the bounds of the queue.

#include "keyer/element_table.h"
#include "keyer/host_characters.h"
#include "keyer/net_request.h"

#include <QtTest>

#include <limits>
#include <string>
#include <string_view>

using namespace keyer;

// QVariant carries the enum values from the addColumn tables to QFETCH, and this macro registers
// the type for that. It has to stand outside any namespace, hence the qualified names, and ahead
// of the first addColumn that uses the type.
Q_DECLARE_METATYPE(keyer::NetRequestKind)
Q_DECLARE_METATYPE(keyer::NetTextStep)

class TstNetRequest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: parse_data fills a table and parse then runs once for each of
    // its rows. Renaming one of a pair without the other breaks the link, and QFETCH finds no
    // data. operatorTableUnchanged has no table and runs once.
    void parse_data();
    void parse();
    void caret_data();
    void caret();
    void textStep_data();
    void textStep();
    void hostElements_data();
    void hostElements();
    void operatorTableUnchanged();
    void speedStep_data();
    void speedStep();
    void bounded_data();
    void bounded();
};

namespace {

// The length is passed explicitly so that NUL bytes inside a datagram survive. Built from the
// pointer alone, the string would end at the first NUL and the NUL rows would no longer test where
// the parser cuts.
std::string bytes(const QByteArray& a) {
    return std::string(a.constData(), static_cast<std::size_t>(a.size()));
}

// A request: ESC followed by `rest`.
QByteArray esc(const char* rest) {
    // `rest` is a C string, so a request with a NUL inside has to be written with raw() instead.
    // Keeping ESC in a literal of its own also matters: in "\x1bc6" the hex escape would swallow
    // the c and the 6.
    return QByteArray("\x1b") + rest;
}

// All the bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray raw(const char (&literal)[N]) {
    // N counts the terminator the compiler adds, so N - 1 leaves the bytes as written. "A\0B" has
    // N = 4 and gives 3 bytes; "^\0" has N = 3 and gives the caret and one NUL.
    return QByteArray(literal, N - 1);
}

} // namespace

// Each row streams its cells in the order of the columns. `value` holds wpm, seconds, Hz, percent,
// milliseconds or an on/off flag depending on `kind`, and is 0 where the request has no number;
// `text` is filled for Text and Reply.
void TstNetRequest::parse_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<NetRequestKind>("kind");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");
    using K = NetRequestKind;

    // Text
    QTest::newRow("text upper-cased")
        << QByteArray("cq test de qz5xuv") << K::Text << QByteArray("CQ TEST DE QZ5XUV") << 0;
    // The speed signs + and - stay in the text here, because they are acted on later, one
    // character at a time, by netTextStep. Byte 0xE9 must not become 0xC9, which a
    // locale-dependent upper-casing could do.
    QTest::newRow("text: only a to z change")
        << QByteArray("5nn +tu- ~=?\xe9") << K::Text << QByteArray("5NN +TU- ~=?\xe9") << 0;
    QTest::newRow("text: trailing CR LF dropped")
        << QByteArray("TEST\r\n") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("text: trailing LF dropped")
        << QByteArray("TEST\n") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("text: trailing CR dropped")
        << QByteArray("TEST\r") << K::Text << QByteArray("TEST") << 0;
    // The reversed pair goes too, so the trimming removes trailing CR and LF bytes in either order
    // and does not look for the exact pair CR LF.
    QTest::newRow("text: LF CR dropped")
        << QByteArray("TEST\n\r") << K::Text << QByteArray("TEST") << 0;
    // An inner line break passes the parser and is dealt with later: netTextStep answers Skipped
    // for CR and for LF, so A and B are keyed with nothing between them.
    QTest::newRow("text: inner line break kept")
        << QByteArray("A\r\nB") << K::Text << QByteArray("A\r\nB") << 0;
    QTest::newRow("text: spaces kept") << QByteArray(" TU ") << K::Text << QByteArray(" TU ") << 0;
    // A datagram ends at its first NUL byte, as the daemon reads it: xlog sends 80 bytes, its
    // text, a NUL and whatever its buffer held after it.
    QTest::newRow("text ends at NUL") << raw("A\0B") << K::Text << QByteArray("A") << 0;
    QTest::newRow("text ends at NUL: xlog's datagram")
        << raw("TU 73\0\0\0p\x8a\xff\x0f\xbbU\0\0") << K::Text << QByteArray("TU 73") << 0;
    // The cut at the NUL must come before the trimming. Trimmed first, this datagram ends in JUNK
    // and loses nothing, and the cut would then leave "TEST\r\n" with its line break still on.
    QTest::newRow("text ends at NUL: line break before it dropped")
        << raw("TEST\r\n\0\r\nJUNK") << K::Text << QByteArray("TEST") << 0;
    QTest::newRow("NUL first ignored") << raw("\0TU 73") << K::Ignored << QByteArray() << 0;
    QTest::newRow("empty datagram ignored") << QByteArray() << K::Ignored << QByteArray() << 0;
    // Emptiness is judged after the trimming: two bytes arrive, none is left, and the result is
    // Ignored rather than a Text with nothing in it.
    QTest::newRow("line break alone ignored")
        << QByteArray("\r\n") << K::Ignored << QByteArray() << 0;

    // ESC 2: speed
    QTest::newRow("speed 25") << esc("225") << K::Speed << QByteArray() << 25;
    // The first digit is the command and the rest the value, so "25" is speed 5 and not 25. Both
    // ends of 5..70 are accepted. A speed outside is dropped whole, whereas the + and - steps are
    // clamped to the same range (see speedStep_data).
    QTest::newRow("speed 5, lowest") << esc("25") << K::Speed << QByteArray() << 5;
    QTest::newRow("speed 70, highest") << esc("270") << K::Speed << QByteArray() << 70;
    QTest::newRow("speed with CR LF") << esc("230\r\n") << K::Speed << QByteArray() << 30;
    QTest::newRow("speed 4 ignored") << esc("24") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed 71 ignored") << esc("271") << K::Ignored << QByteArray() << 0;
    // The digits exceed what an int can hold. The conversion has to notice this, as a wrapped
    // result could happen to fall inside 5..70 and be taken for a speed.
    QTest::newRow("speed huge ignored")
        << esc("299999999999999999999") << K::Ignored << QByteArray() << 0;
    // An octal escape takes at most three digits, so "\033230" is ESC, the command 2 and the value
    // 30. That is why the raw() rows write ESC in octal.
    QTest::newRow("speed ends at NUL") << raw("\033230\0\0ab") << K::Speed << QByteArray() << 30;
    // Cut at the NUL, this is the command with no value, and the 30 behind the NUL must not be
    // picked up.
    QTest::newRow("speed ends at NUL, nothing before it ignored")
        << raw("\0332\0X30") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed negative ignored") << esc("2-20") << K::Ignored << QByteArray() << 0;
    QTest::newRow("speed not a number ignored") << esc("2fast") << K::Ignored << QByteArray() << 0;
    // The whole rest has to be a number. A conversion that stops at the first odd character would
    // read 20 here and change the speed.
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
    // Zero seconds is a valid tune, while "c" with no number is Ignored; both carry value 0, so
    // `kind` is what tells them apart.
    QTest::newRow("tune 0 s") << esc("c0") << K::Tune << QByteArray() << 0;
    QTest::newRow("tune negative refused") << esc("c-3") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tune not a number ignored") << esc("cx") << K::Ignored << QByteArray() << 0;
    QTest::newRow("tune without a value ignored") << esc("c") << K::Ignored << QByteArray() << 0;

    // ESC h: answer after the next text
    QTest::newRow("reply with text") << esc("hcat") << K::Reply << QByteArray("cat") << 0;
    // An empty reply is still a request, unlike an empty text, which is Ignored.
    QTest::newRow("reply without text") << esc("h") << K::Reply << QByteArray() << 0;
    // Upper-casing belongs to texts that are keyed. A reply goes back to the program that asked,
    // so its case stays, though the trailing line end is trimmed as it is for a text.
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
    // Overflow has to end at the upper bound here, while the same run of digits makes a speed, a
    // tune or a pitch Ignored. A shared number reader must therefore keep "too large" apart from
    // "not a number". The clipping works at the top end alone: -5 is ignored, not raised to 0.
    QTest::newRow("PTT lead huge clipped to 50")
        << esc("d99999999999999999999") << K::PttLead << QByteArray() << 50;
    QTest::newRow("PTT lead 0 ms") << esc("d0") << K::PttLead << QByteArray() << 0;
    QTest::newRow("PTT lead negative ignored") << esc("d-5") << K::Ignored << QByteArray() << 0;
    QTest::newRow("PTT lead not a number ignored") << esc("dx") << K::Ignored << QByteArray() << 0;

    // Sidetone pitch and volume, in the daemon's ranges (0..4000 Hz, 0..100 %); out of range or
    // not a number: ignored, the sidetone stays as it is.
    QTest::newRow("pitch 600") << esc("3600") << K::Pitch << QByteArray() << 600;
    // This is the command 3 with value 0, not the number 30. Zero is a valid pitch and must not be
    // mistaken for a missing value.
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
    // Volume is not clipped as the PTT lead is: 101 is dropped and does not become 100.
    QTest::newRow("volume 101 ignored") << esc("g101") << K::Ignored << QByteArray() << 0;
    QTest::newRow("volume negative ignored") << esc("g-1") << K::Ignored << QByteArray() << 0;
    QTest::newRow("volume not a number ignored") << esc("gx") << K::Ignored << QByteArray() << 0;

    // Everything else: accepted and ignored.
    QTest::newRow("exit ignored") << esc("5") << K::Ignored << QByteArray() << 0;
    QTest::newRow("device ignored") << esc("8ttyS1") << K::Ignored << QByteArray() << 0;
    // `value` must stay 0 even though digits follow the command, so that nothing of an ignored
    // request leaks into the result.
    QTest::newRow("port ignored") << esc("91234") << K::Ignored << QByteArray() << 0;
    QTest::newRow("sound system ignored") << esc("fp") << K::Ignored << QByteArray() << 0;
    // Weight as the daemon takes it, -50..50; out of range or malformed is ignored.
    QTest::newRow("weight 10") << esc("710") << K::Weight << QByteArray() << 10;
    // Weight is the one command in this table with an accepted negative value, so the minus sign
    // is part of the number here: command 7, value -50.
    QTest::newRow("weight -50") << esc("7-50") << K::Weight << QByteArray() << -50;
    QTest::newRow("weight 50") << esc("750") << K::Weight << QByteArray() << 50;
    QTest::newRow("weight 51 ignored") << esc("751") << K::Ignored << QByteArray() << 0;
    QTest::newRow("weight -51 ignored") << esc("7-51") << K::Ignored << QByteArray() << 0;
    QTest::newRow("weight not a number ignored") << esc("7x") << K::Ignored << QByteArray() << 0;
    QTest::newRow("band ignored") << esc("e1001") << K::Ignored << QByteArray() << 0;
    // A lone ESC has no command byte behind it, so the parser must check the length before it
    // looks for one. It must not fall through to Text either.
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
    QTest::newRow("tlf start: weight 10") << raw("\033710") << K::Weight << QByteArray() << 10;
    QTest::newRow("tlf start: PTT delay 15 ms")
        << raw("\033d15") << K::PttLead << QByteArray() << 15;
    QTest::newRow("tlf message ends in LF") << raw("CQ CQ DX DE QZ5XUV QZ5XUV K\n") << K::Text
                                            << QByteArray("CQ CQ DX DE QZ5XUV QZ5XUV K") << 0;
    QTest::newRow("tlf PgUp: speed 26") << raw("\033226") << K::Speed << QByteArray() << 26;
    QTest::newRow("tlf Alt-T: tune 6 s") << raw("\033c6") << K::Tune << QByteArray() << 6;
    QTest::newRow("tlf Escape: abort") << raw("\0334") << K::Abort << QByteArray() << 0;
}

// The three fields are compared in each row, so an Ignored row also proves that no text and no
// number were left behind. The conversions keep the full length, so a stray NUL in the result
// would show as a difference.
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

// A text ending in a caret, in the cases of the daemon's own caret tests: keyed in capitals up to
// its first caret, answered with what stood before it, byte for byte.
void TstNetRequest::caret_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<NetRequestKind>("kind");
    QTest::addColumn<QByteArray>("text"); // what is queued to be keyed
    QTest::addColumn<QByteArray>("echo"); // what is answered (before its CR LF)
    using K = NetRequestKind;
    QTest::newRow("mixed characters")
        << QByteArray("22 crows, 1 stork?^") << K::Text << QByteArray("22 CROWS, 1 STORK?")
        << QByteArray("22 crows, 1 stork?");
    // The cut is at the first caret, index 3: "Fun" is answered, "FUN" is keyed, and "Joy^"
    // appears in neither. A search from the end would give "Fun^Joy" instead.
    QTest::newRow("a second text after the caret is dropped")
        << QByteArray("Fun^Joy^") << K::Text << QByteArray("FUN") << QByteArray("Fun");
    QTest::newRow("two carets") << QByteArray("Monday^^") << K::Text << QByteArray("MONDAY")
                                << QByteArray("Monday");
    QTest::newRow("two words") << QByteArray("Hello world!^") << K::Text
                               << QByteArray("HELLO WORLD!") << QByteArray("Hello world!");
    QTest::newRow("single character")
        << QByteArray("f^") << K::Text << QByteArray("F") << QByteArray("f");
    QTest::newRow("single word") << QByteArray("Paris^") << K::Text << QByteArray("PARIS")
                                 << QByteArray("Paris");
    // Seven bytes arrive; the cut at the NUL leaves "Paris^", and the caret is then found as
    // usual.
    QTest::newRow("single word, NUL after the caret")
        << raw("Paris^\0") << K::Text << QByteArray("PARIS") << QByteArray("Paris");
    QTest::newRow("leading space kept")
        << QByteArray(" London^") << K::Text << QByteArray(" LONDON") << QByteArray(" London");
    QTest::newRow("trailing space kept")
        << QByteArray("when, now = right: ^") << K::Text << QByteArray("WHEN, NOW = RIGHT: ")
        << QByteArray("when, now = right: ");
    // The literal is split because e is a hex digit: written in one piece, "\xffer" would read as
    // the escape \xffe and not as byte 255 followed by "er". The byte stays in the queued text as
    // well, where netTextStep later skips it.
    QTest::newRow("byte 255 answered as sent") << QByteArray("passen\xff"
                                                             "er^")
                                               << K::Text
                                               << QByteArray("PASSEN\xff"
                                                             "ER")
                                               << QByteArray("passen\xff"
                                                             "er");
    // The line end stands behind the first caret and so goes with everything else after it,
    // reaching neither the text nor the answer.
    QTest::newRow("line end after the caret dropped")
        << QByteArray("ee^\r\n") << K::Text << QByteArray("EE") << QByteArray("ee");
    // Nothing to key: nothing is keyed and nothing answered.
    QTest::newRow("caret alone ignored")
        << QByteArray("^") << K::Ignored << QByteArray() << QByteArray();
    QTest::newRow("caret alone, NUL after it ignored")
        << raw("^\0") << K::Ignored << QByteArray() << QByteArray();
    // The datagram ends at its NUL first: a caret after it is no caret.
    QTest::newRow("caret after the NUL")
        << raw("ab\0c^") << K::Text << QByteArray("AB") << QByteArray();
    // An empty `echo` is how the result says that no answer is wanted.
    QTest::newRow("text without a caret: no answer")
        << QByteArray("paris abc") << K::Text << QByteArray("PARIS ABC") << QByteArray();
    // A caret belongs to texts only: ESC h answers with its rest, caret and all.
    QTest::newRow("ESC h keeps its caret")
        << esc("hx^") << K::Reply << QByteArray("x^") << QByteArray();
}

// The parser is the same as in parse(); what this adds is the check of `echo`, which parse() does
// not look at.
void TstNetRequest::caret() {
    QFETCH(QByteArray, datagram);
    QFETCH(NetRequestKind, kind);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, echo);
    const NetRequest r = parseNetRequest(bytes(datagram));
    QCOMPARE(r.kind, kind);
    QCOMPARE(QByteArray::fromStdString(r.text), text);
    QCOMPARE(QByteArray::fromStdString(r.echo), echo);
}

// Each character gets exactly one step. The letter row uses a capital because the parser has
// already upper-cased the text by the time its characters are stepped through.
void TstNetRequest::textStep_data() {
    QTest::addColumn<char>("c");
    QTest::addColumn<NetTextStep>("step");
    QTest::newRow("+") << '+' << NetTextStep::Faster;
    QTest::newRow("-") << '-' << NetTextStep::Slower;
    // Nothing and Skipped are separate answers, though steppedSpeed leaves the speed alone for
    // both.
    QTest::newRow("~") << '~' << NetTextStep::Nothing;
    QTest::newRow("letter") << 'A' << NetTextStep::Key;
    QTest::newRow("space") << ' ' << NetTextStep::Key;
    QTest::newRow("=") << '=' << NetTextStep::Key;
    QTest::newRow("* (AR)") << '*' << NetTextStep::Key;
    QTest::newRow("< (SK)") << '<' << NetTextStep::Key;
    // Keyed as nothing, as the daemon skips them, rather than as word spaces.
    QTest::newRow("ESC inside a text") << '\x1b' << NetTextStep::Skipped;
    // The parser ends a datagram at its NUL, so no parsed text holds one; the answer for it is
    // fixed here all the same.
    QTest::newRow("NUL") << '\0' << NetTextStep::Skipped;
    QTest::newRow("tab") << '\t' << NetTextStep::Skipped;
    QTest::newRow("CR") << '\r' << NetTextStep::Skipped;
    QTest::newRow("LF") << '\n' << NetTextStep::Skipped;
    QTest::newRow("DEL") << '\x7f' << NetTextStep::Skipped;
    // Where char is signed, this byte and the ones up to 255 are negative. They must be converted
    // to unsigned char before they index or are compared with a code.
    QTest::newRow("byte 128") << '\x80' << NetTextStep::Skipped;
    QTest::newRow("Latin-1 capital E acute") << '\xc9' << NetTextStep::Skipped;
    QTest::newRow("byte 255") << '\xff' << NetTextStep::Skipped;
    QTest::newRow("#") << '#' << NetTextStep::Skipped;
    QTest::newRow("%") << '%' << NetTextStep::Skipped;
    QTest::newRow("[") << '[' << NetTextStep::Skipped;
    QTest::newRow("backslash") << '\\' << NetTextStep::Skipped;
    QTest::newRow("|") << '|' << NetTextStep::Skipped;
}

// What a host's text keys: the element table's rows as they are, and the daemon's signs and
// prosign forms in the table's form, written out here symbol by symbol.
void TstNetRequest::hostElements_data() {
    // A dot is written 10, a dash 1110, and a character ends with 00x; the x counts as a unit. So
    // the length is 2 per dot, 4 per dash and 3 more: for the quotation mark, .-..-. gives 4 * 2 +
    // 2 * 4 + 3 = 19.
    QTest::addColumn<char>("c");
    QTest::addColumn<QByteArray>("elements");
    QTest::addColumn<int>("units");
    QTest::newRow("\" .-..-.") << '"' << QByteArray("101110101011101000x") << 19;
    QTest::newRow("$ ...-..-") << '$' << QByteArray("10101011101010111000x") << 21;
    QTest::newRow("' .----.") << '\'' << QByteArray("1011101110111011101000x") << 23;
    QTest::newRow("( -.--. (KN)") << '(' << QByteArray("111010111011101000x") << 19;
    QTest::newRow(") -.--.-") << ')' << QByteArray("1110101110111010111000x") << 23;
    // A prosign is one character with no letter gap inside: AR takes 3 * 2 + 2 * 4 + 3 = 17 units,
    // where A and R sent apart would take 9 + 11 = 20.
    QTest::newRow("* .-.-. (AR)") << '*' << QByteArray("1011101011101000x") << 17;
    QTest::newRow(": ---...") << ':' << QByteArray("11101110111010101000x") << 21;
    QTest::newRow("; -.-.-.") << ';' << QByteArray("11101011101011101000x") << 21;
    QTest::newRow("= -...- (BT)") << '=' << QByteArray("1110101010111000x") << 17;
    QTest::newRow("@ .--.-.") << '@' << QByteArray("10111011101011101000x") << 21;
    QTest::newRow("_ ..--.-") << '_' << QByteArray("10101110111010111000x") << 21;
    QTest::newRow("< ...-.- (SK)") << '<' << QByteArray("101010111010111000x") << 19;
    QTest::newRow("> -...-.- (BK)") << '>' << QByteArray("1110101010111010111000x") << 23;
    QTest::newRow("! ...-. (SN)") << '!' << QByteArray("10101011101000x") << 15;
    QTest::newRow("& .-... (AS)") << '&' << QByteArray("10111010101000x") << 15;
    // The table's own rows are keyed as the operator's are.
    QTest::newRow("E") << 'E' << QByteArray("1000x") << 5;
    QTest::newRow("0") << '0' << QByteArray("1110111011101110111000x") << 23;
    QTest::newRow("?") << '?' << QByteArray("101011101110101000x") << 19;
    // The space follows no dot-and-dash rule: seven units up and the x, 8 in all.
    QTest::newRow("space") << ' ' << QByteArray("0000000x") << 8;
}

void TstNetRequest::hostElements() {
    QFETCH(char, c);
    QFETCH(QByteArray, elements);
    QFETCH(int, units);
    const auto code = static_cast<unsigned char>(c);
    // This check has to go with the pattern below: for a code that is not keyed, hostElementString
    // falls back to the space pattern, so the string alone cannot tell a real space from an
    // unknown byte.
    QVERIFY(keyedInHostText(code));
    QCOMPARE(QByteArray::fromStdString(std::string(hostElementString(code))), elements);
    QCOMPARE(static_cast<int>(hostElementString(code).size()), units);
}

// The operator's keyboard keeps the table alone: the daemon's characters give the space pattern
// there, and every code the table has a row for keys the same in both.
void TstNetRequest::operatorTableUnchanged() {
    // These are the 15 signs the first rows of hostElements_data define for a host's text. The
    // string_view leaves out the literal's closing NUL, which a loop over the bare literal would
    // visit too.
    for (char c : std::string_view("\"$'()*:;=@_<>!&"))
        QCOMPARE(elementString(static_cast<unsigned char>(c)), kSpacePattern);
    int rows = 0;
    // The counter is an int because an unsigned char wraps from 255 to 0 and the loop would not
    // end.
    for (int code = 0; code < 256; ++code) {
        const auto u = static_cast<unsigned char>(code);
        // The space pattern marks a code without a row of its own. The space itself is exempt,
        // since for it that pattern would be the right one, and so it is compared and counted.
        if (code != ' ' && elementString(u) == kSpacePattern)
            continue;
        ++rows;
        QVERIFY(keyedInHostText(u));
        QCOMPARE(hostElementString(u), elementString(u));
    }
    // Without this count the loop could pass by skipping every code. It changes whenever the
    // operator's table gains or loses a row.
    QCOMPARE(rows, 42);
    // A code that keys nothing in a host's text has no pattern of its own there either.
    QVERIFY(!keyedInHostText(0xff));
    // The fallback is a word space, not an empty string, so code that keys a host's text must drop
    // unknown bytes before it asks for their pattern.
    QCOMPARE(hostElementString(0xff), kSpacePattern);
}

void TstNetRequest::textStep() {
    QFETCH(char, c);
    QFETCH(NetTextStep, step);
    QCOMPARE(netTextStep(c), step);
}

// One step is 2 wpm and the result is held within 5..70: 69 + 2 = 71 becomes 70, and 6 - 2 = 4
// becomes 5.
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
    // The step comes first and the clamp after it: 500 - 2 = 498 becomes 70. Clamping first would
    // give 70 - 2 = 68.
    QTest::newRow("a typed 500 comes into range") << 500 << NetTextStep::Slower << 70;
    // Adding 2 to the largest int, or taking 2 from the smallest, overflows, which is undefined in
    // C++. The sum therefore has to be formed without int overflow, and still be clamped
    // afterwards as the row above needs.
    QTest::newRow("largest typed value")
        << std::numeric_limits<int>::max() << NetTextStep::Faster << 70;
    QTest::newRow("lowest typed value")
        << std::numeric_limits<int>::min() << NetTextStep::Slower << 5;
    QTest::newRow("key leaves it") << 33 << NetTextStep::Key << 33;
    QTest::newRow("nothing leaves it") << 33 << NetTextStep::Nothing << 33;
    QTest::newRow("a skipped byte leaves it") << 33 << NetTextStep::Skipped << 33;
}

void TstNetRequest::speedStep() {
    QFETCH(int, wpm);
    QFETCH(NetTextStep, step);
    QFETCH(int, after);
    QCOMPARE(steppedSpeed(wpm, step), after);
}

// `limit` bounds the whole queue, not the text being added, and `appended` is the number of
// characters that went in.
void TstNetRequest::bounded_data() {
    QTest::addColumn<QByteArray>("queue");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("appended");
    QTest::newRow("fits") << QByteArray("AB") << QByteArray("CD") << 8 << QByteArray("ABCD") << 2;
    QTest::newRow("fills exactly")
        << QByteArray("AB") << QByteArray("CDEF") << 6 << QByteArray("ABCDEF") << 4;
    // The queue holds 2 of 5, so 3 more fit: CDE goes in and FGH is dropped. A text that is too
    // long is cut, not refused as a whole.
    QTest::newRow("cut") << QByteArray("AB") << QByteArray("CDEFGH") << 5 << QByteArray("ABCDE")
                         << 3;
    QTest::newRow("full takes nothing")
        << QByteArray("ABCDE") << QByteArray("F") << 5 << QByteArray("ABCDE") << 0;
    // The sizes are unsigned, so the room left must not be computed as 5 - 6: that wraps to a huge
    // number and the text would go in. The queue is also not shortened to the limit.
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
    // appendBounded changes `q` in place and returns how much it took, so this call has to come
    // before the queue is compared below.
    QCOMPARE(appendBounded(q, bytes(text), static_cast<std::size_t>(limit)),
             static_cast<std::size_t>(appended));
    QCOMPARE(QByteArray::fromStdString(q), after);
}

// No application object is created, which is enough because the tests call plain functions and
// need no event loop. The moc include after it is required since the Q_OBJECT class is defined in
// a source file and not in a header.
QTEST_APPLESS_MAIN(TstNetRequest)
#include "tst_net_request.moc"
