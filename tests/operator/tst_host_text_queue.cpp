#include "operator/host_keyer.h"
#include "operator/host_keyer_window.h"
#include "operator/host_text_queue.h"
#include "platform/serial/keying_lines.h"
#include "recording_backend.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>
#include <vector>

// The host text queue on its own, with a window that logs what it is asked and keys nothing:
// where each request begins ("|"), each send ("[" .. "]"), each character keyed ("A" .. ";", the
// semicolon once the character's events have run), each action ("*"), each answer
// ("<name:K>" keyed to its end, "<name:D>" dropped).

namespace {

class Host : public HostKeyer {
public:
    QString textName() const override { return QStringLiteral("test text"); }
    bool abortWaiting() override { return false; }
    void resume() override {}
    void abort() override {}
    bool textWaiting() const override { return false; }
    bool tuneHeld() const override { return false; }
    void endTune() override {}
    void handTuneOver() override {}
    void stop() override {}
    keyer::TimingSettings timing(const keyer::TimingSettings& operators) const override {
        return operators;
    }
    std::string elements(unsigned char) const override { return {}; }
    platform::LineOwner lineOwner() const override { return platform::KeyingLines::kOperator; }
};

// What happens while one character is keyed.
enum class During {
    Nothing,
    Drop,       // the host's abort is handled among the character's events
    DropSilent, // the host's reset is handled there: no answer
    AbortAhead, // an abort is read ahead, which cuts the character; handled after it
    Wait,       // keying is not allowed from the end of the character (a tune, a calibration)
};

class Window : public HostKeyerWindow {
public:
    Window()
        : m_log(std::make_shared<platform::RecordingBackend::Log>()), m_backend(m_log),
          m_lines(m_backend) {}

    QString log;
    bool mayKey = true;
    HostTextQueue* queue = nullptr;
    const HostKeyer* host = nullptr;
    char at = 0;
    During during = During::Nothing;
    bool abortReadAhead = false;

    void hostTextStarts(HostKeyer& h) override { note(h, "|"); }
    void hostSendBegins(HostKeyer& h) override { note(h, "["); }
    void hostSendEnds(HostKeyer& h) override { note(h, "]"); }
    void keyHostCharacter(HostKeyer& h, char c, std::function<void()> atLastKeyUp) override {
        note(h, QString(QChar::fromLatin1(c)));
        const During now = c == at ? during : During::Nothing;
        // A character cut short has no last key-up.
        if (now == During::AbortAhead)
            abortReadAhead = true;
        else if (atLastKeyUp)
            atLastKeyUp();
        if (now == During::Drop)
            queue->drop(HostTextQueue::DroppedAnswers::Told);
        if (now == During::DropSilent)
            queue->drop(HostTextQueue::DroppedAnswers::Silent);
        if (now == During::Wait)
            mayKey = false;
        QCoreApplication::processEvents(); // a nested drain keys nothing of its own
        log += QLatin1Char(';');
    }
    int hostSpeed() const override { return 20; }
    void setHostSpeed(int) override {}
    bool hostMayKey() const override { return mayKey; }
    platform::KeyingLines& hostLines() override { return m_lines; }
    bool operatorTuning() const override { return false; }
    void setHostSidetonePitch(int) override {}
    void setHostSidetoneVolume(int) override {}

private:
    void note(const HostKeyer& h, const QString& what) {
        log += &h == host ? what : QStringLiteral("?");
    }
    std::shared_ptr<platform::RecordingBackend::Log> m_log;
    platform::RecordingBackend m_backend;
    platform::KeyingLines m_lines;
};

// Letters key, "~" keys nothing, "*" is an action, "=" an action that pauses the queue; "/name"
// names the request's answer (its bytes: the name's length and one).
std::vector<HostTextQueue::Item> itemsOf(const QString& text, QString& log, HostTextQueue& queue) {
    std::vector<HostTextQueue::Item> items;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('~'))
            items.push_back(HostTextQueue::nothing());
        else if (ch == QLatin1Char('*'))
            items.push_back(HostTextQueue::action([&log] { log += QLatin1Char('*'); }));
        else if (ch == QLatin1Char('='))
            items.push_back(HostTextQueue::action([&log, &queue] {
                log += QLatin1Char('=');
                queue.pause();
            }));
        else
            items.push_back(HostTextQueue::key(ch.toLatin1()));
    }
    return items;
}

} // namespace

class TstHostTextQueue : public QObject {
    Q_OBJECT
private slots:
    void keyed_data();
    void keyed();
    void echoAndLevel();
};

void TstHostTextQueue::keyed_data() {
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<int>("items");       // the queue's limit
    QTest::addColumn<int>("answerBytes"); // the answers' limit
    QTest::addColumn<QString>("at");      // the character something happens during
    QTest::addColumn<int>("during");
    QTest::addColumn<QString>("waited"); // the log while keying is not allowed, or paused
    QTest::addColumn<QString>("log");

    const int none = static_cast<int>(During::Nothing);
    const int drop = static_cast<int>(During::Drop);
    const int silent = static_cast<int>(During::DropSilent);
    const int ahead = static_cast<int>(During::AbortAhead);
    const int wait = static_cast<int>(During::Wait);
    const QString nobody;

    QTest::newRow("answer at the last key-up of its text")
        << QStringList{"AB/r1", "CD/r2"} << 100 << 100 << nobody << none << nobody
        << "|[A;B<r1:K>;]|[C;D<r2:K>;]";
    QTest::newRow("answer before the items that key nothing after its text")
        << QStringList{"AB~~/r1", "C"} << 100 << 100 << nobody << none << nobody
        << "|[A;B<r1:K>;]|[C;]";
    QTest::newRow("answer of a text that keys nothing, after its items")
        << QStringList{"~*/r1"} << 100 << 100 << nobody << none << nobody << "|*<r1:K>";
    QTest::newRow("answer without text, at once")
        << QStringList{"/r1"} << 100 << 100 << nobody << none << nobody << "<r1:K>";
    QTest::newRow("action in order with the text")
        << QStringList{"A*B*"} << 100 << 100 << nobody << none << nobody << "|[A;*B;*]";
    QTest::newRow("text cut at the limit")
        << QStringList{"ABCDE/r1"} << 3 << 100 << nobody << none << nobody << "|[A;B;C<r1:K>;]";
    QTest::newRow("text beyond a full queue: answered after what is queued")
        << QStringList{"ABC/r1", "DE/r2"} << 3 << 100 << nobody << none << nobody
        << "|[A;B;C<r1:K><r2:K>;]";
    QTest::newRow("answer beyond its limit not given")
        << QStringList{"AB/r1", "CD/r2"} << 100 << 4 << nobody << none << nobody
        << "|[A;B<r1:K>;]|[C;D;]";
    QTest::newRow("dropped during a character: answers dropped")
        << QStringList{"ABC/r1", "DE/r2"} << 100 << 100 << "B" << drop << nobody
        << "|[A;B<r1:D><r2:D>;]";
    QTest::newRow("dropped silently during a character: no answer")
        << QStringList{"ABC/r1", "DE/r2"} << 100 << 100 << "B" << silent << nobody << "|[A;B;]";
    QTest::newRow("dropped after the answer of the text keyed")
        << QStringList{"AB/r1", "CD/r2"} << 100 << 100 << "C" << drop << nobody
        << "|[A;B<r1:K>;]|[C<r2:D>;]";
    QTest::newRow("abort read ahead: the character cut, the abort after it")
        << QStringList{"ABC/r1", "DE/r2"} << 100 << 100 << "B" << ahead << nobody
        << "|[A;B;<r1:D><r2:D>]";
    QTest::newRow("waiting, then resumed in the same text")
        << QStringList{"ABC/r1"} << 100 << 100 << "B" << wait << "|[A;B;]"
        << "|[A;B;][C<r1:K>;]";
    QTest::newRow("waiting at a text's end, then the next text")
        << QStringList{"AB/r1", "C/r2"} << 100 << 100 << "B" << wait << "|[A;B<r1:K>;]"
        << "|[A;B<r1:K>;]|[C<r2:K>;]";
    QTest::newRow("paused by an action until the pause ends")
        << QStringList{"A=B/r1"} << 100 << 100 << nobody << none << "|[A;=]"
        << "|[A;=][B<r1:K>;]";
    QTest::newRow("a pause ended by a drop")
        << QStringList{"A=B/r1", "C/r2"} << 100 << 100 << nobody << none << "|[A;=]"
        << "|[A;=]<r1:D><r2:D>";
}

void TstHostTextQueue::keyed() {
    QFETCH(QStringList, requests);
    QFETCH(int, items);
    QFETCH(int, answerBytes);
    QFETCH(QString, at);
    QFETCH(int, during);
    QFETCH(QString, waited);
    QFETCH(QString, log);

    Window w;
    Host host;
    HostTextQueue queue(w, host,
                        {static_cast<std::size_t>(items), static_cast<std::size_t>(answerBytes)},
                        {[&] {
                             if (std::exchange(w.abortReadAhead, false))
                                 queue.drop(HostTextQueue::DroppedAnswers::Told);
                         },
                         {},
                         {}});
    w.queue = &queue;
    w.host = &host;
    w.at = at.isEmpty() ? 0 : at.at(0).toLatin1();
    w.during = static_cast<During>(during);

    for (const QString& request : requests) {
        const QStringList parts = request.split(QLatin1Char('/'));
        std::optional<HostTextQueue::Answer> answer;
        if (parts.size() > 1) {
            const QString name = parts.at(1);
            answer = HostTextQueue::Answer{
                static_cast<std::size_t>(name.size() + 1), [&w, name](HostTextQueue::AnswerEnd e) {
                    w.log += QStringLiteral("<%1:%2>").arg(
                        name, e == HostTextQueue::AnswerEnd::Keyed ? "K" : "D");
                }};
        }
        queue.add(itemsOf(parts.at(0), w.log, queue), std::move(answer));
    }
    // Keyed from the event loop, not inside add().
    QVERIFY(!w.log.contains(QLatin1Char('[')));

    if (!waited.isEmpty()) {
        QTRY_COMPARE(w.log, waited);
        QVERIFY(!queue.empty());
        QCoreApplication::processEvents(); // nothing keys while keying is not allowed
        QCOMPARE(w.log, waited);
        if (queue.paused()) {
            // Keying allowed again does not end a host's own pause.
            queue.resume();
            QCoreApplication::processEvents();
            QCOMPARE(w.log, waited);
            if (requests.size() > 1) // the row whose second request a drop takes away
                queue.drop();
            else
                queue.endPause();
            QVERIFY(!queue.paused());
        } else {
            w.mayKey = true;
            queue.resume();
        }
    }
    QTRY_VERIFY(queue.empty());
    QCoreApplication::processEvents();
    QCOMPARE(w.log, log);
    QCOMPARE(queue.answerBytes(), std::size_t(0));
}

void TstHostTextQueue::echoAndLevel() {
    // Each character keyed is told at its last key-up, before its request's answer; the fill
    // level is told as items enter and leave, and a drop empties it at once.
    Window w;
    Host host;
    std::vector<std::size_t> levels;
    QString echo;
    HostTextQueue* q = nullptr;
    HostTextQueue queue(w, host, {100, 100},
                        {{},
                         [&](char c) { echo += QLatin1Char(c) + w.log.right(1); },
                         [&] { levels.push_back(q->fillLevel()); }});
    q = &queue;
    w.queue = &queue;
    w.host = &host;
    queue.add(itemsOf(QStringLiteral("A~B"), w.log, queue),
              HostTextQueue::Answer{3, [&](HostTextQueue::AnswerEnd) { w.log += "<a>"; }});
    QCOMPARE(queue.fillLevel(), std::size_t(3));
    QTRY_VERIFY(queue.empty());
    QCOMPARE(w.log, QStringLiteral("|[A;B<a>;]"));
    // The log's last mark when each character was echoed: the character itself.
    QCOMPARE(echo, QStringLiteral("AABB"));
    QCOMPARE(levels, (std::vector<std::size_t>{3, 2, 1, 0}));

    levels.clear();
    w.mayKey = false;
    queue.add(itemsOf(QStringLiteral("CD"), w.log, queue));
    queue.drop();
    QCOMPARE(levels, (std::vector<std::size_t>{2, 0}));
    QVERIFY(queue.empty());
}

QTEST_MAIN(TstHostTextQueue)
#include "tst_host_text_queue.moc"
