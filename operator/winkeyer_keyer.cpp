#include "operator/winkeyer_keyer.h"

#include "keyer/element_table.h"
#include "keyer/host_characters.h"
#include "operator/host_keyer_window.h"
#include "platform/serial/keying_lines.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

namespace {

namespace wk = keyer::winkeyer;

// The queue holds a few buffers' worth: a host that honours XOFF never comes near it, one that
// writes a little past XOFF before it reads the status byte loses nothing.
constexpr std::size_t kQueueItems = 4 * wk::kBufferSize;
// At most this much is read ahead between two elements; the rest waits in the port.
constexpr std::size_t kReadAheadLimit = 4096;

// The element string of a character in this host's text: a host's table, and the plus and
// minus signs, which a WinKeyer keys as signs. Empty: the byte keys nothing.
std::string characterElements(unsigned char code) {
    if (code == '+')
        return keyer::elementStringOf(".-.-.");
    if (code == '-')
        return keyer::elementStringOf("-....-");
    if (!keyer::keyedInHostText(code))
        return {};
    return std::string(keyer::hostElementString(code));
}

} // namespace

WinKeyerKeyer::WinKeyerKeyer(HostKeyerWindow& window, QString settingsFolder, QObject* parent)
    : QObject(parent), m_window(window), m_settingsFolder(std::move(settingsFolder)),
      m_link({[this](const QByteArray& b) { hostBytes(b); }, [this] { slaveOpened(); },
              [this] { slaveClosed(); }}),
      m_queue(window, *this, {kQueueItems, 0},
              {[this] { afterCharacter(); }, [this](char c) { keyed(c); },
               [this] { levelChanged(); }}) {
    m_waitTimer.setSingleShot(true);
    m_waitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { updatePause(); });
    m_tuneTimer.setSingleShot(true);
    m_tuneTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_tuneTimer, &QTimer::timeout, this, [this] { endTune(); });
    m_owner = m_window.hostLines().addOwner(QStringLiteral("WinKeyer host"));
}

WinKeyerKeyer::~WinKeyerKeyer() {
    m_connectionChanged = nullptr;
    stop();
    m_window.hostLines().removeOwner(m_owner);
}

bool WinKeyerKeyer::setSettings(const settings::WinKeyerSettings& s) {
    if (!s.enabled) {
        stop();
        return true;
    }
    return open(settings::winKeyerLinkPath(s, m_settingsFolder));
}

bool WinKeyerKeyer::open(const QString& linkPath) {
    const bool ok = m_link.open(linkPath); // what was open is closed first
    resetHost();
    changed();
    return ok;
}

void WinKeyerKeyer::stop() {
    m_link.close(); // a host there is told closed: its text, tune and PTT end
    resetHost();
    m_hostOpenCommand = false;
    changed();
}

void WinKeyerKeyer::changed() {
    if (m_connectionChanged)
        m_connectionChanged();
}

// --- the host's bytes ---------------------------------------------------------------------------

void WinKeyerKeyer::hostBytes(const QByteArray& bytes) {
    // Bytes read ahead during a character came first.
    QByteArray all = std::exchange(m_readAhead, {});
    m_abortAhead = false;
    all += bytes;
    const std::vector<Event> events =
        m_parser.feed(reinterpret_cast<const std::uint8_t*>(all.constData()),
                      static_cast<std::size_t>(all.size()));
    m_aheadParser = m_parser;
    for (const Event& e : events)
        handle(e);
}

void WinKeyerKeyer::handleReadAhead() {
    m_abortAhead = false;
    if (!m_readAhead.isEmpty())
        hostBytes({});
}

bool WinKeyerKeyer::abortWaiting() {
    if (m_abortAhead)
        return true;
    const std::size_t room =
        kReadAheadLimit - std::min<std::size_t>(kReadAheadLimit, m_readAhead.size());
    bool gone = false;
    const QByteArray more = m_link.readWaiting(room, &gone);
    if (!more.isEmpty()) {
        m_readAhead += more;
        // Parsed, not searched: 0x0A may be an argument (of load defaults, say).
        for (const Event& e :
             m_aheadParser.feed(reinterpret_cast<const std::uint8_t*>(more.constData()),
                                static_cast<std::size_t>(more.size())))
            if (e.kind == Kind::ClearBuffer || e.kind == Kind::HostClose || e.kind == Kind::Reset)
                m_abortAhead = true;
    }
    // A host that has gone (closed, or killed) keys nothing more.
    if (gone)
        m_abortAhead = true;
    return m_abortAhead;
}

void WinKeyerKeyer::slaveOpened() {
    // A new host begins with a command sequence of its own: nothing half-read is kept.
    m_parser.reset();
    m_aheadParser.reset();
    m_readAhead.clear();
    m_abortAhead = false;
    changed();
}

void WinKeyerKeyer::slaveClosed() {
    // What it wrote last, read ahead during a character, goes with it; so do its text, its tune
    // and its PTT, and what it set.
    m_parser.reset();
    m_aheadParser.reset();
    m_readAhead.clear();
    m_abortAhead = false;
    resetHost();
    m_hostOpenCommand = false;
    changed();
}

void WinKeyerKeyer::handle(const Event& e) {
    switch (e.kind) {
    // Admin.
    case Kind::Reset:
        resetHost();
        break;
    case Kind::HostOpen:
        resetHost();
        m_hostOpenCommand = true;
        answer(e.answer); // the revision
        changed();
        break;
    case Kind::HostClose:
        resetHost();
        m_hostOpenCommand = false;
        changed();
        break;
    case Kind::EchoTest:
        answer(e.answer); // whatever the mode register says about echo
        break;
    case Kind::Wk1Mode:
        m_status.setWk1Mode(true);
        break;
    case Kind::Wk2Mode:
        m_status.setWk1Mode(false);
        break;
    case Kind::Calibrate:
    case Kind::AdminQuery:
    case Kind::LoadEeprom:
    case Kind::StandaloneMessage:
    case Kind::AdminSetting:
    case Kind::AdminOther:
        break; // the keyer's own hardware and stored messages: nothing of the kind here

    // Immediate.
    case Kind::Sidetone:
        break; // the sidetone is the operator's (its pitch is set in the program)
    case Kind::Speed:
        // 0: follow the speed pot, which is the speed box: it stays where it is.
        if (e.a > 0) {
            setSpeed(e.a);
            if (m_speedBeforeBuffered)
                m_speedBeforeBuffered = e.a; // what a cancel goes back to
        }
        break;
    case Kind::Weight:
        m_weight = std::clamp(e.a, keyer::kWeightMin, keyer::kWeightMax);
        break;
    case Kind::LeadTail:
        setLead(e.a, e.b);
        break;
    case Kind::PotSetup:
        m_pot.setup(e.a, e.b);
        break;
    case Kind::Pause:
        m_hostPaused = e.a != 0;
        updatePause();
        break;
    case Kind::PotRequest:
        answer({m_pot.byteFor(m_window.hostSpeed())});
        break;
    case Kind::Backspace:
        if (!m_items.empty() && m_items.back().key) {
            const ItemInfo info = m_items.back();
            m_items.pop_back();
            m_bufferedBytes -= info.bytes;
            if (info.merged)
                --m_mergedQueued;
            m_queue.takeBackLastCharacter();
        }
        break;
    case Kind::PinConfig:
        break; // PTT and sidetone are set up by the operator
    case Kind::ClearBuffer:
        // Everything this host was sending ends, as at an abort.
        abort();
        break;
    case Kind::KeyImmediate:
        if (e.a != 0) {
            startTune(kKeyImmediateLimitSeconds);
        } else {
            endTune();
        }
        break;
    case Kind::HscwSpeed:
        break; // high-speed CW is not keyed here
    case Kind::Farnsworth:
        m_farnsworth = e.a; // 0: off
        break;
    case Kind::ModeRegister:
        m_mode = wk::ModeRegister::decode(static_cast<std::uint8_t>(e.a));
        break;
    case Kind::LoadDefaults: {
        const wk::Defaults& d = e.defaults;
        m_mode = wk::ModeRegister::decode(d.mode);
        if (d.wpm > 0)
            setSpeed(d.wpm);
        m_weight = std::clamp<int>(d.weight, keyer::kWeightMin, keyer::kWeightMax);
        setLead(d.lead, d.tail);
        m_pot.setup(d.minWpm, d.range);
        m_firstExtensionMs = d.firstExtension;
        m_compensationMs = d.keyCompensation;
        m_farnsworth = d.farnsworth;
        m_switchpoint = d.switchpoint;
        if (d.ratio > 0)
            m_ratio = d.ratio * 3.0 / 50.0;
        break;
    }
    case Kind::FirstExtension:
        m_firstExtensionMs = e.a;
        break;
    case Kind::KeyCompensation:
        m_compensationMs = e.a;
        break;
    case Kind::PaddleSwitchpoint:
        m_switchpoint = e.a;
        break;
    case Kind::Null:
        break;
    case Kind::SoftwarePaddle:
        m_softwarePaddle = e.a & 3;
        break;
    case Kind::StatusRequest:
        answer({m_status.status()});
        break;
    case Kind::BufferPointer:
        break; // the buffer here is a queue: no positions to overwrite
    case Kind::Ratio:
        if (e.a > 0)
            m_ratio = e.a * 3.0 / 50.0;
        break;

    // Buffered.
    case Kind::Character:
        queueCharacter(static_cast<std::uint8_t>(e.a));
        break;
    case Kind::Ptt:
        queue(HostTextQueue::action([this, on = e.a != 0] { holdPtt(on); }), 2, false);
        break;
    case Kind::KeyDown:
        queue(HostTextQueue::action([this, seconds = e.a] {
                  startTune(seconds);
                  // The text after it waits for its end, and the keyer stays BUSY meanwhile.
                  m_tuneEndsWait = tuneHeld();
                  updatePause();
              }),
              2, false);
        break;
    case Kind::Wait:
        queue(HostTextQueue::action([this, seconds = e.a] {
                  if (seconds <= 0)
                      return;
                  m_waitTimer.start(seconds * 1000);
                  updatePause();
              }),
              2, false);
        break;
    case Kind::Prosign:
        queueProsign(static_cast<std::uint8_t>(e.a), static_cast<std::uint8_t>(e.b));
        break;
    case Kind::BufferedSpeed:
        queue(HostTextQueue::action([this, wpm = e.a] {
                  if (wpm <= 0)
                      return;
                  if (!m_speedBeforeBuffered)
                      m_speedBeforeBuffered = m_window.hostSpeed();
                  setSpeed(wpm);
              }),
              2, false);
        break;
    case Kind::CancelBufferedSpeed:
        queue(HostTextQueue::action([this] {
                  if (const auto before = std::exchange(m_speedBeforeBuffered, std::nullopt))
                      setSpeed(*before);
              }),
              1, false);
        break;
    case Kind::BufferedHscw:
        queue(HostTextQueue::nothing(), 2, false);
        break;
    case Kind::BufferedNop:
        queue(HostTextQueue::nothing(), 1, false);
        break;
    }
}

// --- the text -----------------------------------------------------------------------------------

void WinKeyerKeyer::queue(HostTextQueue::Item item, std::size_t bytes, bool key, bool merged) {
    // Counted before the queue says its level changed, so the status told counts them.
    m_items.push_back({bytes, key, merged});
    m_bufferedBytes += bytes;
    if (merged)
        ++m_mergedQueued;
    // Each byte of a host that writes a character at a time goes on the text under way.
    if (m_queue.add({std::move(item)}, std::nullopt, HostTextQueue::Request::JoinsTextUnderWay) ==
        0) {
        m_items.pop_back();
        m_bufferedBytes -= bytes;
        if (merged)
            --m_mergedQueued;
        tell(m_status.setQueued(m_bufferedBytes));
    }
}

void WinKeyerKeyer::queueCharacter(std::uint8_t byte) {
    const auto c = static_cast<char>(std::toupper(byte));
    if (c != ' ' && characterElements(static_cast<unsigned char>(c)).empty())
        queue(HostTextQueue::nothing(), 1, false);
    else
        queue(HostTextQueue::key(c), 1, true);
}

void WinKeyerKeyer::queueProsign(std::uint8_t first, std::uint8_t second) {
    const auto a = static_cast<unsigned char>(std::toupper(first));
    const auto b = static_cast<unsigned char>(std::toupper(second));
    std::string one = characterElements(a);
    const std::string two = characterElements(b);
    if (one.empty() || two.empty() || m_mergedQueued >= kMergedCodes) {
        queue(HostTextQueue::nothing(), 3, false);
        return;
    }
    // The first character's elements, one unit at key up, then the second's: no character gap.
    one.erase(one.find_last_not_of("0x") + 1);
    const std::size_t slot = m_nextMerged;
    m_nextMerged = (m_nextMerged + 1) % kMergedCodes;
    m_merged[slot] = one + "0" + two;
    m_mergedEcho[slot] = {static_cast<char>(a), static_cast<char>(b)};
    queue(HostTextQueue::key(static_cast<char>(kMergedFirst + slot)), 3, true, true);
}

void WinKeyerKeyer::dropText() {
    m_items.clear();
    m_bufferedBytes = 0;
    m_mergedQueued = 0;
    m_waitTimer.stop();
    m_hostPaused = false;
    m_queue.drop(HostTextQueue::DroppedAnswers::Silent);
    // A buffered speed change that was dropped before its cancel does not outlast its text.
    if (const auto before = std::exchange(m_speedBeforeBuffered, std::nullopt))
        setSpeed(*before);
    tell(m_status.setQueued(0));
    checkIdle();
}

void WinKeyerKeyer::levelChanged() {
    bool left = false;
    while (m_items.size() > m_queue.fillLevel()) {
        const ItemInfo info = m_items.front();
        m_items.pop_front();
        m_bufferedBytes -= info.bytes;
        if (info.merged)
            --m_mergedQueued;
        if (info.key)
            m_inCharacter = true; // keyed right after
        left = true;
    }
    if (left)
        setBusy(true);
    tell(m_status.setQueued(m_bufferedBytes));
    if (m_queue.empty() && !m_idleCheckPosted) {
        // The last item may be an action that runs now: idle is decided once it has.
        m_idleCheckPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_idleCheckPosted = false;
            checkIdle();
        });
    }
}

void WinKeyerKeyer::afterCharacter() {
    m_inCharacter = false;
    // The requests read ahead during the character, in order: a clear-buffer drops the rest.
    handleReadAhead();
    checkIdle();
}

void WinKeyerKeyer::keyed(char c) {
    if (!m_mode.serialEcho)
        return;
    const auto code = static_cast<unsigned char>(c);
    if (code >= kMergedFirst)
        m_link.write(QByteArray::fromStdString(m_mergedEcho[code - kMergedFirst]));
    else
        m_link.write(QByteArray(1, c));
}

void WinKeyerKeyer::checkIdle() {
    if (m_inCharacter || !m_queue.empty() || m_waitTimer.isActive() ||
        (m_tuneEndsWait && tuneHeld()))
        return;
    setBusy(false);
}

void WinKeyerKeyer::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    tell(m_status.setSending(busy));
}

void WinKeyerKeyer::tell(std::optional<std::uint8_t> status) {
    if (status)
        m_link.write(QByteArray(1, static_cast<char>(*status)));
}

void WinKeyerKeyer::answer(const std::vector<std::uint8_t>& bytes) {
    if (!bytes.empty())
        m_link.write(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                static_cast<qsizetype>(bytes.size())));
}

void WinKeyerKeyer::updatePause() {
    const bool pause = m_hostPaused || m_waitTimer.isActive() || (m_tuneEndsWait && tuneHeld());
    if (pause)
        m_queue.pause();
    else if (m_queue.paused())
        m_queue.endPause();
    checkIdle();
}

void WinKeyerKeyer::resetHost() {
    dropText();
    endTune();
    holdPtt(false);
    setLead(0, 0);
    m_mode = {};
    m_pot = {};
    m_weight.reset();
    m_ratio.reset();
    m_farnsworth.reset();
    m_firstExtensionMs.reset();
    m_compensationMs.reset();
    m_softwarePaddle = 0;
    m_switchpoint = 50;
    m_busy = false;
    m_status.clear();
    m_status.setWk1Mode(false);
}

// --- speed, tune, PTT ---------------------------------------------------------------------------

void WinKeyerKeyer::setSpeed(int wpm) {
    if (m_window.hostMayKey())
        m_window.setHostSpeed(wpm);
    else
        m_waitingSpeed = wpm; // the speed box is not touched under a calibration
}

void WinKeyerKeyer::resume() {
    if (const auto wpm = std::exchange(m_waitingSpeed, std::nullopt))
        m_window.setHostSpeed(*wpm);
    m_queue.resume();
}

void WinKeyerKeyer::abort() {
    dropText();
    endTune();
    holdPtt(false);
}

void WinKeyerKeyer::startTune(int seconds) {
    endTune();
    if (seconds <= 0 || !m_window.hostMayKey())
        return; // nothing into a calibration or another hold, and no click for a hold of nothing
    if (m_window.operatorTuning())
        return; // the operator holds the key: that hold is theirs to end
    platform::KeyingLines& lines = m_window.hostLines();
    const keyer::KeyLine line = lines.keyingLine();
    if (line == keyer::KeyLine::None)
        return;
    // Held by the lines under this host's owner, so that a port change or a close releases it on
    // the old port; the guard keeps it from outliving the program. PTT on and this host's lead
    // first; the hold's time starts with the carrier.
    lines.holdKey(m_owner, line);
    m_tuneTimer.start(seconds * 1000);
}

bool WinKeyerKeyer::tuneHeld() const {
    return m_tuneTimer.isActive() && m_window.hostLines().heldLine(m_owner) != keyer::KeyLine::None;
}

void WinKeyerKeyer::endTune() {
    m_tuneTimer.stop();
    m_window.hostLines().releaseTune(m_owner);
    if (std::exchange(m_tuneEndsWait, false))
        updatePause();
}

void WinKeyerKeyer::handTuneOver() {
    // The operator's hold is already on: this host's ends under it.
    m_tuneTimer.stop();
    m_window.hostLines().releaseTune(m_owner);
    if (std::exchange(m_tuneEndsWait, false))
        updatePause();
}

void WinKeyerKeyer::setLead(int lead, int tail) {
    // In 10 ms steps. The operator's own lead and tail stay the least that is kept.
    platform::KeyingLines& lines = m_window.hostLines();
    lines.setOwnerLead(m_owner, std::chrono::milliseconds(10 * lead));
    lines.setOwnerTail(m_owner, std::chrono::milliseconds(10 * tail));
}

void WinKeyerKeyer::holdPtt(bool on) {
    platform::KeyingLines& lines = m_window.hostLines();
    if (on)
        lines.holdPtt(m_owner);
    else
        lines.releasePtt(m_owner);
}

// --- the paddle ---------------------------------------------------------------------------------

void WinKeyerKeyer::paddleBreakIn(bool on) {
    if (on)
        dropText(); // the operator's paddle takes over: the host's text ends
    tell(m_status.setBreakIn(on));
}

void WinKeyerKeyer::paddleKeyed(char c) {
    if (m_mode.paddleEcho)
        m_link.write(QByteArray(1, c));
}

// --- shaping ------------------------------------------------------------------------------------

QString WinKeyerKeyer::textName() const {
    return QStringLiteral("WinKeyer text");
}

keyer::TimingSettings WinKeyerKeyer::timing(const keyer::TimingSettings& operators) const {
    // Standard spacing whatever the operator's own: the host paces its text by it.
    keyer::TimingSettings t = operators;
    t.spacing = keyer::Spacing::Standard;
    if (m_weight)
        t.weight = *m_weight;
    if (m_ratio)
        t.ratio = std::clamp(*m_ratio, keyer::kRatioMin, keyer::kRatioMax);
    if (m_farnsworth)
        t.farnsworth = *m_farnsworth;
    if (m_firstExtensionMs)
        t.firstExtensionMs = std::min(*m_firstExtensionMs, keyer::kFirstExtensionMaxMs);
    if (m_compensationMs)
        t.compensationMs = std::min(*m_compensationMs, keyer::kCompensationMaxMs);
    return t;
}

std::string WinKeyerKeyer::elements(unsigned char code) const {
    if (code >= kMergedFirst)
        return m_merged[code - kMergedFirst];
    if (code == ' ')
        return std::string(keyer::kSpacePattern);
    return characterElements(code);
}
