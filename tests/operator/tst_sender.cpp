// The sender on its own, over real keying lines on a recording backend: which context each
// character takes, what ends a character after the unit under way, the PTT bracket around texts
// that nest, and the sends it measures.

#include "keyer/character_keyer.h"
#include "operator/host_keyer.h"
#include "operator/sender.h"
#include "platform/serial/keying_lines.h"
#include "recording_backend.h"

#include <QtTest>

#include <functional>

using Log = platform::RecordingBackend::Log;
using By = Sender::Context::By;

namespace {

// A host whose abort is waiting when a test says; counts the times it was asked.
class FakeHost : public HostKeyer {
public:
    bool abortNow = false;
    int asked = 0;
    QString textName() const override { return QStringLiteral("test text"); }
    bool abortWaiting() override {
        ++asked;
        return abortNow;
    }
    void resume() override {}
    void abort() override {}
    bool textWaiting() const override { return false; }
    bool tuneHeld() const override { return false; }
    void endTune() override {}
    void handTuneOver() override {}
    platform::LineOwner owner = platform::KeyingLines::kOperator;
    platform::LineOwner lineOwner() const override { return owner; }
    void stop() override {}
    keyer::TimingSettings timing(const keyer::TimingSettings& operators) const override {
        return operators;
    }
    std::string elements(unsigned char) const override { return {}; }
};

// Keying DTR (key down: DTR set) with PTT on RTS, a lead of 20 ms and a tail of 300 ms, and a
// host registered with a lead of 50 ms; a clock that moves 60 ms (a unit at 20 wpm) at each unit
// keyed.
struct Fixture {
    std::shared_ptr<Log> log = std::make_shared<Log>();
    platform::RecordingBackend backend{log};
    platform::KeyingLines lines{backend};
    std::chrono::steady_clock::time_point now{};
    Sender sender{lines, [this] { return now; }};
    QVector<keyer::KeyedSpeed> measured;
    int toldNothing = 0;
    FakeHost host;

    Fixture() {
        backend.open(settings::SerialSettings{});
        lines.setKeyDownLevel(settings::KeyDownLevel::Asserted);
        lines.setKeyingLine(keyer::KeyLine::DTR);
        lines.setPttLine(keyer::KeyLine::RTS);
        lines.setPttTimes(std::chrono::milliseconds(20), std::chrono::milliseconds(300));
        lines.opened();
        host.owner = lines.addOwner(QStringLiteral("test host"));
        lines.setOwnerLead(host.owner, std::chrono::milliseconds(50));
        log->clear();
        sender.onSendMeasured([this](const std::optional<keyer::KeyedSpeed>& speed) {
            if (speed)
                measured << *speed;
            else
                ++toldNothing;
        });
        sender.addStopSource(sender.operatorsStop());
        sender.addStopSource(Sender::hostsAbort());
    }

    // One character as the window keys it: its lead, its elements (one unit each) and its
    // measure. Returns the units walked.
    std::int64_t key(Sender::Context context, const std::string& elements = "10111000") {
        Sender::Character c(sender, std::move(context));
        const std::size_t lastDown = elements.rfind('1');
        const bool keysDown = lastDown != std::string::npos;
        if (!c.leadIn(keysDown).keying)
            return 0;
        std::int64_t units = 0;
        const auto start = sender.stamp();
        keyer::keyElements(
            elements, lines.keyingLine(), lines,
            [this, &units] {
                ++units;
                now += std::chrono::milliseconds(60);
            },
            [&c, keysDown] { c.lastKeyUp(keysDown); }, [&c] { return c.stopNow(); });
        c.keyed(units, start, 20, -1, 50);
        return units;
    }
};

using Path = std::function<void(Fixture&)>;

} // namespace

Q_DECLARE_METATYPE(Path)

class TstSender : public QObject {
    Q_OBJECT

private slots:
    void eachCharacterTakesItsContext_data();
    void eachCharacterTakesItsContext();
    void stopSourcesEndTheCharacterAfterItsUnit_data();
    void stopSourcesEndTheCharacterAfterItsUnit();
    void stopSourcesAskedInOrder();
    void pttBracketsTheOutermostSend_data();
    void pttBracketsTheOutermostSend();
    void eachSendMeasuredOnce_data();
    void eachSendMeasuredOnce();
};

// The character appended takes the context given; one keyed nested after it (typed while the
// echo ran) and one keyed after the append are typed, measured as sends of their own, also when
// the echo keyed nothing.
void TstSender::eachCharacterTakesItsContext_data() {
    QTest::addColumn<int>("by");
    QTest::addColumn<bool>("ofHost");
    QTest::newRow("an operator's send") << static_cast<int>(By::OperatorSend) << false;
    QTest::newRow("a calibration") << static_cast<int>(By::Calibration) << false;
    QTest::newRow("a host's text") << static_cast<int>(By::Host) << true;
}

void TstSender::eachCharacterTakesItsContext() {
    QFETCH(int, by);
    QFETCH(bool, ofHost);
    Fixture f;
    int lastKeyUps = 0;
    Sender::Context given = ofHost ? Sender::ofHost(&f.host, [&lastKeyUps] { ++lastKeyUps; })
                                   : Sender::by(static_cast<By>(by));
    std::optional<Sender::Context> echoed;
    std::optional<Sender::Context> nested;
    f.sender.append(given, [&] {
        echoed = f.sender.takeContext();
        nested = f.sender.takeContext();
    });
    const Sender::Context after = f.sender.takeContext();
    QVERIFY(echoed && nested);
    QCOMPARE(static_cast<int>(echoed->by), by);
    QCOMPARE(echoed->host, ofHost ? static_cast<HostKeyer*>(&f.host) : nullptr);
    QCOMPARE(echoed->measure, Sender::Measure::CallersSend);
    QCOMPARE(static_cast<bool>(echoed->atLastKeyUp), ofHost);
    for (const Sender::Context& typed : {*nested, after}) {
        QCOMPARE(typed.by, By::Typed);
        QVERIFY(!typed.host);
        QCOMPARE(typed.measure, Sender::Measure::OwnSend);
        QVERIFY(!typed.atLastKeyUp);
    }
    // An append whose echo keyed nothing leaves no context behind for the next character.
    f.sender.append(given, [] {});
    QCOMPARE(f.sender.takeContext().by, By::Typed);
    // What is due at the last key-up runs once, with the character that took it.
    f.key(*echoed);
    f.key(*nested);
    QCOMPARE(lastKeyUps, ofHost ? 1 : 0);
}

// A stop source that answers in the middle of a character ends it after the unit under way:
// the key is up and PTT goes off its tail. The operator's stop ends only the characters begun
// before it; a host's abort only that host's characters.
void TstSender::stopSourcesEndTheCharacterAfterItsUnit_data() {
    QTest::addColumn<int>("source"); // 0 the operator's stop, 1 a host's abort, 2 a source added
    QTest::addColumn<bool>("ofHost");
    QTest::addColumn<bool>("stopFirst"); // the source answers before the character begins
    QTest::addColumn<QString>("calls");
    // Down, up, then the key-up that ends it instead of the third element; PTT off its tail.
    const QString cut = "R1 D1 D0 D0 R0";
    const QString whole = "R1 D1 D0 D1 D1 D1 D0 D0 D0 R0";
    QTest::newRow("operator's stop") << 0 << false << false << cut;
    QTest::newRow("operator's stop, a host's character") << 0 << true << false << cut;
    QTest::newRow("operator's stop before it began") << 0 << false << true << whole;
    QTest::newRow("host's abort, its character") << 1 << true << false << cut;
    QTest::newRow("host's abort, the operator's character") << 1 << false << false << whole;
    QTest::newRow("source added (end signal)") << 2 << false << false << cut;
    QTest::newRow("source added, a host's character") << 2 << true << false << cut;
}

void TstSender::stopSourcesEndTheCharacterAfterItsUnit() {
    QFETCH(int, source);
    QFETCH(bool, ofHost);
    QFETCH(bool, stopFirst);
    QFETCH(QString, calls);
    Fixture f;
    bool added = false;
    f.sender.addStopSource([&added](const Sender::Character&) { return added; });
    const auto stop = [&] {
        if (source == 0)
            f.sender.stopEverySend();
        else if (source == 1)
            f.host.abortNow = true;
        else
            added = true;
    };
    if (stopFirst)
        stop();
    int lineCalls = 0;
    f.log->afterCall = [&](const platform::RecordingBackend::Event& e) {
        // After the second element's call (the first key-up): the third unit is not keyed.
        if (e.call == platform::RecordingBackend::Call::DTR && ++lineCalls == 2 && !stopFirst)
            stop();
    };
    f.key(ofHost ? Sender::ofHost(&f.host, {}) : Sender::typed());
    f.log->afterCall = nullptr;
    f.log->runTails();
    // The lead (the host's or the operator's) and the tail's start are the bracket's rows below.
    QCOMPARE(f.log->sequence().replace(QRegularExpression("[WT]\\d+ "), QString()), calls);
}

// The sources are asked in the order added and no further once one answers: a host's abort,
// which reads the host's requests, is not asked when the operator's stop has ended a character.
void TstSender::stopSourcesAskedInOrder() {
    Fixture f;
    f.sender.stopEverySend();
    Sender::Character before(f.sender, Sender::ofHost(&f.host, {}));
    QVERIFY(!before.stopNow());
    QCOMPARE(f.host.asked, 1);
    f.sender.stopEverySend();
    QVERIFY(before.stopNow());
    QCOMPARE(f.host.asked, 1);
}

// PTT goes on with its lead before the first element keyed and goes off the tail after the last
// key-up when the outermost send ends: a typed character alone starts its tail at once, one typed
// or nested inside a send does not.
void TstSender::pttBracketsTheOutermostSend_data() {
    QTest::addColumn<Path>("path");
    QTest::addColumn<QString>("calls");
    const QString e = "D1 D0"; // one element, as keyed below
    const auto key = [](Fixture& f, Sender::Context c) { f.key(std::move(c), "10"); };
    const auto send = Sender::by(By::OperatorSend);
    QTest::newRow("a typed character")
        << Path([=](Fixture& f) { key(f, Sender::typed()); }) << "R1 W20 " + e + " T300";
    QTest::newRow("two characters of a send") << Path([=](Fixture& f) {
        const Sender::Run run(f.sender, Sender::Measure::OwnSend);
        key(f, send);
        key(f, send);
        QCOMPARE(f.log->sequence().count('T'), 0); // PTT on between them
    }) << "R1 W20 " + e + " " + e + " T300";
    QTest::newRow("a typed character inside a send") << Path([=](Fixture& f) {
        const Sender::Run run(f.sender, Sender::Measure::OwnSend);
        key(f, send);
        key(f, Sender::typed());
        key(f, send);
    }) << "R1 W20 " + e + " " + e + " " + e + " T300";
    QTest::newRow("a send nested in a send") << Path([=](Fixture& f) {
        const Sender::Run outer(f.sender, Sender::Measure::OwnSend);
        key(f, send);
        {
            const Sender::Run inner(f.sender, Sender::Measure::OwnSend);
            key(f, send);
        }
        key(f, send);
    }) << "R1 W20 " + e + " " + e + " " + e + " T300";
    QTest::newRow("a calibration's lead before its text") << Path([=](Fixture& f) {
        const Sender::Run run(f.sender, Sender::Measure::CallersSend);
        QVERIFY(f.sender.leadInBefore({}));
        key(f, Sender::by(By::Calibration));
    }) << "R1 W20 " + e + " T300";
    QTest::newRow("a host's character: the host's lead")
        << Path([=](Fixture& f) { key(f, Sender::ofHost(&f.host, {})); })
        << "R1 W50 " + e + " T300";
    QTest::newRow("a space alone")
        << Path([=](Fixture& f) { f.key(Sender::typed(), "000"); }) << "D0 D0 D0";
}

void TstSender::pttBracketsTheOutermostSend() {
    QFETCH(Path, path);
    QFETCH(QString, calls);
    Fixture f;
    path(f);
    QVERIFY(!f.sender.sending());
    QCOMPARE(f.log->sequence(), calls);
    f.log->runTails();
    QCOMPARE(f.lines.pttOn(), false);
}

// Each send is told once, when it ends, with the units of its own characters: a typed character
// is a send of its own, a nested send is measured apart from the one it nests in, and a host's
// text is one send over the characters its requests key, whole unless every send was stopped
// since that host's text began.
void TstSender::eachSendMeasuredOnce_data() {
    QTest::addColumn<Path>("path");
    QTest::addColumn<QVector<qint64>>("units"); // of each send told, in order
    const auto send = Sender::by(By::OperatorSend);
    QTest::newRow("a typed character")
        << Path([](Fixture& f) { f.key(Sender::typed()); }) << QVector<qint64>{8};
    QTest::newRow("a send of two characters") << Path([=](Fixture& f) {
        const Sender::Run run(f.sender, Sender::Measure::OwnSend);
        f.key(send);
        f.key(send, "1000");
    }) << QVector<qint64>{12};
    QTest::newRow("a typed character and a nested send inside a send") << Path([=](Fixture& f) {
        const Sender::Run run(f.sender, Sender::Measure::OwnSend);
        f.key(send);
        f.key(Sender::typed(), "10");
        const Sender::Run inner(f.sender, Sender::Measure::OwnSend);
        f.key(send, "1000");
    }) << QVector<qint64>{2, 4, 8};
    QTest::newRow("a host's text") << Path([](Fixture& f) {
        f.sender.beginHostText(f.host);
        for (int i = 0; i < 2; ++i) {
            const Sender::Run run(f.sender, Sender::Measure::CallersSend);
            f.key(Sender::ofHost(&f.host, {}));
        }
        QVERIFY(f.sender.endHostText(f.host));
    }) << QVector<qint64>{16};
    QTest::newRow("a host's text stopped") << Path([](Fixture& f) {
        f.sender.beginHostText(f.host);
        {
            const Sender::Run run(f.sender, Sender::Measure::CallersSend);
            f.key(Sender::ofHost(&f.host, {}));
        }
        f.sender.stopEverySend();
        QVERIFY(!f.sender.endHostText(f.host));
    }) << QVector<qint64>{8};
    QTest::newRow("two hosts' texts, one begun after a stop") << Path([](Fixture& f) {
        FakeHost second;
        f.sender.beginHostText(f.host);
        f.key(Sender::ofHost(&f.host, {}), "10");
        f.sender.stopEverySend();
        f.sender.beginHostText(second);
        f.key(Sender::ofHost(&second, {}), "1000");
        QVERIFY(f.sender.endHostText(second)); // its own mark: begun after the stop
        QVERIFY(!f.sender.endHostText(f.host));
    }) << QVector<qint64>{4, 2};
}

void TstSender::eachSendMeasuredOnce() {
    QFETCH(Path, path);
    QFETCH(QVector<qint64>, units);
    Fixture f;
    path(f);
    QVector<qint64> told;
    for (const keyer::KeyedSpeed& s : f.measured) {
        told << s.units;
        // One unit a step of the clock at 20 wpm: keyed at the set speed.
        QCOMPARE(qRound(s.keyedWpm() * 10), 200);
    }
    QCOMPARE(told, units);
    QCOMPARE(f.toldNothing, 0);
}

QTEST_GUILESS_MAIN(TstSender)
#include "tst_sender.moc"
