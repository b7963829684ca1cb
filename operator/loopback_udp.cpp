#include "operator/loopback_udp.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <utility>

namespace {

// Datagrams handled in one go before the program goes on; the socket reports the rest again, so
// a sender that never stops cannot hold the program in the reading.
constexpr int kDatagramsPerRead = 64;
// Datagrams read ahead during a busy spell, at most; the rest wait in the socket.
constexpr std::size_t kReadAheadLimit = 64;

} // namespace

LoopbackUdp::LoopbackUdp(std::function<void(const Datagram&)> handle, qint64 maxLength,
                         QObject* parent)
    : QObject(parent), m_handle(std::move(handle)), m_maxLength(maxLength) {}

LoopbackUdp::~LoopbackUdp() {
    close();
}

QString LoopbackUdp::listen(std::uint16_t port) {
    close();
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
            close();
            return reason;
        }
        QUdpSocket* s = socket.get();
        connect(s, &QUdpSocket::readyRead, this, [this, s] { readDatagrams(s); });
        m_sockets.push_back(std::move(socket));
    }
    return {};
}

void LoopbackUdp::close() {
    // A socket may be closed from inside a handler that its own signal started: it is deleted
    // once the event loop has left that handler.
    for (auto& socket : m_sockets) {
        socket->disconnect(this);
        socket->close();
        socket.release()->deleteLater();
    }
    m_sockets.clear();
    m_readAhead.clear();
    m_found = false;
}

std::optional<LoopbackUdp::Datagram> LoopbackUdp::receive(QUdpSocket* socket) {
    while (socket->hasPendingDatagrams()) {
        // A longer datagram is cut here, by the socket: memory stays bounded.
        const QNetworkDatagram d = socket->receiveDatagram(m_maxLength);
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

bool LoopbackUdp::readAheadFinds(const std::function<bool(const QByteArray&)>& wanted) {
    if (m_found)
        return true;
    for (const auto& socket : m_sockets) {
        while (m_readAhead.size() < kReadAheadLimit) {
            std::optional<Datagram> d = receive(socket.get());
            if (!d)
                break;
            if (wanted(d->data))
                m_found = true;
            m_readAhead.push_back(std::move(*d));
        }
    }
    return m_found;
}

void LoopbackUdp::handleReadAhead() {
    while (!m_readAhead.empty()) {
        const Datagram d = std::move(m_readAhead.front());
        m_readAhead.pop_front();
        m_handle(d);
        if (m_sockets.empty())
            break;
    }
    m_readAhead.clear();
    m_found = false;
}

void LoopbackUdp::readDatagrams(QUdpSocket* socket) {
    handleReadAhead();
    for (int i = 0; i < kDatagramsPerRead; ++i) {
        const std::optional<Datagram> d = receive(socket);
        if (!d)
            break;
        m_handle(*d);
        // A request may have closed the sockets; stop reading then.
        if (m_sockets.empty())
            return;
    }
}

void LoopbackUdp::send(const Datagram& reply) {
    for (const auto& s : m_sockets) {
        if (s.get() == reply.socket) {
            s->writeDatagram(reply.data, reply.peer, reply.port);
            return;
        }
    }
}
