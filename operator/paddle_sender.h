#pragma once

#include "keyer/paddle.h"
#include "keyer/paddle_decoder.h"
#include "platform/serial/keying_lines.h"
#include "platform/serial/paddle_input.h"
#include "settings/paddle_settings.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A paddle as one more sender: its contacts are read from a serial port's status lines, an idle
// watch wakes the message loop when they change, and a send by paddle keys the line unit by unit
// through the lines' owner, as its own owner of the lines ("paddle"): PTT on with its lead before
// the first element, off the tail after its last key-up. No widget here: the window shows what it
// tells (the decoded characters, the watchdog) and wires its break-in into the other sends.
//
// The unit is the keyboard's: the speed model's steps per unit, waited in passes of the inner
// loop count. The contacts are read at the start of each unit and again every few passes inside
// it (about every millisecond), so that a contact tapped within a unit is remembered and a
// closing while the key is idle keys down within about a millisecond. A send ends when the keyer
// has been idle (key up, nothing closed or remembered) for a word's gap.
class PaddleSender {
public:
    // What a unit is now, read at the start of each send.
    struct Pace {
        std::int64_t unitSteps = 0; // busy-loop steps of one unit
        int wpm = 0;                // the set speed (the watchdog's bound in units)
        double unitSeconds = 0;     // what a unit lasts, to sample about every millisecond
        int wordGapUnits = 7;       // idle units after which a send ends
    };
    struct Environment {
        std::function<Pace()> pace;
        std::function<std::int32_t()> innerLoopCount; // read at every pass
        // The keying port's descriptor (-1: closed), for a paddle on the keying port.
        std::function<int()> keyingDescriptor;
        // Why these settings cannot be used (paddleSettingsProblem with the lines in force); empty
        // when they can.
        std::function<QString(const settings::PaddleSettings&)> problem;
        // Asked before each unit of a paddle send: true ends it at once, key up.
        std::function<bool()> stop;
    };
    // How often the idle watch looks at the contacts: a closing is seen within this, and the
    // watch costs about 2 % of one processor here (a wait on the status lines is not used: the
    // 8250 reports no change in loopback and RI only as it drops).
    static constexpr std::chrono::microseconds kWatchPeriod{2000};

    PaddleSender(platform::KeyingLines& lines, Environment environment);
    ~PaddleSender();
    PaddleSender(const PaddleSender&) = delete;
    PaddleSender& operator=(const PaddleSender&) = delete;

    // Puts `s` in force: the port closed or detached, then (when enabled and usable) attached to
    // the keying port's descriptor or the paddle's own device opened with its supply, and the idle
    // watch started. Also after the keying port was opened again (reattach()).
    void setSettings(const settings::PaddleSettings& s);
    void reattach() { setSettings(m_settings); }
    // Lets go of the port before the keying port closes (a port change, the end): the watch ends,
    // a supply on the keying port rests, and nothing is read until setSettings() or reattach().
    void detach();
    const settings::PaddleSettings& settings() const { return m_settings; }
    // Why the paddle does not key with the settings in force (a setting refused, the device not
    // opened, the keying port closed); empty when it keys or is not enabled.
    const QString& problem() const { return m_problem; }
    // Enabled, and its contacts can be read.
    bool active() const { return m_active; }

    // The contacts now, as wired (Dit input, Dah input; swap not applied), with transmit off too;
    // both open when the paddle is not active.
    keyer::Contacts contacts();

    // Told of each character decoded from the elements a paddle send keyed, and of a space
    // between words; every listener added is told, in the order added.
    void onDecoded(std::function<void(const QString&)> told) {
        m_decoded.push_back(std::move(told));
    }
    // Told true before a paddle send's first element (before its PTT and lead) and false after
    // its end.
    void onSending(std::function<void(bool)> told) { m_sendingTold = std::move(told); }
    // Told when the watchdog stopped a contact held closed too long.
    void onWatchdog(std::function<void()> told) { m_watchdog = std::move(told); }
    // Told when the idle watch saw a change (from the message loop); unless told otherwise, a
    // paddle send runs then.
    void onWake(std::function<void()> wake) { m_wake = std::move(wake); }

    // The contacts read from `source` in place of the port (tests): the idle watch does not run.
    void setContactSource(std::function<keyer::Contacts()> source);

    // A paddle send: from the first element to a word's gap of idle, at once, on this thread.
    // Nothing when the paddle is not active, a send by paddle is under way, or nothing is closed.
    void run();
    bool sending() const { return m_sending; }

    // For the other sends' stop: true when a contact is closed (not one the watchdog holds off,
    // nor one held since a stop) while no paddle send runs. Once seen, it answers true until the
    // paddle's send runs. closedNow() reads the contacts at each call (once a unit);
    // closedForBreakIn() is cheap enough for every pass of a unit: it reads them every
    // `checkEveryPasses()` calls only.
    bool closedNow();
    bool closedForBreakIn();
    // The other send was cut this many steps into the key-up after its element: the paddle's
    // first element waits them first, key up, so that a unit's space separates the two.
    void owesSpace(std::int64_t steps) { m_owedSteps = steps; }
    // `steps` of a unit less what the looks at the contacts within it cost (measured once on
    // the port), so that a unit watched lasts as long as one that is not.
    std::int64_t stepsBesideReads(std::int64_t steps, std::int32_t innerLoopCount) const;
    // Passes of the inner loop count that make about one millisecond at the pace now (more
    // where a look at the port costs more than 20 µs).
    int checkEveryPasses() const { return m_everyPasses; }
    void updatePace();

    // Units keyed since the start (tests script the contacts by unit).
    std::int64_t unitsKeyed() const { return m_units; }
    platform::LineOwner lineOwner() const { return m_owner; }
    keyer::PaddleMode mode() const { return m_keyer.mode(); }

private:
    keyer::Contacts read();
    bool closed(const keyer::Contacts& c) const { return c.dit || c.dah; }
    void tell(const std::string& text);
    void opened(const keyer::Contacts& c);
    void startWatch();
    void measureReadCost();

    platform::KeyingLines& m_lines;
    Environment m_env;
    platform::LineOwner m_owner;
    settings::PaddleSettings m_settings;
    QString m_problem;
    bool m_active = false;
    platform::PaddleReader m_reader;
    std::unique_ptr<platform::PaddleWatcher> m_watcher;
    std::function<keyer::Contacts()> m_source;
    keyer::PaddleKeyer m_keyer;
    keyer::PaddleDecoder m_decoder;
    std::vector<std::function<void(const QString&)>> m_decoded;
    std::function<void(bool)> m_sendingTold;
    std::function<void()> m_watchdog;
    std::function<void()> m_wake;
    bool m_sending = false;
    bool m_holdUntilOpen = false; // a send stopped with a contact closed: nothing until it opens
    std::int64_t m_units = 0;
    int m_everyPasses = 1;
    int m_breakInCalls = 0;
    bool m_breakInClosed = false;
    keyer::Contacts m_breakInSeen; // the contacts as the break-in saw them
    std::int64_t m_owedSteps = 0;  // key-up still owed to the other send's last element
    double m_readSeconds = 0;      // one look at the contacts on the port
    std::int64_t m_readSteps = 0;  // the same in busy-loop steps at the pace now
};
