#include "operator/paddle_sender.h"

#include "keyer/unit_wait.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

PaddleSender::PaddleSender(platform::KeyingLines& lines, Environment environment)
    : m_lines(lines), m_env(std::move(environment)),
      m_owner(lines.addOwner(QStringLiteral("paddle"))),
      m_reader(platform::PaddleWiring::from(m_settings)) {}

PaddleSender::~PaddleSender() {
    if (m_watcher)
        m_watcher->stop();
    m_reader.close();
    m_lines.removeOwner(m_owner);
}

void PaddleSender::detach() {
    if (m_watcher)
        m_watcher->stop();
    m_reader.close();
    m_active = false;
    m_lines.setSupplyLine(keyer::KeyLine::None);
}

void PaddleSender::setSettings(const settings::PaddleSettings& s) {
    // A supply on the keying port's free line is held by the lines' owner; none until it is
    // known to be usable (detach() lets it go).
    detach();
    m_settings = s;
    m_active = false;
    m_problem.clear();
    m_keyer = keyer::PaddleKeyer(s.mode, s.swap, m_keyer.watchdogUnits());
    m_decoder = keyer::PaddleDecoder();
    m_holdUntilOpen = false;
    m_breakInClosed = false;
    m_owedSteps = 0;
    m_readSeconds = 0;
    updatePace();
    if (!s.enabled)
        return;
    m_problem = m_env.problem ? m_env.problem(s) : QString();
    if (!m_problem.isEmpty())
        return;
    m_reader.setWiring(platform::PaddleWiring::from(s));
    if (m_source) {
        m_active = true;
        return;
    }
    if (s.port.trimmed().isEmpty()) {
        const int fd = m_env.keyingDescriptor ? m_env.keyingDescriptor() : -1;
        if (fd < 0) {
            m_problem = QStringLiteral("The paddle is on the keying port, which is not open.");
            return;
        }
        m_reader.attach(fd);
        m_lines.setSupplyLine(settings::paddleSupplyLine(s.supply));
    } else if (!m_reader.open(s.port.trimmed(), s.supply)) {
        m_problem =
            QStringLiteral("The paddle's port %1 could not be opened.").arg(s.port.trimmed());
        return;
    }
    m_active = true;
    measureReadCost();
    updatePace();
    startWatch();
}

void PaddleSender::startWatch() {
    if (!m_watcher)
        m_watcher = std::make_unique<platform::PaddleWatcher>([this] {
            if (m_wake)
                m_wake();
            else
                run();
        });
    m_watcher->start(m_reader.descriptor(), m_reader.wiring().mask(),
                     platform::PaddleWatcher::Method::Poll, kWatchPeriod);
}

void PaddleSender::setContactSource(std::function<keyer::Contacts()> source) {
    m_source = std::move(source);
    if (m_watcher)
        m_watcher->stop();
    setSettings(m_settings);
}

keyer::Contacts PaddleSender::read() {
    if (!m_active)
        return {};
    return m_source ? m_source() : m_reader.read();
}

keyer::Contacts PaddleSender::contacts() {
    return read();
}

void PaddleSender::tell(const std::string& text) {
    if (text.empty())
        return;
    const QString t = QString::fromStdString(text);
    for (const auto& told : m_decoded)
        told(t);
}

void PaddleSender::updatePace() {
    const Pace pace = m_env.pace ? m_env.pace() : Pace();
    const std::int32_t inner = m_env.innerLoopCount ? m_env.innerLoopCount() : 0;
    m_everyPasses = 1;
    m_readSteps = 0;
    if (inner > 0 && pace.unitSeconds > 0) {
        const double passesPerUnit = static_cast<double>(pace.unitSteps) / inner;
        // About every millisecond; where a look costs more than 20 µs (an adapter that asks
        // its device each time), less often, so that the looks take no more than 2 % of a unit.
        const double every = std::max(0.001, 50 * m_readSeconds);
        m_everyPasses =
            std::max(1, static_cast<int>(std::lround(passesPerUnit * every / pace.unitSeconds)));
        m_readSteps =
            std::llround(m_readSeconds * static_cast<double>(pace.unitSteps) / pace.unitSeconds);
    }
    m_keyer.setWatchdogUnits(keyer::paddleWatchdogUnits(pace.wpm));
}

void PaddleSender::measureReadCost() {
    // Timed once, outside every element: what one look at the port's status lines costs, so
    // that a unit with looks in it is no longer than one without.
    constexpr int kReads = 32;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i)
        m_reader.read();
    m_readSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kReads;
}

std::int64_t PaddleSender::stepsBesideReads(std::int64_t steps, std::int32_t innerLoopCount) const {
    if (m_readSteps <= 0 || innerLoopCount <= 0 || steps <= 0)
        return steps;
    // One look every m_everyPasses whole passes, none after the last.
    const std::int64_t passes = (steps - 1) / innerLoopCount;
    const std::int64_t reads = passes / m_everyPasses;
    return std::max(steps / 2, steps - reads * m_readSteps);
}

void PaddleSender::opened(const keyer::Contacts& c) {
    // Seen open while no send runs: the watchdog is re-armed (a straight key is seen at a unit's
    // start only, so the idle keyer is given one), and a stop's hold ends.
    if (m_keyer.idle())
        m_keyer.next(c);
    else
        m_keyer.sample(c);
    m_holdUntilOpen = false;
}

bool PaddleSender::closedNow() {
    if (!m_active || m_sending)
        return false;
    if (m_breakInClosed)
        return true; // seen already: held until the paddle's send takes over
    const keyer::Contacts c = read();
    if (!closed(c)) {
        opened(c);
        return false;
    }
    m_breakInClosed = !m_holdUntilOpen && !m_keyer.watchdogHolding();
    if (m_breakInClosed)
        m_breakInSeen = c;
    return m_breakInClosed;
}

bool PaddleSender::closedForBreakIn() {
    if (!m_active || m_sending)
        return false;
    if (m_breakInClosed)
        return true;
    if (++m_breakInCalls < m_everyPasses)
        return false;
    m_breakInCalls = 0;
    return closedNow();
}

void PaddleSender::run() {
    if (!m_active || m_sending)
        return;
    const std::int64_t owed = std::exchange(m_owedSteps, 0);
    keyer::Contacts c = read();
    // A contact that broke into another send and opened before this send began (a tap within the
    // element in progress) is keyed as it was seen.
    if (m_breakInClosed && !closed(c))
        c = m_breakInSeen;
    m_breakInClosed = false;
    m_breakInCalls = 0;
    if (!closed(c)) {
        opened(c);
        return;
    }
    if (m_holdUntilOpen)
        return;
    struct Sending {
        bool& flag;
        explicit Sending(bool& f) : flag(f) { flag = true; }
        ~Sending() { flag = false; }
    } sending(m_sending);

    updatePace();
    const Pace pace = m_env.pace ? m_env.pace() : Pace();
    const keyer::KeyLine line = m_lines.keyingLine();
    const auto stop = [this] { return m_env.stop && m_env.stop(); };
    const auto inner = [this] { return m_env.innerLoopCount ? m_env.innerLoopCount() : 0; };
    const int hang = std::max(1, pace.wordGapUnits);
    // A unit's steps less its looks at the contacts (none to take off with no port).
    const std::int64_t unitSteps =
        m_readSteps > 0 ? stepsBesideReads(pace.unitSteps, inner()) : pace.unitSteps;

    bool bracketed = false;
    bool down = false;
    bool toldSpace = true;
    int idleUnits = 0;
    const auto told = [this, &toldSpace](const std::string& text) {
        if (text.empty())
            return;
        tell(text);
        toldSpace = text == " ";
    };
    for (;;) {
        if (stop()) {
            // Ended by the operator's stop or the program's end: a contact still closed keys
            // nothing until it opens.
            m_holdUntilOpen = true;
            break;
        }
        const keyer::PaddleStep step = m_keyer.next(c);
        if (step.watchdogTripped && m_watchdog)
            m_watchdog();
        if (step.keyDown && !bracketed) {
            if (m_sendingTold)
                m_sendingTold(true);
            // PTT on and the paddle's lead before the first element, outside every element.
            if (!m_lines.beginSend(m_owner, stop)) {
                m_holdUntilOpen = true;
                break;
            }
            bracketed = true;
            // The rest of the space after the element of the send this one broke into, the
            // contacts sampled as in any unit.
            keyer::waitStepsChecking(owed, inner, m_everyPasses, [&] {
                m_keyer.sample(read());
                return false;
            });
        }
        if (!bracketed) {
            if (m_keyer.idle())
                break; // nothing keyed (a contact the watchdog holds off)
        } else {
            m_lines.setKey(line, step.keyDown);
            if (down && !step.keyDown)
                m_lines.lastKeyUp(); // PTT's tail counts from here should this be the last
            down = step.keyDown;
            told(m_decoder.unit(step.keyDown));
        }
        ++m_units;
        const bool idle = !step.keyDown && m_keyer.idle();
        idleUnits = idle ? idleUnits + 1 : 0;
        if (idleUnits >= hang)
            break;
        // The unit's busy loop, the contacts sampled about every millisecond: a contact tapped
        // within the unit is remembered, and while the keyer is idle a closing ends the unit so
        // that the next element starts at once.
        bool early = false;
        keyer::waitStepsChecking(unitSteps, inner, m_everyPasses, [&] {
            c = read();
            m_keyer.sample(c);
            early = idle && closed(c) && !m_keyer.watchdogHolding();
            return early;
        });
        if (!early)
            c = read();
    }
    if (down) {
        m_lines.setKey(line, false);
        m_lines.lastKeyUp();
    }
    told(m_decoder.flush());
    if (!toldSpace && bracketed)
        tell(" ");
    m_decoder = keyer::PaddleDecoder();
    // Stopped: what was under way or remembered is dropped. Otherwise the keyer is idle, and a
    // contact the watchdog holds off stays held off until it opens.
    if (m_holdUntilOpen)
        m_keyer = keyer::PaddleKeyer(m_settings.mode, m_settings.swap, m_keyer.watchdogUnits());
    if (bracketed) {
        m_lines.endSend();
        if (m_sendingTold)
            m_sendingTold(false);
    }
}
