#pragma once

#include "keyer/keyed_speed.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class HostKeyer;

namespace platform {
class KeyingLines;
} // namespace platform

// What a send is, apart from the window that shows it: who keys each character, what stops it,
// the PTT bracket around it, how texts nest and are cut, and the speed it was keyed at.
//
// It lives in operator/ beside the window that drives it: it speaks to the lines' owner
// (platform::KeyingLines) and to the host keyers (operator/host_keyer.h), so it is no part of
// the keyer's pure computation, and it holds no widget. The window keys each character's
// elements and asks this at each step; a paddle or a second host protocol is one more kind of
// character and one more stop source here.
class Sender {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Whether a text is measured as a send of its own, or as part of its caller's send.
    enum class Measure { OwnSend, CallersSend };

    // Who keys a character and what goes with it, passed with each character.
    struct Context {
        enum class By { Typed, OperatorSend, Host, Calibration };
        By by = By::Typed;
        // The host whose text it is (By::Host): its abort stops the character, its lead, timing
        // and signs are used.
        HostKeyer* host = nullptr;
        // Measured as a send of its own (a typed character), or as a character of its caller's.
        Measure measure = Measure::OwnSend;
        // Run at the character's last key-up (a host's answer due then).
        std::function<void()> atLastKeyUp;
    };
    // What a character typed into the keyboard line (or keyed there by other code) takes.
    static Context typed() { return {}; }
    // A character of a text the operator's command or a calibration sends; one of a host's.
    static Context by(Context::By who) {
        Context c;
        c.by = who;
        c.measure = Measure::CallersSend;
        return c;
    }
    static Context ofHost(HostKeyer* host, std::function<void()> atLastKeyUp) {
        Context c = by(Context::By::Host);
        c.host = host;
        c.atLastKeyUp = std::move(atLastKeyUp);
        return c;
    }

    // A count mark of the operator's stop: a send that began before the count changed keys
    // nothing more.
    using Mark = std::uint64_t;

    class Character;
    // Asked before each unit of a character: true ends it after the unit under way. Sources are
    // asked in the order added, and no further once one answers true.
    using StopSource = std::function<bool(const Character&)>;

    // `monotonic` stamps each character outside its element loop; none: nothing is measured.
    Sender(platform::KeyingLines& lines, Clock monotonic);
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Told of every send that ended, with its measure (none: it keyed nothing measurable).
    void onSendMeasured(std::function<void(const std::optional<keyer::KeyedSpeed>&)> told) {
        m_sendMeasured = std::move(told);
    }

    void addStopSource(StopSource source) { m_stopSources.push_back(std::move(source)); }
    // The stop sources the sender knows itself: every send stopped since the character began
    // (stopEverySend), and an abort the host of a host's character has waiting.
    StopSource operatorsStop() const;
    static StopSource hostsAbort();

    // Appends one character of a text: `append` puts it where the echo keys it, and the
    // character the echo keys then takes `context`. A character keyed nested in `append` after
    // it, or outside it, takes the typed context.
    void append(Context context, const std::function<void()>& append);
    // The context of the character about to be keyed (the one pending, else typed).
    Context takeContext();

    // A text being sent, for as long as this lives (nested ones included). PTT goes on with the
    // first character keyed and, when the outermost ends, off its tail after the last key-up;
    // between two characters it stays on, whatever runs there.
    class Run {
    public:
        Run(Sender& sender, Measure measure);
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;
        // Every send was stopped since this one began.
        bool cut() const { return m_sender.cutSince(m_begun); }

    private:
        Sender& m_sender;
        bool m_measured;
        Mark m_begun;
    };

    // One character keyed, for as long as this lives: measured as a send of its own when its
    // context says so, and its PTT bracket ended with it when no text is under way.
    class Character {
    public:
        Character(Sender& sender, Context context);
        ~Character();
        Character(const Character&) = delete;
        Character& operator=(const Character&) = delete;

        const Context& context() const { return m_context; }
        // Every send was stopped since this character began.
        bool cut() const { return m_sender.cutSince(m_begun); }
        // The stop sources asked in order: true ends the character after the unit under way.
        bool stopNow() const;
        // PTT on and its lead waited before the first element, outside every element; a
        // character within the tail finds PTT on and waits nothing, and one that keys nothing
        // down (a space) only keeps on a PTT that is on. `keying` false: stopped in the lead.
        struct LeadIn {
            bool keying = true;
            bool leadDue = false; // a lead was due before the first element
        };
        LeadIn leadIn(bool keysDown);
        // The last key-up of the character: PTT's tail counts from here; then its own call.
        void lastKeyUp(bool keysDown);
        // The units walked since `start`, standing for `plannedUnits` of `setWpm` as shaped.
        void keyed(std::int64_t units, std::chrono::steady_clock::time_point start, int setWpm,
                   double plannedUnits, int unitsPerWord);

    private:
        Sender& m_sender;
        bool m_measured;
        Context m_context;
        Mark m_begun;
        bool m_bracketed = false;
    };

    // PTT on and its lead waited for the operator's send to come (a calibration's test text,
    // before its start is stamped). Returns false when `stop` ended the wait.
    bool leadInBefore(const std::function<bool()>& stop);

    // A host's send under way: measured as one send; its end tells whether it ran whole (not cut
    // by a stop of every send since it began). Each host's send has its own mark.
    void beginHostText(const HostKeyer& host);
    bool endHostText(const HostKeyer& host);

    // The operator's stop (or the guard's release): every send in progress, nested ones too,
    // keys nothing after the unit under way.
    void stopEverySend() { ++m_cut; }
    Mark mark() const { return m_cut; }
    bool cutSince(Mark mark) const { return m_cut != mark; }
    // A text is being sent (nested ones included).
    bool sending() const { return m_sends > 0; }

    // The monotonic time now, and whether there is such a clock.
    std::chrono::steady_clock::time_point stamp() const;
    bool measuring() const { return static_cast<bool>(m_monotonic); }

private:
    void beginMeasure();
    void endMeasure();
    void endSendIfNoneRuns();

    platform::KeyingLines& m_lines;
    Clock m_monotonic;
    keyer::SendSpeedMeter m_speedMeter;
    std::function<void(const std::optional<keyer::KeyedSpeed>&)> m_sendMeasured;
    std::vector<StopSource> m_stopSources;
    std::optional<Context> m_pending;
    int m_sends = 0;
    Mark m_cut = 0;
    std::map<const HostKeyer*, Mark> m_hostTextBegun;
};
