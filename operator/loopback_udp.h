#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QUdpSocket;

// UDP datagrams from programs on this computer: sockets bound to the loopback addresses alone,
// each datagram handed on in the order it came, answers sent back to where a request came from.
// Knows no protocol. Runs on the user-interface thread only.
class LoopbackUdp : public QObject {
public:
    // A datagram with the socket it came in on and its peer: the sender of a request, or where
    // an answer goes.
    struct Datagram {
        QUdpSocket* socket = nullptr;
        QHostAddress peer;
        std::uint16_t port = 0;
        QByteArray data;
    };

    // `handle` is told each datagram heard, in order; `maxLength` cuts longer ones.
    LoopbackUdp(std::function<void(const Datagram&)> handle, qint64 maxLength,
                QObject* parent = nullptr);
    ~LoopbackUdp() override;

    // Listens on 127.0.0.1 and ::1 at `port` (::1 is left out where the computer has no IPv6).
    // Returns an empty text on success; otherwise the system's reason, and nothing listens.
    // Listening again first closes what listened before.
    QString listen(std::uint16_t port);
    // Closes the sockets; datagrams read ahead are forgotten.
    void close();
    bool isListening() const { return !m_sockets.empty(); }

    // A zero-wait look (no clock involved) while the program is busy: reads the datagrams that
    // have arrived, without handling them, and says whether one of them, or one read ahead
    // before, is `wanted`. They are handled in order by handleReadAhead().
    bool readAheadFinds(const std::function<bool(const QByteArray&)>& wanted);
    // Hands on the datagrams read ahead, in the order they came.
    void handleReadAhead();

    // Sends `reply` from the socket that heard its request, while that socket is still open.
    void send(const Datagram& reply);

private:
    // The next datagram from this computer waiting on `socket` (others are read and dropped);
    // none when nothing waits.
    std::optional<Datagram> receive(QUdpSocket* socket);
    void readDatagrams(QUdpSocket* socket);

    const std::function<void(const Datagram&)> m_handle;
    const qint64 m_maxLength;
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    std::deque<Datagram> m_readAhead;
    bool m_found = false; // a wanted datagram is among those read ahead
};
