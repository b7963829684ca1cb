#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "keyer/element_table.h"
#include "keyer/timing.h"
#include "keyer/unit_wait.h"
#include "platform/process/end_signals.h"
#include "platform/serial/line_guard.h"
#include "platform/widgets/stop_key_watch.h"

#include <QLineEdit>
#include <QScopeGuard>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

void TcwFm::Send_Character(char /*ch*/) {
    // A character that no send appended (typed, or put in the box by other code) is measured as
    // a send of its own.
    const bool ofSend = std::exchange(m_characterOfSend, false);
    // Asked to end (SIGTERM, Ctrl+C): no new character; the closing steps follow as soon as the
    // message loop reads the request, even with typed keys queued ahead of it.
    if (platform::EndSignals::caught())
        return;
    std::optional<MeasuredSend> ownSend;
    if (!ofSend)
        ownSend.emplace(*this);
    // The box's first character is keyed, whatever the caller passes; an empty box gives code 0.
    const QByteArray bytes = Edit1->text().toLatin1();
    const unsigned char code = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.at(0));
    platform::KeyingLines& lines = ComPort1->lines();
    const keyer::KeyLine line = lines.keyingLine();
    // A character of a host's text stops within one element when an abort for it is waiting;
    // any character stops so when the program is asked to end. The operator's own characters are
    // otherwise keyed whole.
    HostKeyer* const host = std::exchange(m_hostOfCharacter, nullptr);
    // Taken by this character: a character keyed nested after it is not told.
    const std::function<void()> atLastKeyUp = std::exchange(m_atLastKeyUp, nullptr);
    // The character ends after the unit under way, before its next element could key the line
    // down again, when the guard has put the key up while the program was stopped, when every
    // send was stopped (the operator's Stop, the guard's release), or when Escape waits to be read.
    const std::uint64_t cutMark = m_sendsCut;
    const auto stopNow = [this, host, cutMark] {
        return platform::EndSignals::caught() || platform::LineGuard::releaseUnheard() ||
               sendsCutSince(cutMark) || m_stopKeyWatch->pending() ||
               (host && host->abortWaiting());
    };
    // A hold has just ended: a character's gap at key up first, then PTT and its lead.
    keyGapAfterHold();
    // A host's text keys the daemon's signs too; the operator's own characters the table alone.
    // The spacing in force decides the closing key-up of each.
    const keyer::TimingSettings timing = timingInForce(host);
    const std::string elements = keyer::keyedElements(
        host ? host->elements(code) : std::string(keyer::elementString(code)), timing.spacing);
    // PTT on and its lead waited before the first element, outside every element; a character
    // that follows within the tail finds PTT on and waits nothing. A character that keys nothing
    // down (a space) puts PTT on for nobody: it only keeps on a PTT that is on.
    const std::size_t lastDown = elements.rfind('1');
    const bool keysDown = lastDown != std::string::npos;
    const platform::LineOwner sender = host ? host->lineOwner() : platform::KeyingLines::kOperator;
    const bool leadDue = keysDown && lines.pttLine() != keyer::KeyLine::None && !lines.pttOn() &&
                         lines.lead(sender).count() > 0;
    const bool leadWaited = (keysDown || lines.pttOn()) ? lines.beginSend(sender, stopNow) : true;
    const auto endAlone = qScopeGuard([this, &lines] {
        if (m_sends == 0) // a character of its own (typed): its tail starts now
            lines.endSend();
    });
    if (!leadWaited)
        return;
    // Every symbol's busy-loop steps, planned before the first element: no clock inside one.
    const keyer::CharacterPlan plan =
        planCharacter(elements, timing, keysDown && (leadDue || pausedForAWord(timing)));
    std::int64_t units = 0;
    std::int64_t stepsWalked = 0;
    const auto waitOneUnit = [this, &units, &stepsWalked, &plan] {
        const std::int64_t steps = plan.steps[static_cast<std::size_t>(units)];
        ++units;
        stepsWalked += steps;
        m_stepsKeyed += steps;
        keyer::waitSteps(steps, [this] { return m_innerLoopCount; });
    };
    // Stamped before the first element and after the last unit, never inside the loop (the lead
    // is waited before the stamp); the units walked are counted, so that a character cut short is
    // measured as far as it went.
    const auto start = stamp();
    keyer::keyElements(
        elements, line, *ComPort1, waitOneUnit,
        [&atLastKeyUp, &lines, keysDown] {
            if (keysDown)
                lines.lastKeyUp(); // PTT's tail counts from here
            if (atLastKeyUp)
                atLastKeyUp();
        },
        stopNow);
    // The key-up the next character follows: this one's closing units, or all of a space.
    m_keyUpUnits =
        keysDown ? static_cast<std::int64_t>(elements.size() - lastDown - 1) : m_keyUpUnits + units;
    m_lastCharacterEnd = stamp();
    const std::int64_t unit = speed.unitSteps(m_innerLoopCount);
    measureCharacter(units, start,
                     unit > 0 ? static_cast<double>(stepsWalked) / static_cast<double>(unit) : -1,
                     keyer::unitsPerWord(timing.spacing));
}

keyer::TimingSettings TcwFm::timingInForce(const HostKeyer* host) const {
    return host ? host->timing(m_timing) : m_timing;
}

bool TcwFm::pausedForAWord(const keyer::TimingSettings& timing) const {
    if (m_keyUpUnits >= keyer::wordGapUnits(timing.spacing))
        return true;
    // The operator typed slower than a word's gap: the key has been up that long.
    if (!m_monotonic || SpinEdit1->value() <= 0)
        return false;
    const double since = std::chrono::duration<double>(stamp() - m_lastCharacterEnd).count();
    return since >= keyer::wordGapUnits(timing.spacing) *
                        keyer::unitSeconds(SpinEdit1->value(), keyer::unitsPerWord(timing.spacing));
}

keyer::CharacterPlan TcwFm::planCharacter(const std::string& elements,
                                          const keyer::TimingSettings& timing,
                                          bool firstAfterPause) const {
    keyer::CharacterContext context;
    context.unitSteps = speed.unitSteps(m_innerLoopCount);
    context.wpm = speed.Wpm;
    context.unitSeconds =
        speed.Wpm > 0 ? keyer::unitSeconds(speed.Wpm, keyer::unitsPerWord(timing.spacing)) : 0;
    context.firstAfterPause = firstAfterPause;
    return keyer::planCharacter(elements, timing, context);
}

void TcwFm::keyGapAfterHold() {
    // A hold has ended since the last character (TUNE released, say): its carrier and the next
    // element keep at least a character's gap apart, three units at key up keyed like the
    // symbols of a character, one line call and one unit each.
    if (!ComPort1->lines().takeGapDue())
        return;
    const std::int64_t steps = speed.unitSteps(m_innerLoopCount);
    keyer::keyElements("000", ComPort1->lines().keyingLine(), *ComPort1, [this, steps] {
        m_stepsKeyed += steps;
        keyer::waitSteps(steps, [this] { return m_innerLoopCount; });
    });
}

void TcwFm::followInnerLoopCount() {
    // Nothing runs inside a character, so a value taken at the change of the text is the value
    // the box reads in every pass.
    m_innerLoopCount = SpinEdit3->value();
    QObject::connect(SpinEdit3->editor(), &QLineEdit::textChanged, this,
                     [this] { m_innerLoopCount = SpinEdit3->value(); });
}

void TcwFm::Set_Timing_Adjust(std::int32_t x) {
    speed.Set_Timing_Adjust(x);
}

void TcwFm::set_speed(std::int32_t wpm) {
    speed.set_speed(wpm);
}

void TcwFm::init_CW() {
    // The factor first: the division for the speed already uses it.
    speed.init_CW(SpinEdit2->value(), SpinEdit1->value());
}

void TcwFm::Button2Click() {
    keyer::keyUp(ComPort1->lines().keyingLine(), *ComPort1);
    init_CW();
}

void TcwFm::SpinEdit1Change() {
    init_CW();
}
