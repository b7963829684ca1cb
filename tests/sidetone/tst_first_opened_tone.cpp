// The sound output that falls back: the tone goes to the first output that opens, the operator's
// pitch and volume reach every one, and when none opens the last one's reason is told.

#include "recording_tone.h"
#include "sidetone/first_opened_tone.h"

#include <QtTest>

#include <memory>
#include <vector>

// Tests the fallback between two recording outputs that note the calls they get in logs the test
// can read. A test sets which outputs fail to open, builds the tone from them, drives it and then
// compares the logs. Pitch and volume are set before opening, so they must reach outputs whose
// turn may never come.
class TstFirstOpenedTone : public QObject {
    Q_OBJECT
private slots:
    void toneGoesToTheFirstThatOpens_data();
    void toneGoesToTheFirstThatOpens();
    void noneOpens();
};

namespace {

// The logs are shared: the outputs move into the tone, while the test keeps its own hold on what
// they record.
struct Outputs {
    std::shared_ptr<RecordingTone::Log> first = std::make_shared<RecordingTone::Log>();
    std::shared_ptr<RecordingTone::Log> second = std::make_shared<RecordingTone::Log>();

    // The order of the vector is the order in which the outputs are tried.
    sidetone::FirstOpenedTone make() const {
        std::vector<std::unique_ptr<sidetone::ToneOutput>> outputs;
        outputs.push_back(std::make_unique<RecordingTone>(first));
        outputs.push_back(std::make_unique<RecordingTone>(second));
        return sidetone::FirstOpenedTone(std::move(outputs));
    }
};

} // namespace

void TstFirstOpenedTone::toneGoesToTheFirstThatOpens_data() {
    QTest::addColumn<bool>("firstOpens");
    QTest::addColumn<QStringList>("firstCalls");
    QTest::addColumn<QStringList>("secondCalls");
    QTest::newRow("the first opens: the second is never opened")
        << true << QStringList{"pitch 700", "volume 30", "open", "on", "off"}
        << QStringList{"pitch 700", "volume 30"};
    QTest::newRow("the first fails: the second sounds")
        << false << QStringList{"pitch 700", "volume 30", "open"}
        << QStringList{"pitch 700", "volume 30", "open", "on", "off"};
}

void TstFirstOpenedTone::toneGoesToTheFirstThatOpens() {
    QFETCH(bool, firstOpens);
    QFETCH(QStringList, firstCalls);
    QFETCH(QStringList, secondCalls);
    Outputs outputs;
    // Has to be set before open(), which is when the choice of output is made.
    outputs.first->openFails = !firstOpens;
    auto tone = outputs.make();
    tone.setPitch(700);
    tone.setVolume(30);
    QVERIFY(tone.open());
    // Once an output has opened there is no error to tell, even when the first one failed on the
    // way.
    QCOMPARE(QString::fromLatin1(tone.error()), QString());
    QVERIFY(tone.on());
    QVERIFY(tone.off());
    QCOMPARE(outputs.first->calls, firstCalls);
    QCOMPARE(outputs.second->calls, secondCalls);
}

void TstFirstOpenedTone::noneOpens() {
    Outputs outputs;
    outputs.first->openFails = true;
    outputs.first->error = "no sound server runs";
    outputs.second->openFails = true;
    // The two reasons differ, so the comparison shows which output's reason is passed on.
    outputs.second->error = "no sound server or sound card could be opened";
    auto tone = outputs.make();
    QVERIFY(!tone.open());
    QCOMPARE(QString::fromLatin1(tone.error()),
             QStringLiteral("no sound server or sound card could be opened"));
    // Nothing to sound on: the tone is refused, and no output is asked for it.
    QVERIFY(!tone.on());
    // Looks at the tones alone, since the attempts to open are in the full list of calls.
    QCOMPARE(outputs.first->tones(), QStringList());
    QCOMPARE(outputs.second->tones(), QStringList());
}

QTEST_MAIN(TstFirstOpenedTone)
#include "tst_first_opened_tone.moc"
