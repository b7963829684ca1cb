#pragma once

#include "operator/host_keyer.h"
#include "operator/host_text_queue.h"
#include "operator/loopback_udp.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>
#include <string>

class HostKeyerWindow;

// Takes CW from programs on this computer (contest loggers): UDP datagrams on the loopback
// addresses, in the protocol of the Linux keying daemon (keyer/net_request.h). Its text is keyed
// through the window by a HostTextQueue; an abort that arrives while a character is keyed is
// found by a look at the sockets between two elements. Runs on the user-interface thread only.
class CwdaemonKeyer : public QObject, public HostKeyer {
public:
    explicit CwdaemonKeyer(HostKeyerWindow& window, QObject* parent = nullptr);
    ~CwdaemonKeyer() override;

    // Listens on 127.0.0.1 and ::1 at `port` (see LoopbackUdp::listen). Returns an empty text
    // on success, otherwise the system's reason. Listening again first ends what listened
    // before (see stop()).
    QString listen(std::uint16_t port);
    // Closes the sockets, drops the queued text and ends a tune hold (key up) and the logger's
    // PTT.
    void stop() override;
    // Keying is allowed again: the last speed asked for meanwhile is set, and the text that
    // waited is keyed.
    void resume() override;
    bool isListening() const { return m_udp.isListening(); }

    // Queued network text not yet keyed, in bytes (at most keyer::kNetQueueLimit).
    std::size_t queuedBytes() const { return m_queue.fillLevel(); }
    // Asked between two elements of a character of network text: whether an abort waits to be
    // handled. Reads the datagrams that have arrived (handled in order after the character) and
    // looks for an abort or a reset among them.
    bool abortWaiting() override;

    // Ends what the network asked for, as an abort request does: the queued text is dropped (its
    // answers say "break"), a tune hold and the logger's PTT end.
    void abort() override;

    bool tuneHeld() const override;
    void endTune() override;
    // TUNE from the window has taken over: the network's hold ends under the operator's, its
    // timer stops, and its line stays down when the operator's hold keys the same line (no gap
    // on the air), or goes up when it is another.
    void handTuneOver() override;

    QString textName() const override;
    bool textWaiting() const override { return !m_queue.empty(); }
    // The logger's weight (ESC 7, the daemon's -50..50) shapes its text to the end of the run;
    // the daemon's signs are keyed besides the keyboard's characters.
    keyer::TimingSettings timing(const keyer::TimingSettings& operators) const override;
    std::string elements(unsigned char code) const override;
    // Who this keyer is to the port's lines: its sends, its tune and its PTT hold.
    platform::LineOwner lineOwner() const override { return m_owner; }

private:
    using Datagram = LoopbackUdp::Datagram;
    void handle(const Datagram& request);
    void queueText(const std::string& text);
    void startTune(int seconds);
    void releasePtt();

    HostKeyerWindow& m_window;
    LoopbackUdp m_udp;
    HostTextQueue m_queue;
    std::optional<Datagram> m_pendingReply; // asked for, waiting for its text
    std::optional<int> m_waitingSpeed;      // asked for while keying was not allowed
    QTimer m_tuneTimer;                     // runs while a tune holds the port's line
    std::optional<int> m_weight;            // the logger's weight (ESC 7), as the keyer takes it
    platform::LineOwner m_owner = platform::KeyingLines::kOperator; // of the port's lines
};
