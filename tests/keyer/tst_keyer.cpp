/*
 * Checks the Morse keying core without a real line or real delays: the on/off patterns, the walk
 * that switches a line unit by unit, the speed arithmetic, text conversions, clock differences and
 * calibration factors. A slot with a twin ending in _data runs once per row that the twin fills
 * in. A fake port and counting lambdas take the place of line and delay, so a walk leaves a log
 * that is compared as text. A test body builds its own port, model and counters, so rows share no
 * state.
 */
#include "keyer/character_keyer.h"
#include "keyer/clock_text.h"
#include "keyer/converge.h"
#include "keyer/conversions.h"
#include "keyer/element_table.h"
#include "keyer/speed_model.h"
#include "keyer/unit_wait.h"

#include <QtTest>

#include <string>

using namespace keyer;

namespace {

// Records key calls as "D0 D1 ...": the line, then 0 for key down and 1 for key up (the levels
// of the line cleared at key down).
struct FakePort : LineSwitch {
    std::string calls;
    void setKey(KeyLine line, bool down) override {
        // The blank goes between calls and not before the first, so call i has its level at index
        // 3 * i + 1: in "D0 D1 D1" the levels are at 1, 4 and 7. walk() indexes the expected log
        // by this layout.
        if (!calls.empty())
            calls += ' ';
        calls += line == KeyLine::DTR ? 'D' : line == KeyLine::RTS ? 'R' : '?';
        calls += down ? '0' : '1';
    }
};

// Hands back the text of the ConvertError that f throws. A normal return gives a text that no
// expected message equals, so a missing exception fails the comparison; an exception of another
// type passes through uncaught.
std::string thrownMessage(const std::function<void()>& f) {
    try {
        f();
    } catch (const ConvertError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

// QtTest pairs name() with name_data() by the slot names alone, so renaming a test means renaming
// its twin too, or the test runs without rows.
class TstKeyer : public QObject {
    Q_OBJECT
private slots:
    void elementTable_data();
    void elementTable();
    void everyCodeHasAWellFormedString();
    void parisLasts59Units();

    void walk_data();
    void walk();
    void lastKeyUp_data();
    void lastKeyUp();
    void waitReadsInnerCountEveryPass_data();
    void waitReadsInnerCountEveryPass();

    void speedModel_data();
    void speedModel();
    void initSkipsNonPositiveValues();

    void strToInt_data();
    void strToInt();
    void floatTexts();

    void timeDiff_data();
    void timeDiff();
    void clockFailures_data();
    void clockFailures();
    void clockStampDropsMarker();

    void converge_data();
    void converge();
    void convergeDividesByZero();
};

// A '1' is a unit with the key down, a '0' a unit with the key up. "A" is one unit down, one up,
// three down and three up, then the end mark 'x', which takes a unit of its own: 9 in total.
void TstKeyer::elementTable_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("elements");
    const struct {
        const char* name;
        int code;
        const char* elements;
    } rows[] = {
        {"space", 32, "0000000x"},
        {",", 44, "1110111010101110111000x"},
        {"- (double hyphen)", 45, "1110101010111000x"},
        {".", 46, "10111010111010111000x"},
        {"/", 47, "1110101011101000x"},
        {"0", 48, "1110111011101110111000x"},
        {"1", 49, "10111011101110111000x"},
        {"2", 50, "101011101110111000x"},
        {"3", 51, "1010101110111000x"},
        {"4", 52, "10101010111000x"},
        {"5", 53, "101010101000x"},
        {"6", 54, "11101010101000x"},
        {"7", 55, "1110111010101000x"},
        {"8", 56, "111011101110101000x"},
        {"9", 57, "11101110111011101000x"},
        {"?", 63, "101011101110101000x"},
        {"A", 65, "10111000x"},
        {"B", 66, "111010101000x"},
        {"C", 67, "11101011101000x"},
        {"D", 68, "1110101000x"},
        {"E", 69, "1000x"},
        {"F", 70, "101011101000x"},
        {"G", 71, "111011101000x"},
        {"H", 72, "1010101000x"},
        {"I", 73, "101000x"},
        {"J", 74, "1011101110111000x"},
        {"K", 75, "111010111000x"},
        {"L", 76, "101110101000x"},
        {"M", 77, "1110111000x"},
        {"N", 78, "11101000x"},
        {"O", 79, "11101110111000x"},
        {"P", 80, "10111011101000x"},
        {"Q", 81, "1110111010111000x"},
        {"R", 82, "1011101000x"},
        {"S", 83, "10101000x"},
        {"T", 84, "111000x"},
        {"U", 85, "1010111000x"},
        {"V", 86, "101010111000x"},
        {"W", 87, "101110111000x"},
        {"X", 88, "11101010111000x"},
        {"Y", 89, "1110101110111000x"},
        {"Z", 90, "11101110101000x"},
        // Codes without a row of their own give the space pattern.
        {"code 0 (empty box)", 0, "0000000x"},
        {"!", 33, "0000000x"},
        {"(", 40, "0000000x"},
        {")", 41, "0000000x"},
        {"+", 43, "0000000x"},
        {":", 58, "0000000x"},
        {";", 59, "0000000x"},
        {"=", 61, "0000000x"},
        {">", 62, "0000000x"},
        {"@", 64, "0000000x"},
        {"[", 91, "0000000x"},
        {"lower-case e", 101, "0000000x"},
        {"code 201", 201, "0000000x"},
        {"code 255", 255, "0000000x"},
    };
    for (const auto& r : rows)
        QTest::newRow(r.name) << r.code << QString::fromLatin1(r.elements);
}

void TstKeyer::elementTable() {
    QFETCH(int, code);
    QFETCH(QString, elements);
    QCOMPARE(QString::fromLatin1(
                 elementString(static_cast<unsigned char>(code)).data(),
                 static_cast<int>(elementString(static_cast<unsigned char>(code)).size())),
             elements);
}

// Sweeps the 256 byte values, so codes missing from the table above are covered too. The walk
// stops at 'x', hence the demand for exactly one, at the end, with only '0' and '1' before it.
void TstKeyer::everyCodeHasAWellFormedString() {
    int rows = 0;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int code = 0; code < 256; ++code) {
        const std::string_view e = elementString(static_cast<unsigned char>(code));
        QVERIFY2(!e.empty() && e.back() == 'x', qPrintable(QString::number(code)));
        QCOMPARE(e.find('x'), e.size() - 1);
        QCOMPARE(e.find_first_not_of("01x"), std::string_view::npos);
        // Counts the patterns that differ from the space: ',' to '/' are 4, the digits 10, '?' 1
        // and the letters 26, which makes 41. A character added to the table changes this number.
        if (e != kSpacePattern)
            ++rows;
    }
    QCOMPARE(rows, 41); // 42 rows, the space being the space pattern itself
}

// The size includes the end mark, since the walk waits a unit for it too: P 15, A 9, R 11, I 7, S
// 9 and the space 8 make 59. A gap of another length shows up here.
void TstKeyer::parisLasts59Units() {
    std::size_t units = 0;
    for (char c : std::string("PARIS "))
        units += elementString(static_cast<unsigned char>(c)).size();
    QCOMPARE(units, std::size_t(59));
}

// There is one call per symbol, the end mark included, so "1000x" gives one D0 and four D1. The
// waits go on when nothing is keyed: LP1 leaves the log empty but still takes 7 units. The line
// text is case-sensitive, so "dtr" selects no line.
void TstKeyer::walk_data() {
    QTest::addColumn<QString>("elements");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<int>("units");
    QTest::newRow("E on DTR") << "1000x"
                              << "DTR"
                              << "D0 D1 D1 D1 D1" << 5;
    QTest::newRow("E on RTS") << "1000x"
                              << "RTS"
                              << "R0 R1 R1 R1 R1" << 5;
    QTest::newRow("T: dash clears three times") << "111000x"
                                                << "DTR"
                                                << "D0 D0 D0 D1 D1 D1 D1" << 7;
    QTest::newRow("space sets eight times") << "0000000x"
                                            << "DTR"
                                            << "D1 D1 D1 D1 D1 D1 D1 D1" << 8;
    QTest::newRow("LP1 keys nothing, full time") << "111000x"
                                                 << "LP1"
                                                 << "" << 7;
    QTest::newRow("empty line text") << "1000x"
                                     << ""
                                     << "" << 5;
    QTest::newRow("dtr in small letters") << "1000x"
                                          << "dtr"
                                          << "" << 5;
    QTest::newRow("stops after the end mark") << "10x111"
                                              << "DTR"
                                              << "D0 D1 D1" << 3;
}

void TstKeyer::walk() {
    QFETCH(QString, elements);
    QFETCH(QString, line);
    QFETCH(QString, calls);
    QFETCH(int, units);
    FakePort port;
    int waited = 0;
    // Each symbol switches the line first and then waits its unit: a wait is marked "w" in the
    // log, so the order of line calls and waits is checked too.
    std::string order;
    keyElements(elements.toStdString(), keyLineFromText(line.toStdString()), port, [&] {
        ++waited;
        // The last character of the log is the level just set. If the wait came before the switch,
        // the first entry would be 'w' from an empty log instead of that level.
        order += port.calls.empty() ? 'w' : port.calls.back();
        order += 'w';
    });
    QCOMPARE(QString::fromStdString(port.calls), calls);
    QCOMPARE(waited, units);
    std::string expectedOrder;
    const std::string c = calls.toStdString();
    // Builds level and 'w' in turn: "1000x" on DTR gives 0w1w1w1w1w, an unkeyed line gives two w
    // per unit. at() throws when a row lists fewer calls than units, instead of reading past the
    // end.
    for (int i = 0; i < units; ++i) {
        // The level just set before unit i, or 'w' when the line is not switched.
        expectedOrder += c.empty() ? 'w' : c.at(static_cast<std::size_t>(i) * 3 + 1);
        expectedOrder += 'w';
    }
    QCOMPARE(QString::fromStdString(order), QString::fromStdString(expectedOrder));
}

// R, 1011101000x, has its last '1' at index 6, so the key-up is told at index 7, after eight calls
// and seven waits. Without a '1', as in the space, the first symbol already counts: one call and
// no wait.
void TstKeyer::lastKeyUp_data() {
    QTest::addColumn<QString>("elements");
    QTest::addColumn<QString>("callsBefore"); // the line calls made when it is told
    QTest::addColumn<int>("unitsBefore");     // the units waited by then
    QTest::newRow("E") << "1000x"
                       << "R0 R1" << 1;
    QTest::newRow("T") << "111000x"
                       << "R0 R0 R0 R1" << 3;
    QTest::newRow("R") << "1011101000x"
                       << "R0 R1 R0 R0 R0 R1 R0 R1" << 7;
    QTest::newRow("space: up from the start") << "0000000x"
                                              << "R1" << 0;
    QTest::newRow("nothing after the end mark counts") << "10x111"
                                                       << "R0 R1" << 1;
}

// The key-up after the last key down is told once, after its line call and before its unit.
void TstKeyer::lastKeyUp() {
    QFETCH(QString, elements);
    QFETCH(QString, callsBefore);
    QFETCH(int, unitsBefore);
    FakePort port;
    int waited = 0;
    int told = 0;
    std::string callsWhenTold;
    int waitedWhenTold = -1;
    keyElements(
        elements.toStdString(), KeyLine::RTS, port, [&] { ++waited; },
        [&] {
            ++told;
            callsWhenTold = port.calls;
            waitedWhenTold = waited;
        });
    QCOMPARE(told, 1);
    QCOMPARE(QString::fromStdString(callsWhenTold), callsBefore);
    QCOMPARE(waitedWhenTold, unitsBefore);
}

void TstKeyer::waitReadsInnerCountEveryPass_data() {
    QTest::addColumn<int>("unitCount");
    QTest::addColumn<int>("reads");
    QTest::newRow("20 passes") << 20 << 20;
    QTest::newRow("no wait at 0") << 0 << 0;
    QTest::newRow("no wait below 0") << -4 << 0;
}

void TstKeyer::waitReadsInnerCountEveryPass() {
    QFETCH(int, unitCount);
    QFETCH(int, reads);
    // The passes alternate between 100 and -5, starting with 100. A count read once and kept for
    // the whole wait would leave n at 1 instead of 20; reading it on every pass lets a new value
    // take effect in the middle of a unit.
    int n = 0;
    // Inner counts of 0 or less do no counting and must not hang.
    waitUnit(unitCount, [&] { return (n++ % 2 == 0) ? 100 : -5; });
    QCOMPARE(n, reads);
}

// The quotient factor / wpm is cut, not rounded: 400 / 67 is 5.97 and gives 5, as do 68, 69 and
// 70, so these speeds share one unit count. A factor below the speed gives 0, which waitUnit()
// takes as no wait.
void TstKeyer::speedModel_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("wpm");
    QTest::addColumn<int>("unitCount");
    QTest::newRow("400 / 20") << 400 << 20 << 20;
    QTest::newRow("400 / 21") << 400 << 21 << 19;
    QTest::newRow("400 / 5") << 400 << 5 << 80;
    QTest::newRow("400 / 67") << 400 << 67 << 5;
    QTest::newRow("400 / 68") << 400 << 68 << 5;
    QTest::newRow("400 / 69") << 400 << 69 << 5;
    QTest::newRow("400 / 70") << 400 << 70 << 5;
    QTest::newRow("20 / 21: no wait") << 20 << 21 << 0;
    QTest::newRow("20 / 70: no wait") << 20 << 70 << 0;
    QTest::newRow("1100 / 5") << 1100 << 5 << 220;
}

void TstKeyer::speedModel() {
    QFETCH(int, factor);
    QFETCH(int, wpm);
    QFETCH(int, unitCount);
    SpeedModel m;
    m.init_CW(factor, wpm);
    QCOMPARE(m.Timing_Adjust, factor);
    QCOMPARE(m.Unit_Count, unitCount);
}

// The arguments are taken separately, and the stored factor serves when the new one is not
// positive: 400 / 10 = 40. A speed of -3 starts no division, so the 40 stays although the factor
// is now 800.
void TstKeyer::initSkipsNonPositiveValues() {
    SpeedModel m;
    m.init_CW(400, 20);
    m.init_CW(0, 10); // factor kept, speed applied with it
    QCOMPARE(m.Timing_Adjust, 400);
    QCOMPARE(m.Unit_Count, 40);
    m.init_CW(800, -3); // factor applied, unit count kept
    QCOMPARE(m.Timing_Adjust, 800);
    QCOMPARE(m.Unit_Count, 40);
}

void TstKeyer::strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "20" << true << 20;
    QTest::newRow("leading zero") << "05" << true << 5;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("minus") << "-3" << true << -3;
    QTest::newRow("leading blanks") << "  9" << true << 9;
    QTest::newRow("int32 max") << "2147483647" << true << 2147483647;
    QTest::newRow("int32 min") << "-2147483648" << true << int(-2147483647 - 1);
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("lone sign") << "-" << false << 0;
    QTest::newRow("beyond int32") << "2147483648" << false << 0;
    QTest::newRow("decimal separator") << "1.5" << false << 0;
    QTest::newRow("trailing blank") << "9 " << false << 0;
    QTest::newRow("letters") << "ABC" << false << 0;
}

void TstKeyer::strToInt() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // Starts at a number that no row expects, so a call that reports success without storing a
    // value is noticed.
    std::int32_t v = 12345;
    QCOMPARE(tryStrToInt(text.toStdString(), v), valid);
    if (valid) {
        QCOMPARE(v, value);
        // The qualifier is needed: inside the class the plain name finds this test slot, which
        // hides the namespace function.
        QCOMPARE(keyer::strToInt(text.toStdString()), value);
    } else {
        QCOMPARE(thrownMessage([&] { keyer::strToInt(text.toStdString()); }),
                 "''" + text.toStdString() + "'' is not a valid integer value");
    }
}

void TstKeyer::floatTexts() {
    QCOMPARE(strToFloat("20"), 20.0);
    QCOMPARE(strToFloat("-2.5"), -2.5);
    QCOMPARE(thrownMessage([] { strToFloat("2O"); }),
             std::string("''2O'' is not a valid floating point value"));
    QCOMPARE(floatToStr(1925), std::string("1925"));
    // 60 / 14 * 5 is 21.428571428571..., and the text stops after 15 significant digits, 2 before
    // the point and 13 behind it.
    QCOMPARE(floatToStr(60.0 / 14 * 5), std::string("21.4285714285714"));
    QCOMPARE(floatToStr(0.5), std::string("0.5"));
    // Cuts toward zero, so -0.5 gives 0 where rounding down would give -1. 1e12 stops at the
    // largest int; a plain cast of it would be undefined.
    QCOMPARE(truncToInt(21.99), 21);
    QCOMPARE(truncToInt(-0.5), 0);
    QCOMPARE(truncToInt(1e12), 2147483647);
}

// Stamps carry no date. 23:59:58 is second 86398 and 0:00:03 second 3, so a day of 86400 has to be
// added to get 5. From 12:59:58 to 1:00:03 the distance is 46798 - 3603 = 43195, which the
// calibration reads as 43200 - 43195 = 5.
void TstKeyer::timeDiff_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("testRunLength"); // what the calibration takes as the run's length
    QTest::newRow("same second") << "14:05:09"
                                 << "14:05:09" << 0 << 0;
    QTest::newRow("14 s") << "14:05:09"
                          << "14:05:23" << 14 << 14;
    QTest::newRow("7 s across a minute") << "14:05:58"
                                         << "14:06:05" << 7 << 7;
    QTest::newRow("midnight, one-digit hour") << "23:59:58"
                                              << "0:00:03" << 5 << 5;
    QTest::newRow("midnight, two-digit hour") << "23:59:58"
                                              << "00:00:03" << 5 << 5;
    QTest::newRow("both in hour 0") << "0:00:01"
                                    << "0:00:09" << 8 << 8;
    QTest::newRow("9 to 10") << "9:59:58"
                             << "10:00:03" << 5 << 5;
    QTest::newRow("two-digit 09") << "09:05:07"
                                  << "09:05:10" << 3 << 3;
    QTest::newRow("12-hour clock, 12 PM to 1 PM") << "12:59:58"
                                                  << "1:00:03" << 43195 << 5;
    QTest::newRow("exactly 6 hours") << "8:00:00"
                                     << "14:00:00" << 21600 << 21600;
    // One second past 6 hours the calibration value turns round: 43200 - 21601 = 21599. A run has
    // to stay within 6 hours to be measured by its real length.
    QTest::newRow("longer than 6 hours reads as a 12-hour wrap") << "8:00:00"
                                                                 << "14:00:01" << 21601 << 21599;
    QTest::newRow("clock set back") << "14:05:20"
                                    << "14:05:09" << 11 << 11;
}

void TstKeyer::timeDiff() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, seconds);
    QFETCH(int, testRunLength);
    QCOMPARE(Time_Diff_Seconds(start.toStdString(), end.toStdString()), seconds);
    QCOMPARE(keyer::testRunSeconds(start.toStdString(), end.toStdString()), testRunLength);
}

// A field that cannot be found for want of a ':' counts as an empty text, so the message has four
// apostrophes in a row and does not show the stamp. "x5" is found between its colons and is
// quoted.
void TstKeyer::clockFailures_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("message");
    QTest::newRow("no ':' at all") << "14.05.09"
                                   << "14.05.23"
                                   << "'''' is not a valid integer value";
    QTest::newRow("one ':' only") << "14:05"
                                  << "14:06"
                                  << "'''' is not a valid integer value";
    QTest::newRow("field not a number") << "14:x5:09"
                                        << "14:05:23"
                                        << "''x5'' is not a valid integer value";
    QTest::newRow("bad end stamp") << "14:05:09"
                                   << "14h05m23"
                                   << "'''' is not a valid integer value";
}

void TstKeyer::clockFailures() {
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, message);
    QCOMPARE(QString::fromStdString(
                 thrownMessage([&] { Time_Diff_Seconds(start.toStdString(), end.toStdString()); })),
             message);
}

// In "2:05:09 PM" the eighth character is the blank, which the result lacks as well. The last
// stamp takes 6 * 2 + 2 = 14 bytes; a cut after 8 bytes would split its fourth digit.
void TstKeyer::clockStampDropsMarker() {
    QCOMPARE(clockStamp("2:05:09 PM"), std::string("2:05:09"));
    QCOMPARE(clockStamp("12:05:09 PM"), std::string("12:05:09"));
    QCOMPARE(clockStamp("14:05:09"), std::string("14:05:09"));
    QCOMPARE(clockStamp(""), std::string());
    // Eight characters, not eight bytes: Arabic-Indic digits take two bytes each.
    QCOMPARE(clockStamp("\u0661\u0662:\u0660\u0665:\u0660\u0669 \u0645"),
             std::string("\u0661\u0662:\u0660\u0665:\u0660\u0669"));
}

// The rows fit b = v1 * 400 / wpm: 100 * 400 / 20 = 2000. In them dv is 50 times v2, 37 giving
// 1850, and mean is the average of both, (2000 + 1850) / 2 = 1925.
void TstKeyer::converge_data() {
    QTest::addColumn<double>("v1");
    QTest::addColumn<double>("v2");
    QTest::addColumn<int>("wpm");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("dv");
    QTest::addColumn<double>("mean");
    QTest::newRow("V1 100, V2 37") << 100.0 << 37.0 << 20 << 2000.0 << 1850.0 << 1925.0;
    QTest::newRow("no change in either run") << 20.0 << 20.0 << 20 << 400.0 << 1000.0 << 700.0;
    QTest::newRow("slow machine") << 25.0 << 10.0 << 20 << 500.0 << 500.0 << 500.0;
    QTest::newRow("mean below 20") << 1.0 << 0.0 << 30 << 400.0 / 30 << 0.0 << 400.0 / 60;
}

void TstKeyer::converge() {
    QFETCH(double, v1);
    QFETCH(double, v2);
    QFETCH(int, wpm);
    QFETCH(double, b);
    QFETCH(double, dv);
    QFETCH(double, mean);
    const ConvergeFactors f = convergeFactors(v1, v2, wpm);
    QCOMPARE(f.b, b);
    QCOMPARE(f.dv, dv);
    QCOMPARE(f.mean, mean);
}

// A speed of 0 is reported as an error instead of yielding an infinite factor. measuredWpm(14)
// reads 14 as the seconds taken by five words, about 21.4 words per minute.
void TstKeyer::convergeDividesByZero() {
    QCOMPARE(thrownMessage([] { convergeFactors(20, 20, 0); }),
             std::string("Floating point division by zero"));
    QCOMPARE(measuredWpm(14), 60.0 / 14 * 5);
}

// Makes a main() without an application object, as nothing here needs an event loop. The .moc is
// included below because the Q_OBJECT class is defined in this .cpp.
QTEST_APPLESS_MAIN(TstKeyer)
#include "tst_keyer.moc"
