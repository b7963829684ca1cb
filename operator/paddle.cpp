#include "operator/morse.h"

#include "keyer/keyed_speed.h"
#include "keyer/timing.h"
#include "operator/paddle_sender.h"
#include "platform/process/end_signals.h"
#include "platform/serial/line_guard.h"
#include "platform/serial/serial_port_backend.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/exception_catcher.h"
#include "platform/widgets/stop_key_watch.h"
#include "settings/paddle_settings.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

#include <QTimer>

// A paddle on the serial port's inputs: one more sender beside the keyboard. Its send runs from
// the message loop when the idle watch sees a contact change; a contact closed while another
// send keys (a message, the type-ahead, a host's text, a calibration) ends that send after the
// element in progress, and the paddle takes over. What it sent is decoded from its own elements
// and shown beside the messages, never in the keyboard line (whose echo keys what is written).

namespace {

// The characters of the paddle's text kept for the screen reader; the label shows its end.
constexpr int kPaddleTextKept = 80;
constexpr int kPaddleTextShown = 12;

const QString kVersionText = QStringLiteral("Version 0.91");

} // namespace

void TcwFm::buildPaddle() {
    PaddleSender::Environment env;
    env.pace = [this] {
        PaddleSender::Pace p;
        p.unitSteps = speed.unitSteps(m_innerLoopCount);
        p.wpm = SpinEdit1->value();
        p.unitSeconds =
            p.wpm > 0 ? keyer::unitSeconds(p.wpm, keyer::unitsPerWord(m_timing.spacing)) : 0;
        p.wordGapUnits = keyer::wordGapUnits(m_timing.spacing);
        return p;
    };
    env.innerLoopCount = [this] { return m_innerLoopCount; };
    env.keyingDescriptor = [this] { return ComPort1->descriptor(); };
    env.problem = [this](const settings::PaddleSettings& s) {
        const bool samePort = s.port.trimmed().isEmpty() ||
                              platform::devicePathForPort(s.port.trimmed()) ==
                                  platform::devicePathForPort(ComPort1->settings().port);
        return settings::paddleSettingsProblem(s, ComPort1->lines().keyingLine(), ptt().line,
                                               samePort);
    };
    // A paddle send ends at once on the program's end, the guard's release or Escape; the
    // operator's Stop cannot run during it (no event runs inside it), Escape is seen by the watch.
    env.stop = [this] {
        return m_ended || platform::EndSignals::caught() || platform::LineGuard::releaseUnheard() ||
               (m_stopKeyWatch && m_stopKeyWatch->pending());
    };
    m_paddle = std::make_unique<PaddleSender>(ComPort1->lines(), std::move(env));
    m_paddle->onWake([this] { platform::runGuarded([this] { runPaddle(); }); });
    m_paddle->onDecoded([this](const QString& text) { showPaddleText(text); });
    m_paddle->onWatchdog([this] {
        const QString text = QStringLiteral("The paddle's contact stayed closed for %1 seconds: "
                                            "nothing is keyed until it opens.")
                                 .arg(keyer::kPaddleWatchdogSeconds);
        StatusBar1->setPanelText(0, text);
        platform::say(this, text, platform::SayWhen::SendUnderWay);
    });
    m_paddle->onSending([this](bool on) {
        if (on) {
            StatusBar1->setPanelText(0, kVersionText);
            // Begun between two characters of another send (the watch woke the message loop
            // there): that send ends as at a break-in.
            if (m_sender.sending() || calibrating())
                paddleBreaksIn(false);
            else
                paddleTakesOver();
        }
        for (const auto& host : m_hostKeyers)
            host->breakIn(on);
    });
    // Asked before each unit of every other character: a contact closed ends it.
    // The element under way is keyed whole: the character ends at the first unit that finds the
    // key up (the key-up unit after an element is itself cut at the next look at the contacts).
    m_sender.addStopSource([this](const Sender::Character&) {
        if (!m_paddle->closedNow() || ComPort1->lines().keyIsDown())
            return false;
        paddleBreaksIn(true);
        return true;
    });

    PaddleText = new platform::ValueLabel(StatusBar1->parentWidget());
    PaddleText->setGeometry(336, 190, 81, 20);
    PaddleText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PaddleText->setAccessibleName(QStringLiteral("Sent by paddle"));
    PaddleText->setToolTip(QStringLiteral("What the paddle sent, read back from its elements"));
    // Read by the screen reader as a named value, and each word said as it ends; the order of
    // Tab moves stays as it was.
    PaddleText->setFocusPolicy(Qt::NoFocus);
    PaddleText->setSpokenText(QStringLiteral("nothing"));

    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    m_paddle->setSettings(ini.isEmpty() ? settings::PaddleSettings{}
                                        : settings::loadPaddleSettings(ini));
    tellPaddleProblem();
}

void TcwFm::setPaddleSettings(const settings::PaddleSettings& s) {
    m_paddle->setSettings(s);
    settings::storePaddleSettings(settings::serialSettingsPath(m_settingsFolder), s);
    tellPaddleProblem();
}

void TcwFm::tellPaddleProblem() {
    const QString& problem = m_paddle->problem();
    if (problem.isEmpty())
        return;
    StatusBar1->setPanelText(0, QStringLiteral("Paddle off"));
    platform::say(this, QStringLiteral("The paddle does not key: %1").arg(problem));
}

void TcwFm::runPaddle() {
    if (m_ended || !m_paddle)
        return;
    m_paddle->run();
    m_paddleBreakInDue = false;
}

void TcwFm::paddleTakesOver() {
    // What was still to be sent is dropped, as a keyer's buffer is cleared when its paddle is
    // touched: the sends waiting and the hosts' text (each told as by its own abort: the UDP
    // logger's waiting ESC h is answered "break"). The type-ahead text stays in its box.
    QStringList dropped = m_sendQueue.dropWaiting();
    for (const auto& host : m_hostKeyers)
        if (host->textWaiting()) {
            dropped << host->textName();
            host->abort();
        }
    if (!dropped.isEmpty())
        platform::say(this,
                      QStringLiteral("Paddle: dropped %1").arg(dropped.join(QStringLiteral(", "))),
                      platform::SayWhen::SendUnderWay);
}

void TcwFm::paddleBreaksIn(bool runFollows) {
    // Inside the character under way, between two units: once per break-in.
    if (m_paddleBreakInDue)
        return;
    m_paddleBreakInDue = true;
    QStringList ended;
    if (m_sendQueue.sending())
        ended << m_sendQueue.current();
    const bool calibration = calibrating();
    if (calibration)
        ended << QStringLiteral("the calibration");
    // Every send in progress, nested ones too, keys nothing after the element it is in.
    m_sender.stopEverySend();
    paddleTakesOver();
    if (!ended.isEmpty())
        platform::say(this,
                      QStringLiteral("Paddle: ended %1").arg(ended.join(QStringLiteral("; "))),
                      platform::SayWhen::SendUnderWay);
    // The paddle's send starts from the message loop, as soon as the send it ended has gone.
    if (runFollows)
        QMetaObject::invokeMethod(
            this, [this] { platform::runGuarded([this] { runPaddle(); }); }, Qt::QueuedConnection);
    if (calibration)
        sayFactorKeptAfterCalibration();
}

void TcwFm::sayFactorKeptAfterCalibration() {
    // A calibration that does not end keeps the factor it had: told once it has put it back.
    QTimer::singleShot(0, this, [this] {
        if (m_ended)
            return;
        if (calibrating()) {
            sayFactorKeptAfterCalibration();
            return;
        }
        platform::say(this, QStringLiteral("Calibration ended by the paddle: the factor stays %1")
                                .arg(SpinEdit2->value()));
    });
}

void TcwFm::showPaddleText(const QString& text) {
    for (const auto& host : m_hostKeyers)
        for (QChar c : text)
            host->paddleKeyed(c.toLatin1());
    // A space only between words: none at the start, never two.
    if (text == QLatin1String(" ")) {
        if (m_paddleSent.isEmpty() || m_paddleSent.endsWith(QLatin1Char(' ')))
            return;
        platform::say(this, m_paddleWord, platform::SayWhen::SendUnderWay);
        m_paddleWord.clear();
    } else {
        m_paddleWord += text;
    }
    m_paddleSent = (m_paddleSent + text).right(kPaddleTextKept);
    PaddleText->setText(m_paddleSent.right(kPaddleTextShown));
    PaddleText->setSpokenText(m_paddleSent.trimmed());
}

void TcwFm::paddlePortClosing() {
    if (m_paddle)
        m_paddle->detach();
}

void TcwFm::paddlePortOpened() {
    if (!m_paddle)
        return;
    m_paddle->reattach();
    tellPaddleProblem();
}
