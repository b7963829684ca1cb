#include "operator/network_keyer.h"

#include "keyer/host_characters.h"
#include "keyer/net_request.h"

#include <QNetworkDatagram>
#include <QScopedValueRollback>
#include <QUdpSocket>

#include <utility>

namespace {

// Datagrams handled in one go before the keyer goes on; the socket reports the rest again, so a
// sender that never stops cannot hold the keyer in the reading.
constexpr int kDatagramsPerRead = 64;
// Datagrams read ahead during a character, at most; the rest wait in the socket.
constexpr std::size_t kReadAheadLimit = 64;

} // namespace

NetworkKeyer::NetworkKeyer(Window window, QObject* parent)
    : QObject(parent), m_window(std::move(window)) {
    m_tuneTimer.setSingleShot(true);
    // A coarse timer may end the hold up to 5 % early.
    m_tuneTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tuneTimer, &QTimer::timeout, this, [this] { endTune(); });
}

NetworkKeyer::~NetworkKeyer() {
    stop();
}

QString NetworkKeyer::listen(std::uint16_t port) {
    stop();
    // Loopback only: whoever can send this program a datagram can key the transmitter.
    const QHostAddress addresses[] = {QHostAddress(QHostAddress::LocalHost),
                                      QHostAddress(QHostAddress::LocalHostIPv6)};
    for (const QHostAddress& address : addresses) {
        auto socket = std::make_unique<QUdpSocket>();
        // Not shared: a second keyer (or a daemon) on the same port must make this bind fail,
        // not split the datagrams between the two.
        if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
            const bool noIpv6 =
                address.protocol() == QAbstractSocket::IPv6Protocol &&
                (socket->error() == QAbstractSocket::UnsupportedSocketOperationError ||
                 socket->error() == QAbstractSocket::SocketAddressNotAvailableError);
            if (noIpv6)
                continue; // a computer without IPv6 is heard on 127.0.0.1 alone
            const QString reason = socket->errorString();
            closeSockets();
            return reason;
        }
        QUdpSocket* s = socket.get();
        connect(s, &QUdpSocket::readyRead, this, [this, s] { readDatagrams(s); });
        m_sockets.push_back(std::move(socket));
    }
    return {};
}

void NetworkKeyer::stop() {
    closeSockets();
    dropQueue();
    endTune();
    lines().release(platform::LineOwner::LoggerPtt);
}

platform::KeyingLines& NetworkKeyer::lines() const {
    return m_window.port->lines();
}

bool NetworkKeyer::isListening() const {
    return !m_sockets.empty();
}

std::vector<QHostAddress> NetworkKeyer::boundAddresses() const {
    std::vector<QHostAddress> addresses;
    for (const auto& socket : m_sockets)
        addresses.push_back(socket->localAddress());
    return addresses;
}

void NetworkKeyer::closeSockets() {
    // A socket may be closed from inside a handler that its own signal started: it is deleted
    // once the event loop has left that handler.
    for (auto& socket : m_sockets) {
        socket->disconnect(this);
        socket->close();
        socket.release()->deleteLater();
    }
    m_sockets.clear();
    m_readAhead.clear();
    m_abortWaiting = false;
    m_pendingReply.reset();
}

std::optional<NetworkKeyer::Datagram> NetworkKeyer::receive(QUdpSocket* socket) {
    while (socket->hasPendingDatagrams()) {
        // A longer datagram is cut here, by the socket: memory stays bounded.
        const QNetworkDatagram d = socket->receiveDatagram(keyer::kNetDatagramLimit);
        if (!d.isValid())
            return std::nullopt;
        // Bound to loopback, so only this computer can reach the socket; checked once more.
        if (!d.senderAddress().isLoopback())
            continue;
        return Datagram{socket, d.senderAddress(), static_cast<std::uint16_t>(d.senderPort()),
                        d.data()};
    }
    return std::nullopt;
}

bool NetworkKeyer::abortWaiting() {
    if (m_abortWaiting)
        return true;
    for (const auto& socket : m_sockets) {
        while (m_readAhead.size() < kReadAheadLimit) {
            std::optional<Datagram> d = receive(socket.get());
            if (!d)
                break;
            const keyer::NetRequestKind kind =
                keyer::parseNetRequest(std::string_view(d->data.constData(), d->data.size())).kind;
            if (kind == keyer::NetRequestKind::Abort || kind == keyer::NetRequestKind::Reset)
                m_abortWaiting = true;
            m_readAhead.push_back(std::move(*d));
        }
    }
    return m_abortWaiting;
}

void NetworkKeyer::handleReadAhead() {
    while (!m_readAhead.empty()) {
        const Datagram d = std::move(m_readAhead.front());
        m_readAhead.pop_front();
        handle(d);
        if (m_sockets.empty())
            break;
    }
    m_readAhead.clear();
    m_abortWaiting = false;
}

void NetworkKeyer::readDatagrams(QUdpSocket* socket) {
    handleReadAhead();
    for (int i = 0; i < kDatagramsPerRead; ++i) {
        const std::optional<Datagram> d = receive(socket);
        if (!d)
            break;
        handle(*d);
        // A request may have closed the sockets (none does now); stop reading then.
        if (m_sockets.empty())
            return;
    }
}

void NetworkKeyer::handle(const Datagram& request) {
    const keyer::NetRequest r =
        keyer::parseNetRequest(std::string_view(request.data.constData(), request.data.size()));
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
        // A tune goes on: the text waits for its end, as the daemon keeps a tune (mayKey()).
        queueText(r.text);
        break;
    case keyer::NetRequestKind::Speed:
        if (m_window.mayKey())
            m_window.setSpeed(r.value);
        else
            m_waitingSpeed = r.value; // the speed box is not touched under a calibration
        break;
    case keyer::NetRequestKind::Abort:
        abort();
        break;
    case keyer::NetRequestKind::Ptt:
        if (r.value)
            lines().holdPtt(platform::LineOwner::LoggerPtt);
        else
            lines().release(platform::LineOwner::LoggerPtt);
        break;
    case keyer::NetRequestKind::PttLead:
        lines().setNetworkLead(std::chrono::milliseconds(r.value));
        break;
    case keyer::NetRequestKind::Reset:
        // A reset answers nothing, as the daemon's: waiting answers are dropped.
        m_pendingReply.reset();
        dropQueue(Answers::Drop);
        endTune();
        lines().release(platform::LineOwner::LoggerPtt);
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
        if (m_window.sidetonePitch)
            m_window.sidetonePitch(r.value);
        break;
    case keyer::NetRequestKind::Volume:
        if (m_window.sidetoneVolume)
            m_window.sidetoneVolume(r.value);
        break;
    case keyer::NetRequestKind::Weight:
        m_weight = keyer::weightFromDaemon(r.value);
        break;
    case keyer::NetRequestKind::Ignored:
        break;
    }
}

void NetworkKeyer::queueText(const std::string& text) {
    if (m_head > 0) {
        m_text.erase(0, m_head);
        m_head = 0;
    }
    const std::uint64_t start = m_entered;
    const std::size_t taken = keyer::appendBounded(m_text, text, keyer::kNetQueueLimit);
    m_entered += taken;
    if (taken > 0)
        m_starts.push_back(start);
    if (m_pendingReply) {
        // Answered once this text has been keyed to its end (or dropped). Replies count against
        // a bound of their own.
        Datagram p = std::move(*m_pendingReply);
        m_pendingReply.reset();
        if (m_replyBytes + static_cast<std::size_t>(p.data.size()) <= keyer::kNetQueueLimit) {
            m_replyBytes += static_cast<std::size_t>(p.data.size());
            m_replies.push_back({m_entered, std::move(p)});
        }
    }
    sendDueReplies(); // a text cut away whole is done at once
    postDrain();
}

void NetworkKeyer::postDrain() {
    if (!m_drainPosted && m_head < m_text.size()) {
        // Keyed from the event loop, not inside the socket's signal: the socket reports new
        // datagrams (an abort) only once its handler has returned.
        m_drainPosted = true;
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }
}

void NetworkKeyer::resume() {
    if (m_waitingSpeed) {
        m_window.setSpeed(*m_waitingSpeed);
        m_waitingSpeed.reset();
    }
    postDrain();
}

void NetworkKeyer::drain() {
    m_drainPosted = false;
    // A datagram that arrives while the queue is being keyed only adds to the queue; this loop
    // keys it.
    if (m_draining)
        return;
    const QScopedValueRollback draining(m_draining, true);
    // Each text request is a send of its own for the keyed speed; the last one ends with the loop.
    bool sending = false;
    const auto endSend = [this, &sending] {
        if (std::exchange(sending, false) && m_window.sendEnds)
            m_window.sendEnds();
    };
    // While keying is not allowed the text waits; resume() starts the keying again.
    while (m_head < m_text.size() && m_window.mayKey()) {
        if (!m_starts.empty() && m_starts.front() == m_left) {
            m_starts.pop_front();
            endSend();
            m_window.startText();
        }
        const char c = m_text[m_head++];
        ++m_left;
        const keyer::NetTextStep step = keyer::netTextStep(c);
        switch (step) {
        case keyer::NetTextStep::Key: {
            // An answer whose text ends with this character (or with steps that key nothing
            // after it) goes out at the character's last key-up, as the daemon answers.
            const std::uint64_t doneAt = m_left + keyedNothingAhead();
            const bool answers = !m_replies.empty() && m_replies.front().at <= doneAt;
            if (!std::exchange(sending, true) && m_window.sendBegins)
                m_window.sendBegins();
            // Keys it and lets pending events run: requests that arrived meanwhile are handled
            // here, an abort empties the queue and this loop ends.
            m_window.keyCharacter(
                c, answers ? std::function<void()>([this, doneAt] { sendRepliesDueAt(doneAt); })
                           : std::function<void()>());
            // Datagrams read ahead while it was keyed (an abort that cut it short) come next.
            handleReadAhead();
            break;
        }
        case keyer::NetTextStep::Faster:
        case keyer::NetTextStep::Slower:
            m_window.setSpeed(keyer::steppedSpeed(m_window.speed(), step));
            break;
        case keyer::NetTextStep::Nothing:
        case keyer::NetTextStep::Skipped:
            break;
        }
        sendDueReplies();
    }
    endSend();
}

void NetworkKeyer::abort() {
    // As the daemon answers: every answer still waiting is "break", the one asked for ahead of a
    // text that has not come yet included; the next text is not answered.
    if (m_pendingReply) {
        Datagram p = std::move(*m_pendingReply);
        m_pendingReply.reset();
        p.data = QByteArrayLiteral("break\r\n");
        sendReply(p);
    }
    dropQueue(Answers::Break);
    endTune();
    lines().release(platform::LineOwner::LoggerPtt); // a logger's PTT ends with an abort
}

void NetworkKeyer::dropQueue(Answers answers) {
    m_text.clear();
    m_head = 0;
    m_left = m_entered;
    m_starts.clear();
    // The answers of texts keyed to their end are sent; those left were dropped here: they are
    // answered "break", as the daemon answers an aborted text, or not at all after a reset.
    if (answers == Answers::Drop) {
        m_replies.clear();
        m_replyBytes = 0;
    }
    for (Reply& r : m_replies) {
        // Counted as what is sent, so that the bound of the answers comes back to 0.
        m_replyBytes -= static_cast<std::size_t>(r.datagram.data.size());
        r.datagram.data = QByteArrayLiteral("break\r\n");
        m_replyBytes += static_cast<std::size_t>(r.datagram.data.size());
    }
    sendDueReplies();
}

std::uint64_t NetworkKeyer::keyedNothingAhead() const {
    std::uint64_t n = 0;
    for (std::size_t i = m_head;
         i < m_text.size() && keyer::netTextStep(m_text[i]) != keyer::NetTextStep::Key; ++i)
        ++n;
    return n;
}

void NetworkKeyer::sendDueReplies() {
    sendRepliesDueAt(m_left);
}

void NetworkKeyer::sendRepliesDueAt(std::uint64_t left) {
    while (!m_replies.empty() && m_replies.front().at <= left) {
        const Reply r = std::move(m_replies.front());
        m_replies.pop_front();
        m_replyBytes -= static_cast<std::size_t>(r.datagram.data.size());
        sendReply(r.datagram);
    }
}

void NetworkKeyer::sendReply(const Datagram& reply) {
    // Answered from the socket that heard the request, while it is still open.
    for (const auto& s : m_sockets) {
        if (s.get() == reply.socket) {
            s->writeDatagram(reply.data, reply.peer, reply.port);
            return;
        }
    }
}

void NetworkKeyer::startTune(int seconds) {
    // A tune and network text never overlap: the text still queued is dropped.
    dropQueue();
    endTune();
    if (seconds <= 0 || !m_window.mayKey())
        return; // a hold of no length keys nothing (a click on the air otherwise)
    if (m_window.operatorTuning && m_window.operatorTuning())
        return; // the operator holds the key: that hold is theirs to end
    const keyer::KeyLine line = m_window.keyingLine();
    if (line == keyer::KeyLine::None)
        return; // no keying line chosen: nothing is keyed, as with TUNE
    // Held by the lines' owner, so that a port change or a close releases it on the old port:
    // PTT on, the network's lead, then key down. The hold's time starts with the carrier.
    lines().holdKey(platform::LineOwner::NetworkTune, line, true);
    m_tuneTimer.start(seconds * 1000);
}

bool NetworkKeyer::tuneHeld() const {
    return m_tuneTimer.isActive() && lines().holds(platform::LineOwner::NetworkTune);
}

void NetworkKeyer::endTune() {
    m_tuneTimer.stop();
    // The line the hold keyed down is released, even when the keying line changed since; text
    // that waited for the end of the hold follows (after a character's gap).
    lines().release(platform::LineOwner::NetworkTune);
}

void NetworkKeyer::handTuneOver() {
    // The operator's hold is already on: the network's ends under it, and a line that both held
    // stays down (no gap on the air).
    m_tuneTimer.stop();
    lines().release(platform::LineOwner::NetworkTune);
}

QString NetworkKeyer::textName() const {
    return QStringLiteral("logger text");
}

keyer::TimingSettings NetworkKeyer::timing(const keyer::TimingSettings& operators) const {
    keyer::TimingSettings t = operators;
    if (m_weight)
        t.weight = *m_weight;
    return t;
}

std::string NetworkKeyer::elements(unsigned char code) const {
    return std::string(keyer::hostElementString(code));
}
