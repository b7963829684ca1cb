#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "keyer/element_table.h"
#include "keyer/timing.h"
#include "keyer/unit_wait.h"
#include "operator/paddle_sender.h"
#include "platform/process/end_signals.h"

#include <QLineEdit>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

void TcwFm::Send_Character(char /*ch*/) {
    // Who keys it: the send that appended it, else typed (or put in the box by other code).
    Sender::Context context = m_sender.takeContext();
    // Asked to end (SIGTERM, Ctrl+C): no new character; the closing steps follow as soon as the
    // message loop reads the request, even with typed keys queued ahead of it.
    if (platform::EndSignals::caught())
        return;
    // Measured, stopped and bracketed by PTT as its context says, for as long as this lives. It
    // ends after the unit under way when a stop source answers (see buildStopControls).
    Sender::Character character(m_sender, std::move(context));
    // The box's first character is keyed, whatever the caller passes; an empty box gives code 0.
    const QByteArray bytes = Edit1->text().toLatin1();
    const unsigned char code = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.at(0));
    const keyer::KeyLine line = ComPort1->lines().keyingLine();
    HostKeyer* const host = character.context().host;
    const auto stopNow = [&character] { return character.stopNow(); };
    // A hold has just ended: a character's gap at key up first, then PTT and its lead.
    keyGapAfterHold();
    // A host's text keys the daemon's signs too; the operator's own characters the table alone.
    // The spacing in force decides the closing key-up of each.
    const keyer::TimingSettings timing = timingInForce(host);
    const std::string elements = keyer::keyedElements(
        host ? host->elements(code) : std::string(keyer::elementString(code)), timing.spacing);
    const std::size_t lastDown = elements.rfind('1');
    const bool keysDown = lastDown != std::string::npos;
    const Sender::Character::LeadIn lead = character.leadIn(keysDown);
    if (!lead.keying)
        return;
    // Every symbol's busy-loop steps, planned before the first element: no clock inside one.
    const keyer::CharacterPlan plan =
        planCharacter(elements, timing, keysDown && (lead.leadDue || pausedForAWord(timing)));
    std::int64_t units = 0;
    std::int64_t stepsWalked = 0;
    // With a paddle, its contacts are looked at about every millisecond of a key-up unit: a
    // closing there ends the unit, and the stop sources end the character (paddle.cpp).
    const bool paddleWatch = m_paddle && m_paddle->active();
    if (paddleWatch)
        m_paddle->updatePace();
    const std::int64_t spaceSteps = unitStepsFor(timing.spacing);
    const auto waitOneUnit = [this, &units, &stepsWalked, &plan, &elements, paddleWatch,
                              spaceSteps] {
        const std::size_t unit = static_cast<std::size_t>(units);
        const std::int64_t steps = plan.steps[unit];
        ++units;
        stepsWalked += steps;
        m_stepsKeyed += steps;
        const bool keyUp = unit < elements.size() && elements[unit] != '1';
        if (!paddleWatch || !keyUp) {
            keyer::waitSteps(steps, [this] { return m_innerLoopCount; });
            return;
        }
        // The looks at the contacts take their time out of the unit's steps.
        const std::int64_t budget = m_paddle->stepsBesideReads(steps, m_innerLoopCount);
        const std::int64_t left = keyer::waitStepsChecking(
            budget, [this] { return m_innerLoopCount; }, 1,
            [this] { return m_paddle->closedForBreakIn(); }); // reads every few passes
        // Cut right after an element: the paddle's first element keeps a unit's space after it,
        // so that the two do not run into one long element.
        if (left > 0 && unit > 0 && elements[unit - 1] == '1')
            m_paddle->owesSpace(std::max<std::int64_t>(0, spaceSteps - (budget - left)));
    };
    // Stamped before the first element and after the last unit, never inside the loop (the lead
    // is waited before the stamp); the units walked are counted, so that a character cut short is
    // measured as far as it went.
    const auto start = m_sender.stamp();
    keyer::keyElements(
        elements, line, *ComPort1, waitOneUnit,
        [&character, keysDown] { character.lastKeyUp(keysDown); }, stopNow);
    // The key-up the next character follows: this one's closing units, or all of a space.
    m_keyUpUnits =
        keysDown ? static_cast<std::int64_t>(elements.size() - lastDown - 1) : m_keyUpUnits + units;
    m_lastCharacterEnd = m_sender.stamp();
    const std::int64_t unit = unitStepsFor(timing.spacing);
    character.keyed(units, start, SpinEdit1->value(),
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
    if (!m_sender.measuring() || SpinEdit1->value() <= 0)
        return false;
    const double since =
        std::chrono::duration<double>(m_sender.stamp() - m_lastCharacterEnd).count();
    return since >= keyer::wordGapUnits(timing.spacing) *
                        keyer::unitSeconds(SpinEdit1->value(), keyer::unitsPerWord(timing.spacing));
}

std::int64_t TcwFm::unitStepsFor(keyer::Spacing spacing) const {
    const std::int64_t steps = speed.unitSteps(m_innerLoopCount);
    if (spacing == m_timing.spacing)
        return steps;
    // The factor is calibrated for the operator's spacing. A host that keys the other spacing at
    // the same set speed (a WinKeyer host keys standard spacing) has a word of another number of
    // units, each as much longer or shorter: 59 designed units last as long as 50 standard ones.
    return std::llround(static_cast<double>(steps) * keyer::unitsPerWord(m_timing.spacing) /
                        keyer::unitsPerWord(spacing));
}

keyer::CharacterPlan TcwFm::planCharacter(const std::string& elements,
                                          const keyer::TimingSettings& timing,
                                          bool firstAfterPause) const {
    keyer::CharacterContext context;
    context.unitSteps = unitStepsFor(timing.spacing);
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
