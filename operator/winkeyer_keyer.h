#pragma once

#include "keyer/winkeyer_protocol.h"
#include "keyer/winkeyer_status.h"
#include "operator/host_keyer.h"
#include "operator/host_text_queue.h"
#include "platform/host/pty_link.h"
#include "platform/serial/keying_lines.h"
#include "settings/winkeyer_settings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

class HostKeyerWindow;

// Takes CW from a program that drives a hardware keyer of the WinKeyer kind (fldigi, CQRLOG,
// QLog, loggers under Wine): a pseudo-terminal whose slave the host opens as its serial port,
// through a link (platform::PtyLink). The host's bytes are read into commands
// (keyer::winkeyer::Parser); its text is keyed through the window by a HostTextQueue with
// standard spacing at the speed it commands, each character echoed as it is keyed and the
// keyer's status told as it changes. A clear-buffer that arrives while a character is keyed is
// found by a look at the port between two elements. Runs on the user-interface thread only.
//
// What the host sets (speed pot, weight, ratio, Farnsworth, first extension, compensation, PTT
// lead and tail, the mode register) lasts until the host closes the port or the program ends;
// none of it is written to the operator's files.
class WinKeyerKeyer : public QObject, public HostKeyer {
public:
    // `settingsFolder`: where a relative link path (and the default link) is.
    WinKeyerKeyer(HostKeyerWindow& window, QString settingsFolder, QObject* parent = nullptr);
    ~WinKeyerKeyer() override;

    // Opens the port at the link these settings name when they enable it, or closes it. What
    // was open before is closed first (a host there is told closed). Returns false when the
    // port was asked for and could not be opened: errorText() says why.
    bool setSettings(const settings::WinKeyerSettings& s);
    // Opens the port with its link at `linkPath` (absolute). False: see errorText().
    bool open(const QString& linkPath);
    bool isOpen() const { return m_link.isOpen(); }
    // The link's path while the port is open, or the path that failed.
    QString linkPath() const { return m_link.linkPath(); }
    // The pseudo-terminal's own device (the link's target) while open.
    QString slavePath() const { return m_link.slavePath(); }
    // Whether a host has the port open (seen as the host opens and closes the device); a host
    // that has also sent host open (00 02) is hostOpened().
    bool hostConnected() const { return m_link.isHostOpen(); }
    bool hostOpened() const { return m_hostOpenCommand; }
    QString errorText() const { return m_link.errorText(); }
    // Called after the port opened or closed, or a host connected or went away.
    void setConnectionChanged(std::function<void()> changed) {
        m_connectionChanged = std::move(changed);
    }

    // What a paddle reads of this host's settings, and tells it.
    const keyer::winkeyer::ModeRegister& modeRegister() const { return m_mode; }
    // The software paddle (0x14): 0 none, 1 dit, 2 dah, 3 both.
    int softwarePaddle() const { return m_softwarePaddle; }
    int paddleSwitchpoint() const { return m_switchpoint; }
    // A paddle break-in begins or ends: the host is told (BREAKIN), and a break-in drops the
    // host's text as the keyer's own paddle does.
    void paddleBreakIn(bool on);
    // A character the paddle keyed: echoed to the host when the mode register asks for paddle
    // echo.
    void paddleKeyed(char c) override;

    // Bytes of the host's buffer waiting to be keyed (what XOFF and XON are told against).
    std::size_t bufferedBytes() const { return m_bufferedBytes; }

    // HostKeyer
    void breakIn(bool on) override { paddleBreakIn(on); }
    QString textName() const override;
    bool abortWaiting() override;
    void resume() override;
    void abort() override;
    bool textWaiting() const override { return !m_queue.empty(); }
    bool tuneHeld() const override;
    void endTune() override;
    void handTuneOver() override;
    void stop() override;
    keyer::TimingSettings timing(const keyer::TimingSettings& operators) const override;
    std::string elements(unsigned char code) const override;
    // Who this host is to the port's lines: its sends, its tunes, its PTT and its lead and tail.
    platform::LineOwner lineOwner() const override { return m_owner; }

    // Longest key down of a key-immediate tune (0x0B 1) before it ends by itself.
    static constexpr int kKeyImmediateLimitSeconds = 99;

private:
    using Event = keyer::winkeyer::Event;
    using Kind = keyer::winkeyer::Kind;

    // What one queued item stands for in the host's buffer.
    struct ItemInfo {
        std::size_t bytes = 1;
        bool key = false;
        bool merged = false; // a merged prosign, under a code of its own
    };

    void hostBytes(const QByteArray& bytes);
    void slaveOpened();
    void slaveClosed();
    void handleReadAhead();
    void handle(const Event& e);
    void queue(HostTextQueue::Item item, std::size_t bytes, bool key, bool merged = false);
    void queueCharacter(std::uint8_t byte);
    void queueProsign(std::uint8_t first, std::uint8_t second);
    // The host's state back to the keyer's power-on (host open, close, reset).
    void resetHost();
    void dropText();
    void levelChanged();
    void afterCharacter();
    void keyed(char c);
    void checkIdle();
    void setBusy(bool busy);
    void tell(std::optional<std::uint8_t> status);
    void answer(const std::vector<std::uint8_t>& bytes);
    void setSpeed(int wpm);
    void startTune(int seconds);
    void holdPtt(bool on);
    void setLead(int lead, int tail);
    void updatePause();
    void changed();

    HostKeyerWindow& m_window;
    const QString m_settingsFolder;
    platform::PtyLink m_link;
    HostTextQueue m_queue;
    keyer::winkeyer::Parser m_parser;
    keyer::winkeyer::StatusMachine m_status;
    keyer::winkeyer::SpeedPot m_pot;
    keyer::winkeyer::ModeRegister m_mode;
    std::function<void()> m_connectionChanged;

    // Read between two elements and not yet handled; the parser's state after them, to find a
    // clear-buffer among them without acting on anything.
    QByteArray m_readAhead;
    keyer::winkeyer::Parser m_aheadParser;
    bool m_abortAhead = false;

    std::deque<ItemInfo> m_items; // one per item in m_queue, in order
    std::size_t m_bufferedBytes = 0;
    bool m_busy = false;
    bool m_inCharacter = false;
    bool m_idleCheckPosted = false;
    bool m_hostOpenCommand = false;

    // Merged prosigns (0x1B) waiting, each keyed as one character under a code of its own.
    static constexpr unsigned char kMergedFirst = 0x80;
    static constexpr std::size_t kMergedCodes = 128;
    std::array<std::string, kMergedCodes> m_merged;
    std::array<std::string, kMergedCodes> m_mergedEcho;
    std::size_t m_nextMerged = 0;
    std::size_t m_mergedQueued = 0;

    // The host's settings.
    std::optional<int> m_weight;
    std::optional<double> m_ratio;
    std::optional<int> m_farnsworth;
    std::optional<int> m_firstExtensionMs;
    std::optional<int> m_compensationMs;
    std::optional<int> m_waitingSpeed;        // asked for while keying was not allowed
    std::optional<int> m_speedBeforeBuffered; // the speed before a buffered change (0x1C)
    int m_softwarePaddle = 0;
    int m_switchpoint = 50;
    bool m_hostPaused = false;   // 0x06 1
    QTimer m_waitTimer;          // a buffered wait (0x1A) under way
    QTimer m_tuneTimer;          // runs while a tune of this host holds the key
    bool m_tuneEndsWait = false; // the tune is a buffered key-down (0x19): text follows its end
    platform::LineOwner m_owner = platform::KeyingLines::kOperator; // of the port's lines
};
