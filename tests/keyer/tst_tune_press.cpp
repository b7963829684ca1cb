/*
 * Checks what one press of a tune control does, given whether tuning is on, which line is held and
 * which line keys now. The press is computed as a value: an ordered list of line changes plus the
 * state to carry into the next press. The rows cover turning on, turning off, and turning off
 * after the keying line has changed; the list is compared as short text so that its order counts
 * too.
 */
#include "keyer/tune_press.h"

#include <QtTest>

using namespace keyer;

// Lets a KeyLine be stored in a test column and fetched back; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(keyer::KeyLine)

namespace {

// Mode changes as text: "D+" holds DTR (disable), "R-" releases RTS (enable).
QString changesText(const std::vector<TuneModeChange>& changes) {
    QStringList parts;
    for (const TuneModeChange& c : changes)
        parts << QStringLiteral("%1%2")
                     .arg(c.line == KeyLine::DTR   ? 'D'
                          : c.line == KeyLine::RTS ? 'R'
                                                   : '?')
                     .arg(c.hold ? '+' : '-');
    // Joined in list order, so "D- R-" and "R- D-" differ; an empty list gives an empty string.
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TstTunePress : public QObject {
    Q_OBJECT
private slots:
    void press_data();
    void press();
    void caption();
};

void TstTunePress::press_data() {
    QTest::addColumn<bool>("tuning");
    QTest::addColumn<KeyLine>("held");
    QTest::addColumn<KeyLine>("keyingLine");
    QTest::addColumn<QString>("changes");
    QTest::addColumn<bool>("tuningAfter");
    QTest::addColumn<KeyLine>("heldAfter");
    const KeyLine N = KeyLine::None, D = KeyLine::DTR, R = KeyLine::RTS;
    QTest::newRow("off, DTR: hold DTR") << false << N << D << "D+" << true << D;
    QTest::newRow("off, RTS: hold RTS") << false << N << R << "R+" << true << R;
    // With neither DTR nor RTS to key there is nothing to hold, so the press must not report
    // tuning as on.
    QTest::newRow("off, other line: nothing") << false << N << N << "" << false << N;
    QTest::newRow("on DTR, DTR: release DTR") << true << D << D << "D-" << false << N;
    QTest::newRow("on RTS, RTS: release RTS") << true << R << R << "R-" << false << N;
    // The keying line changed during the hold: the held line is released first.
    QTest::newRow("on DTR, now RTS: release both") << true << D << R << "D- R-" << false << N;
    QTest::newRow("on RTS, now DTR: release both") << true << R << D << "R- D-" << false << N;
    // Only the held line needs releasing here, as the present choice names no line.
    QTest::newRow("on DTR, now other: release DTR") << true << D << N << "D-" << false << N;
    QTest::newRow("on RTS, now other: release RTS") << true << R << N << "R-" << false << N;
}

void TstTunePress::press() {
    QFETCH(bool, tuning);
    QFETCH(KeyLine, held);
    QFETCH(KeyLine, keyingLine);
    QFETCH(QString, changes);
    QFETCH(bool, tuningAfter);
    QFETCH(KeyLine, heldAfter);
    // The braces build the state before the press; the keying line is passed apart from it because
    // the two can differ.
    const TunePress p = pressTune({tuning, held}, keyingLine);
    QCOMPARE(changesText(p.changes), changes);
    QCOMPARE(p.after.tuning, tuningAfter);
    // A plain comparison, so a failure here reports no line values, only the row's name.
    QVERIFY(p.after.held == heldAfter);
}

void TstTunePress::caption() {
    QCOMPARE(QString::fromLatin1(tuneCaption(false)), QStringLiteral("TUNE"));
    QCOMPARE(QString::fromLatin1(tuneCaption(true)), QStringLiteral("TUNING"));
}

QTEST_APPLESS_MAIN(TstTunePress)
#include "tst_tune_press.moc"
