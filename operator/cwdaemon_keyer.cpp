#include "operator/cwdaemon_keyer.h"

#include "keyer/host_characters.h"
#include "keyer/net_request.h"
#include "operator/host_keyer_window.h"
#include "platform/serial/keying_lines.h"

#include <string_view>
#include <utility>
#include <vector>

namespace {

keyer::NetRequest parse(const QByteArray& data) {
    return keyer::parseNetRequest(std::string_view(data.constData(), data.size()));
}

} // namespace

CwdaemonKeyer::CwdaemonKeyer(HostKeyerWindow& window, QObject* parent)
    : QObject(parent), m_window(window),
      m_udp([this](const Datagram& d) { handle(d); }, keyer::kNetDatagramLimit),
      m_queue(window, *this, {keyer::kNetQueueLimit, keyer::kNetQueueLimit},
              {[this] { m_udp.handleReadAhead(); }, {}, {}}) {
    m_tuneTimer.setSingleShot(true);
    // A coarse timer may end the hold up to 5 % early.
    m_tuneTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tuneTimer, &QTimer::timeout, this, [this] { endTune(); });
    m_owner = m_window.hostLines().addOwner(QStringLiteral("logger"));
}

CwdaemonKeyer::~CwdaemonKeyer() {
    stop();
    m_window.hostLines().removeOwner(m_owner);
}

QString CwdaemonKeyer::listen(std::uint16_t port) {
    stop();
    return m_udp.listen(port);
}

void CwdaemonKeyer::stop() {
    m_udp.close();
    m_pendingReply.reset();
    m_queue.drop(); // the sockets are closed: no answer goes out
    endTune();
    releasePtt();
}

void CwdaemonKeyer::releasePtt() {
    m_window.hostLines().releasePtt(m_owner);
}

bool CwdaemonKeyer::abortWaiting() {
    return m_udp.readAheadFinds([](const QByteArray& data) {
        const keyer::NetRequestKind kind = parse(data).kind;
        return kind == keyer::NetRequestKind::Abort || kind == keyer::NetRequestKind::Reset;
    });
}

void CwdaemonKeyer::handle(const Datagram& request) {
    const keyer::NetRequest r = parse(request.data);
    platform::KeyingLines& lines = m_window.hostLines();
    switch (r.kind) {
    case keyer::NetRequestKind::Text:
        if (!r.echo.empty()) {
            // A caret text is answered with itself, as sent, once it has been keyed: the same
            // answer as one asked for with ESC h, and in its place (the daemon keeps one answer
            // for a text, the caret's).
            QByteArray echo(r.echo.data(), static_cast<qsizetype>(r.echo.size()));
            echo.append("\r\n");
            m_pendingReply = Datagram{request.socket, request.peer, request.port, std::move(echo)};
        }
        // A tune goes on: the text waits for its end, as the daemon keeps a tune (hostMayKey()).
        queueText(r.text);
        break;
    case keyer::NetRequestKind::Speed:
        if (m_window.hostMayKey())
            m_window.setHostSpeed(r.value);
        else
            m_waitingSpeed = r.value; // the speed box is not touched under a calibration
        break;
    case keyer::NetRequestKind::Abort:
        abort();
        break;
    case keyer::NetRequestKind::Ptt:
        if (r.value)
            lines.holdPtt(m_owner);
        else
            releasePtt();
        break;
    case keyer::NetRequestKind::PttLead:
        lines.setOwnerLead(m_owner, std::chrono::milliseconds(r.value));
        break;
    case keyer::NetRequestKind::Reset:
        // A reset answers nothing, as the daemon's: waiting answers are dropped.
        m_pendingReply.reset();
        m_queue.drop(HostTextQueue::DroppedAnswers::Silent);
        endTune();
        releasePtt();
        break;
    case keyer::NetRequestKind::Tune:
        startTune(r.value);
        break;
    case keyer::NetRequestKind::Reply: {
        // A line, as the daemon answers: clients read it up to its line end.
        QByteArray reply = QByteArrayLiteral("h");
        reply.append(r.text.data(), static_cast<qsizetype>(r.text.size()));
        reply.append("\r\n");
        m_pendingReply = Datagram{request.socket, request.peer, request.port, std::move(reply)};
        break;
    }
    case keyer::NetRequestKind::Pitch:
        m_window.setHostSidetonePitch(r.value);
        break;
    case keyer::NetRequestKind::Volume:
        m_window.setHostSidetoneVolume(r.value);
        break;
    case keyer::NetRequestKind::Weight:
        m_weight = keyer::weightFromDaemon(r.value);
        break;
    case keyer::NetRequestKind::Ignored:
        break;
    }
}

void CwdaemonKeyer::queueText(const std::string& text) {
    // One item a byte, so that the queue's limit is the daemon's in bytes: "+" and "-" step the
    // speed at their place, "~" and bytes no sign covers key nothing.
    std::vector<HostTextQueue::Item> items;
    items.reserve(std::min(text.size(), keyer::kNetQueueLimit));
    for (const char c : text) {
        if (items.size() >= keyer::kNetQueueLimit)
            break;
        const keyer::NetTextStep step = keyer::netTextStep(c);
        switch (step) {
        case keyer::NetTextStep::Key:
            items.push_back(HostTextQueue::key(c));
            break;
        case keyer::NetTextStep::Faster:
        case keyer::NetTextStep::Slower:
            items.push_back(HostTextQueue::action([this, step] {
                m_window.setHostSpeed(keyer::steppedSpeed(m_window.hostSpeed(), step));
            }));
            break;
        case keyer::NetTextStep::Nothing:
        case keyer::NetTextStep::Skipped:
            items.push_back(HostTextQueue::nothing());
            break;
        }
    }
    std::optional<HostTextQueue::Answer> answer;
    if (m_pendingReply) {
        // Given once this text has been keyed to its end; "break" when it is dropped, as the
        // daemon answers an aborted text.
        Datagram reply = std::move(*m_pendingReply);
        m_pendingReply.reset();
        const auto bytes = static_cast<std::size_t>(reply.data.size());
        answer = HostTextQueue::Answer{
            bytes, [this, reply = std::move(reply)](HostTextQueue::AnswerEnd end) {
                Datagram out = reply;
                if (end == HostTextQueue::AnswerEnd::Dropped)
                    out.data = QByteArrayLiteral("break\r\n");
                m_udp.send(out);
            }};
    }
    m_queue.add(std::move(items), std::move(answer));
}

void CwdaemonKeyer::resume() {
    if (m_waitingSpeed) {
        m_window.setHostSpeed(*m_waitingSpeed);
        m_waitingSpeed.reset();
    }
    m_queue.resume();
}

void CwdaemonKeyer::abort() {
    // As the daemon answers: every answer still waiting is "break", the one asked for ahead of a
    // text that has not come yet included; the next text is not answered.
    if (m_pendingReply) {
        Datagram p = std::move(*m_pendingReply);
        m_pendingReply.reset();
        p.data = QByteArrayLiteral("break\r\n");
        m_udp.send(p);
    }
    m_queue.drop(HostTextQueue::DroppedAnswers::Told);
    endTune();
    releasePtt(); // a logger's PTT ends with an abort
}

void CwdaemonKeyer::startTune(int seconds) {
    // A tune and network text never overlap: the text still queued is dropped.
    m_queue.drop(HostTextQueue::DroppedAnswers::Told);
    endTune();
    if (seconds <= 0 || !m_window.hostMayKey())
        return; // a hold of no length keys nothing (a click on the air otherwise)
    if (m_window.operatorTuning())
        return; // the operator holds the key: that hold is theirs to end
    platform::KeyingLines& lines = m_window.hostLines();
    const keyer::KeyLine line = lines.keyingLine();
    if (line == keyer::KeyLine::None)
        return; // no keying line chosen: nothing is keyed, as with TUNE
    // Held by the lines' owner, so that a port change or a close releases it on the old port:
    // PTT on, the network's lead, then key down. The hold's time starts with the carrier.
    lines.holdKey(m_owner, line);
    m_tuneTimer.start(seconds * 1000);
}

bool CwdaemonKeyer::tuneHeld() const {
    return m_tuneTimer.isActive() && m_window.hostLines().heldLine(m_owner) != keyer::KeyLine::None;
}

void CwdaemonKeyer::endTune() {
    m_tuneTimer.stop();
    // The line the hold keyed down is released, even when the keying line changed since; text
    // that waited for the end of the hold follows (after a character's gap).
    m_window.hostLines().releaseTune(m_owner);
}

void CwdaemonKeyer::handTuneOver() {
    // The operator's hold is already on: the network's ends under it, and a line that both held
    // stays down (no gap on the air).
    m_tuneTimer.stop();
    m_window.hostLines().releaseTune(m_owner);
}

QString CwdaemonKeyer::textName() const {
    return QStringLiteral("logger text");
}

keyer::TimingSettings CwdaemonKeyer::timing(const keyer::TimingSettings& operators) const {
    keyer::TimingSettings t = operators;
    if (m_weight)
        t.weight = *m_weight;
    return t;
}

std::string CwdaemonKeyer::elements(unsigned char code) const {
    return std::string(keyer::hostElementString(code));
}
