#pragma once

#include "keyer/character_keyer.h"
#include "operator/host_keyer.h"
#include "platform/serial/com_port.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QUdpSocket;

// Takes CW from programs on this computer: UDP datagrams on the loopback addresses, in the
// protocol of the Linux keying daemon (keyer/net_request.h). Text is queued and keyed one
// character at a time through the window's send procedure, which lets pending events run after
// each character, so new datagrams (an abort) and the operator's own commands are handled
// between two characters. Runs on the user-interface thread only.
class NetworkKeyer : public QObject, public HostKeyer {
public:
    // What the keyer needs of the operator window.
    struct Window {
        // A text request begins: the keyboard line is cleared, as a message send clears it.
        std::function<void()> startText;
        // The characters keyed between these two calls are one send, whose speed is measured:
        // the keyed part of one text request (or of its rest, after keying waited).
        std::function<void()> sendBegins;
        std::function<void()> sendEnds;
        // Keys one character through the keyboard line, then lets pending events run. The
        // second argument, when set, runs at the character's last key-up.
        std::function<void(char, std::function<void()>)> keyCharacter;
        // The speed box: its value, and a new value (clamped by the box; the speed model
        // follows).
        std::function<int()> speed;
        std::function<void(int)> setSpeed;
        // False while the keyer's own calibration runs or a tune holds the key: network text
        // and speed requests wait for its end (resume()), a tune is refused under a
        // calibration, so nothing touches the measured run and no text ends a hold.
        std::function<bool()> mayKey;
        // The line that keys, read when a tune begins, and the port that switches it and holds
        // a tune's line.
        std::function<keyer::KeyLine()> keyingLine;
        platform::TComPort* port = nullptr;
        // Whether TUNE from the window holds the key down: that hold is the operator's, and a
        // tune asked for over the network neither starts nor ends it.
        std::function<bool()> operatorTuning;
        // The sidetone's pitch (ESC 3: Hz, 0 silences it) and volume (ESC g: percent), within
        // the daemon's ranges. Optional.
        std::function<void(int)> sidetonePitch;
        std::function<void(int)> sidetoneVolume;
    };

    explicit NetworkKeyer(Window window, QObject* parent = nullptr);
    ~NetworkKeyer() override;

    // Listens on 127.0.0.1 and ::1 at `port` (::1 is left out where the computer has no IPv6).
    // Returns an empty text on success; otherwise the system's reason, and nothing listens.
    // Listening again first ends what listened before (see stop()).
    QString listen(std::uint16_t port);
    // Closes the sockets, drops the queued text and ends a tune hold (key up).
    void stop() override;
    // Keying is allowed again: the last speed asked for meanwhile is set, and the text that
    // waited is keyed.
    void resume() override;
    bool isListening() const;
    // The addresses the sockets are bound to.
    std::vector<QHostAddress> boundAddresses() const;

    // Queued network text not yet keyed, in bytes (at most keyer::kNetQueueLimit).
    std::size_t queuedBytes() const { return m_text.size() - m_head; }
    // Asked between two elements of a character of network text: whether an abort waits to be
    // handled. Reads the datagrams that have arrived (without handling them; they are handled in
    // order after the character) and looks for an abort among them.
    bool abortWaiting() override;

    // Ends what the network asked for, as an abort request does: the queued text is dropped (its
    // answers say "break") and a tune hold ends.
    void abort() override;

    // Whether a tune hold keys the line down now.
    bool tuneHeld() const override;
    // Ends a tune hold: its line goes to key up.
    void endTune() override;
    // TUNE from the window has taken over: the network's hold ends under the operator's, its
    // timer stops, and its line stays down when the operator's hold keys the same line (no gap
    // on the air), or goes up when it is another.
    void handTuneOver() override;

    QString textName() const override;
    bool textWaiting() const override { return queuedBytes() > 0; }
    // The logger's weight (ESC 7, the daemon's -50..50) shapes its text to the end of the run;
    // the daemon's signs are keyed besides the keyboard's characters.
    keyer::TimingSettings timing(const keyer::TimingSettings& operators) const override;
    std::string elements(unsigned char code) const override;

private:
    // A datagram with the socket it came in on and its peer: the sender of a request, or where
    // an answer goes.
    struct Datagram {
        QUdpSocket* socket;
        QHostAddress peer;
        std::uint16_t port;
        QByteArray data;
    };
    struct Reply {
        std::uint64_t at; // sent when this many bytes have left the queue
        Datagram datagram;
    };

    // The next datagram from this computer waiting on `socket` (others are read and dropped);
    // none when nothing waits. A zero-wait look: no clock is involved.
    std::optional<Datagram> receive(QUdpSocket* socket);
    void readDatagrams(QUdpSocket* socket);
    // Handles the datagrams read ahead by abortWaiting, in the order they came.
    void handleReadAhead();
    void handle(const Datagram& request);
    void queueText(const std::string& text);
    void postDrain();
    void drain();
    // What becomes of the answers of the texts dropped: "break", or nothing.
    enum class Answers { Break, Drop };
    void dropQueue(Answers answers = Answers::Break);
    void sendDueReplies();
    // Sends the answers due once `left` bytes have left the queue.
    void sendRepliesDueAt(std::uint64_t left);
    // How many characters from the head of the queue on key nothing ("+", "-", "~", skipped
    // bytes).
    std::uint64_t keyedNothingAhead() const;
    void sendReply(const Datagram& reply);
    void startTune(int seconds);
    platform::KeyingLines& lines() const;
    void closeSockets();

    Window m_window;
    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;

    // The queue: bytes m_head.. of m_text wait to be keyed. Counting every byte that ever
    // entered (m_entered) and left (m_left) places the request starts and the replies.
    std::string m_text;
    std::size_t m_head = 0;
    std::uint64_t m_entered = 0;
    std::uint64_t m_left = 0;
    std::deque<std::uint64_t> m_starts;     // where each queued text request begins
    std::deque<Reply> m_replies;            // in queue order
    std::size_t m_replyBytes = 0;           // bytes of the queued replies
    std::optional<Datagram> m_pendingReply; // asked for, waiting for its text
    std::deque<Datagram> m_readAhead;
    bool m_abortWaiting = false;
    bool m_draining = false;
    bool m_drainPosted = false;

    std::optional<int> m_waitingSpeed; // asked for while keying was not allowed
    QTimer m_tuneTimer;                // runs while a tune holds the port's line
    std::optional<int> m_weight;       // the logger's weight (ESC 7), as the keyer takes it
};
