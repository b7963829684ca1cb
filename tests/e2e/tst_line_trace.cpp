// The reading back of a watched keying line: synthetic traces, written as dots and dashes, keyed
// at a speed with every element and gap stretched or shrunk at random within a bound, read back
// as text.

#include "line_trace.h"

#include <QtTest>

#include <random>

using e2e::LevelChange;

namespace {

// The changes of MORSE ("." dot, "-" dash, " " between characters, "/" between words) keyed
// from second 1 at UNIT seconds, each length times a factor within 1 +- JITTER; the line starts
// at key up. HELD: a last key-down one unit after the last element, never released.
std::vector<LevelChange> trace(const QString& morse, double unit, double jitter, bool held,
                               double* lastUp) {
    std::mt19937 random(37);
    std::uniform_real_distribution<double> spread(-jitter, jitter);
    auto length = [&](int units) { return units * unit * (1 + spread(random)); };
    std::vector<LevelChange> out{{0, false}};
    double t = 1;
    bool first = true;
    int gap = 1; // units before the next element
    for (const QChar c : morse) {
        if (c == QLatin1Char('/')) {
            gap = 7;
            continue;
        }
        if (c == QLatin1Char(' ')) {
            gap = std::max(gap, 3);
            continue;
        }
        if (!first)
            t += length(gap);
        first = false;
        gap = 1;
        out.push_back({t, true});
        t += length(c == QLatin1Char('-') ? 3 : 1);
        out.push_back({t, false});
    }
    *lastUp = t;
    if (held)
        out.push_back({t + length(1), true});
    return out;
}

} // namespace

class TstLineTrace : public QObject {
    Q_OBJECT
private slots:
    void readsTheText_data();
    void readsTheText();
    void keyDownOfUnknownStartIsLeftOut();
    void longPauseIsOneWordSpace();
    void blipsAreLeftOut();
    void sendsAtTwoSpeeds();
};

void TstLineTrace::readsTheText_data() {
    QTest::addColumn<QString>("morse");
    QTest::addColumn<double>("wpm");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<double>("hintWpm"); // the speed given, 0 for none
    QTest::addColumn<int>("cut");        // 0 over, 1 looked at 1 unit after the last key-up, 2 held
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("complete");

    const QString paris = ".--. .- .-. .. ...";
    QTest::newRow("plain text, 20 wpm") << paris << 20.0 << 0.0 << 0.0 << 0 << "PARIS" << true;
    QTest::newRow("plain text, 12 wpm") << paris << 12.0 << 0.0 << 0.0 << 0 << "PARIS" << true;
    QTest::newRow("plain text, 40 wpm") << paris << 40.0 << 0.0 << 0.0 << 0 << "PARIS" << true;
    const QString cq = "-.-. --.- / -.. . / --.- --.. ..... -..- ..- ...-";
    QTest::newRow("word spaces, 12 wpm") << cq << 12.0 << 0.0 << 0.0 << 0 << "CQ DE QZ5XUV" << true;
    QTest::newRow("word spaces, 40 wpm") << cq << 40.0 << 0.0 << 0.0 << 0 << "CQ DE QZ5XUV" << true;
    const QString signs = "..... -. -. --..-- / --... ...-- ..--.. / .- -..-. -... .-.-.- / -...-";
    QTest::newRow("punctuation, 25 wpm")
        << signs << 25.0 << 0.0 << 0.0 << 0 << "5NN, 73? A/B. -" << true;
    for (double wpm : {12.0, 20.0, 28.0, 40.0}) {
        const QByteArray at = QByteArray::number(wpm) + " wpm";
        QTest::newRow("jitter 20 %, word spaces, " + at)
            << cq << wpm << 0.2 << 0.0 << 0 << "CQ DE QZ5XUV" << true;
        QTest::newRow("jitter 20 %, punctuation, " + at)
            << signs << wpm << 0.2 << 0.0 << 0 << "5NN, 73? A/B. -" << true;
    }
    QTest::newRow("one dash, the speed given") << "-" << 20.0 << 0.0 << 20.0 << 0 << "T" << true;
    QTest::newRow("one dot, the speed given") << "." << 20.0 << 0.0 << 20.0 << 0 << "E" << true;
    // A speed given that is not the keyed one: the trace's own unit wins where it fits better.
    QTest::newRow("punctuation at 40 wpm, 20 wpm given")
        << signs << 40.0 << 0.1 << 20.0 << 0 << "5NN, 73? A/B. -" << true;
    QTest::newRow("dashes alone, the speed given")
        << "- - - / -- ---" << 20.0 << 0.1 << 20.0 << 0 << "TTT MO" << true;
    QTest::newRow("cut after an element of S, 20 wpm")
        << "- . ... .." << 20.0 << 0.0 << 0.0 << 1 << "TESI" << false;
    QTest::newRow("cut after an element of S, jitter, 35 wpm")
        << "- . ... .." << 35.0 << 0.2 << 0.0 << 1 << "TESI" << false;
    QTest::newRow("cut in a key-down of S, 20 wpm")
        << "- . ... .." << 20.0 << 0.0 << 0.0 << 2 << "TESI" << false;
    QTest::newRow("cut in a key-down after a character, 20 wpm")
        << "- . ... -" << 20.0 << 0.0 << 0.0 << 2 << "TEST" << false;
    QTest::newRow("cut in the first key-down of P") << "" << 20.0 << 0.0 << 0.0 << 2 << "" << false;
}

void TstLineTrace::readsTheText() {
    QFETCH(QString, morse);
    QFETCH(double, wpm);
    QFETCH(double, jitter);
    QFETCH(double, hintWpm);
    QFETCH(int, cut);
    QFETCH(QString, text);
    QFETCH(bool, complete);
    const double unit = e2e::unitOfWpm(wpm);
    double lastUp = 0;
    const std::vector<LevelChange> changes = trace(morse, unit, jitter, cut == 2, &lastUp);
    // A character ends 3 units after its last element: looked at after one, it may go on.
    const double end = cut == 1 ? lastUp + unit : (cut == 2 ? lastUp + 2 * unit : -1);
    const e2e::KeyedText keyed =
        e2e::decodeTrace(changes, end, hintWpm > 0 ? e2e::unitOfWpm(hintWpm) : 0);
    QCOMPARE(QString::fromStdString(keyed.text), text);
    QCOMPARE(keyed.complete, complete);
    const int downs =
        static_cast<int>(morse.count(QLatin1Char('.')) + morse.count(QLatin1Char('-')));
    QCOMPARE(keyed.keyDowns, downs + (cut == 2 ? 1 : 0));
    if (downs > 0)
        QVERIFY2(qAbs(keyed.unitSeconds - unit) <= 0.1 * unit,
                 qPrintable(QStringLiteral("unit %1 ms, keyed at %2 ms")
                                .arg(keyed.unitSeconds * 1000)
                                .arg(unit * 1000)));
}

// The line already down when the trace begins (a watcher's own open raises it) is no element.
void TstLineTrace::keyDownOfUnknownStartIsLeftOut() {
    const double u = e2e::unitOfWpm(20);
    const std::vector<LevelChange> changes{{0, true},      {2, false},        {3, true},
                                           {3 + u, false}, {3 + 4 * u, true}, {3 + 7 * u, false}};
    const e2e::KeyedText keyed = e2e::decodeTrace(changes);
    QCOMPARE(QString::fromStdString(keyed.text), QStringLiteral("ET"));
    QCOMPARE(QString::fromStdString(keyed.morse), QStringLiteral(". -"));
    QCOMPARE(keyed.keyDowns, 2);
}

// A pause of seconds between two sends (the two runs of a calibration) reads as a word space,
// and is left out of the unit.
void TstLineTrace::longPauseIsOneWordSpace() {
    const double u = e2e::unitOfWpm(20);
    const std::vector<LevelChange> changes{
        {0, false}, {1, true}, {1 + u, false}, {4, true}, {4 + 3 * u, false}};
    const e2e::KeyedText keyed = e2e::decodeTrace(changes);
    QCOMPARE(QString::fromStdString(keyed.text), QStringLiteral("E T"));
    QCOMPARE(QString::fromStdString(keyed.morse), QStringLiteral(". / -"));
    QVERIFY(qAbs(keyed.unitSeconds - u) < 0.01 * u);
}

// A blip of a port's open, ahead of the text and inside a gap, is no element once left out; an
// element longer than the bound stays.
void TstLineTrace::blipsAreLeftOut() {
    const double u = e2e::unitOfWpm(20);
    const std::vector<LevelChange> changes{{0, false},
                                           {0.5, true},
                                           {0.502, false},
                                           {1, true},
                                           {1 + u, false},
                                           {1 + 2 * u, true},
                                           {1 + 2 * u + 0.001, false},
                                           {1 + 4 * u, true},
                                           {1 + 7 * u, false}};
    QCOMPARE(QString::fromStdString(e2e::decodeTrace(e2e::withoutBlips(changes, 0.005)).text),
             QStringLiteral("ET"));
    // Left in, the blips are read as elements.
    QVERIFY(e2e::decodeTrace(changes).text != "ET");
    const std::vector<LevelChange> kept = e2e::withoutBlips(changes, 0.005);
    QCOMPARE(kept.size(), std::size_t(5));
    QCOMPARE(e2e::withoutBlips(changes, 0.0005).size(), changes.size());
}

// Two sends, the second 2.5 times slower (a calibration's two runs), the pause between them
// 12 units of the first: each read at its own unit.
void TstLineTrace::sendsAtTwoSpeeds() {
    const QString paris = ".--. .- .-. .. ... / .--. .- .-. .. ...";
    double lastUp = 0;
    std::vector<LevelChange> changes = trace(paris, e2e::unitOfWpm(40), 0.05, false, &lastUp);
    const double pause = lastUp + 12 * e2e::unitOfWpm(40) - 1;
    for (const LevelChange& c : trace(paris, e2e::unitOfWpm(16), 0.05, false, &lastUp))
        if (c.down || c.seconds > 0)
            changes.push_back({c.seconds + pause, c.down});
    const e2e::KeyedText keyed = e2e::decodeTrace(changes);
    QCOMPARE(QString::fromStdString(keyed.text), QStringLiteral("PARIS PARIS PARIS PARIS"));
    QVERIFY(qAbs(keyed.unitSeconds - e2e::unitOfWpm(16)) < 0.1 * e2e::unitOfWpm(16));
}

QTEST_APPLESS_MAIN(TstLineTrace)
#include "tst_line_trace.moc"
