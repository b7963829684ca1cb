#include "operator/morse.h"
#include "operator/startup_notice.h"

#include "keyer/clock_text.h"
#include "keyer/converge.h"
#include "keyer/conversions.h"
#include "keyer/timing.h"
#include "platform/process/end_signals.h"
#include "platform/widgets/accessibility.h"
#include "platform/widgets/exception_catcher.h"
#include "platform/widgets/stop_key_watch.h"

#include <QCoreApplication>
#include <QShowEvent>

namespace {

QString std2q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

// A calibration under way, for as long as this lives: the hosts' keying waits meanwhile, so that
// nothing but the test text is keyed into the measured run and no speed request changes it. At
// the end of the outermost run the hosts' keying goes on.
class CalibrationRun {
public:
    explicit CalibrationRun(TcwFm& w) : m_w(w) { ++m_w.m_calibrations; }
    ~CalibrationRun() {
        if (--m_w.m_calibrations != 0)
            return;
        // A send off the set speed may be told again: it was keyed at the factor before.
        m_w.m_calibrationOffered = false;
        for (const auto& host : m_w.m_hostKeyers)
            host->resume();
        // The operator's sends that waited for the calibration go out now.
        m_w.runWaitingSends();
    }
    CalibrationRun(const CalibrationRun&) = delete;
    CalibrationRun& operator=(const CalibrationRun&) = delete;

private:
    TcwFm& m_w;
};

void TcwFm::Button18Click() {
    const CalibrationRun run(*this);
    // One send with the test text inside it: PTT stays on from the lead to the end of the run.
    const Sender::Run send(m_sender, Sender::Measure::CallersSend);
    Button2Click();
    keyGapAfterHold(); // a hold just released: its gap before the stamp
    // PTT on and its lead waited before the start is stamped: the measured run is the test
    // text alone, and its first character finds PTT on and waits nothing.
    m_sender.leadInBefore([] { return platform::EndSignals::caught(); });
    Label4->setText(m_clock());
    const Sender::Mark begun = m_sender.mark();
    // The test text is one measured send: its characters stamped on the steady clock outside
    // the elements, as every send's are. What it measured is the last send that ends here.
    m_testRunMeasure.reset();
    const std::int32_t factor = speed.Timing_Adjust;
    const std::int64_t steps = speed.unitSteps(m_innerLoopCount);
    sendTextThroughKeyboardLine(QString::fromLatin1(keyer::kCalibrationText), SentCharacters::Kept,
                                Sender::Measure::OwnSend,
                                Sender::by(Sender::Context::By::Calibration));
    m_lastTestRun.reset();
    // The units as planned (a shaped dash counts its length), from the time the settings asked
    // for at the set speed.
    const int wpm = SpinEdit1->value();
    if (m_testRunMeasure && wpm > 0)
        m_lastTestRun =
            keyer::TestRun{factor, steps,
                           m_testRunMeasure->setSeconds /
                               keyer::unitSeconds(wpm, keyer::unitsPerWord(m_timing.spacing)),
                           m_testRunMeasure->seconds};
    // Closed during the test run, or the run cut short by the guard: nothing more is measured
    // or keyed.
    if (m_ended || m_sender.cutSince(begun))
        return;
    memo1->clear();
    memo1->setFocus();
    Label5->setText(m_clock());
    Button19Click();
}

void TcwFm::Button19Click() {
    const std::string start = keyer::clockStamp(Label4->text().toStdString());
    const std::string end = keyer::clockStamp(Label5->text().toStdString());
    const std::int32_t d = keyer::testRunSeconds(start, end);
    Label6->setText(QString::number(d));
    if (d == 0)
        return;
    Measured_WPM = keyer::measuredWpm(d);
    const QString w = QString::number(keyer::truncToInt(Measured_WPM));
    Label7->setText(w);
    Label7->adjustSize();
    StatusBar1->setPanelText(1, w + QStringLiteral(" w.p.m."));
    Button4Click();
}

void TcwFm::Button4Click() {
    if (keyer::truncToInt(Measured_WPM) == SpinEdit1->value()) {
        Label8->setText(QStringLiteral("calibrated"));
        StatusBar1->setPanelText(2, QStringLiteral("Calibrated"));
    }
}

void TcwFm::Button10Click() {
    const CalibrationRun run(*this);
    const Sender::Mark begun = m_sender.mark();
    const bool outermost = m_calibrations == 1;
    if (outermost)
        platform::say(this,
                      QStringLiteral("Calibrating: the transmitter is keyed for about %1 "
                                     "seconds. Escape stops it.")
                          .arg(keyer::convergeRunSeconds(SpinEdit1->value(), SpinEdit2->value())));
    // A run that does not end (stopped, or cut by the guard) leaves the factor it found before.
    const std::int32_t factorBefore = SpinEdit2->value();
    const auto cut = [this, begun, factorBefore] {
        if (m_ended || !m_sender.cutSince(begun))
            return false;
        SpinEdit2->setValue(factorBefore);
        Button2Click();
        return true;
    };
    SpinEdit2->setValue(keyer::kFirstTestFactor);
    Button2Click();
    Button18Click();
    if (m_ended || cut())
        return;
    const double v1 = keyer::strToFloat(Label7->text().toStdString());
    const std::optional<keyer::TestRun> run1 = m_lastTestRun;

    SpinEdit2->setValue(keyer::kSecondTestFactor);
    Button2Click();
    Button18Click();
    if (m_ended || cut())
        return;
    const double v2 = keyer::strToFloat(Label7->text().toStdString());
    const std::optional<keyer::TestRun> run2 = m_lastTestRun;

    Label9->setText(std2q(keyer::floatToStr(v1)) + QStringLiteral("  ") +
                    std2q(keyer::floatToStr(v2)));
    const std::int32_t s = SpinEdit1->value();
    const keyer::ConvergeFactors f = keyer::convergeFactors(v1, v2, s);
    Label10->setText(std2q(keyer::floatToStr(f.b)));
    Label11->setText(std2q(keyer::floatToStr(f.dv)));
    // The factor comes from the test runs' steady-clock durations and the steps each of their
    // units keyed where both were measured; the whole-second clock texts stand for a duration
    // within a second either way, too coarse for the set speed. Without a steady clock the
    // clock texts are all there is.
    double factor = f.mean;
    if (run1 && run2)
        if (const std::optional<double> stamped =
                keyer::calibratedFactor(*run1, *run2, s, m_innerLoopCount, m_timing.spacing))
            factor = *stamped;
    Label12->setText(std2q(keyer::floatToStr(factor)));
    SpinEdit2->setValue(keyer::truncToInt(factor)); // the box holds it within 20..1100

    Label7->setText(QString::number(s));
    Label7->adjustSize();
    Label8->setText(QStringLiteral("Calibrated"));
    StatusBar1->setPanelText(1, QString::number(s) + QStringLiteral(" WPM"));
    StatusBar1->setPanelText(2, QStringLiteral("Calibrated"));
    Button2Click();
    if (outermost)
        platform::say(this, QStringLiteral("Calibration ended: factor %1 for %2 wpm")
                                .arg(SpinEdit2->value())
                                .arg(s));
}

void TcwFm::Calibratewpm1Click() {
    Button10Click();
}

void TcwFm::SpeedButton3Click() {
    Button10->Click();
}

void TcwFm::Calibrate2Click() {
    Button10->Click();
}

void TcwFm::FormShow() {
    SpeedButton3->Click();
}

void TcwFm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The calibration runs before the window appears on the screen; a notice stands in for it
    // meanwhile and is said to the screen reader.
    m_stopKeyWatch->watch(this);
    {
        StartupNotice notice(keyer::convergeRunSeconds(SpinEdit1->value(), SpinEdit2->value()),
                             nullptr);
        notice.show();
        m_stopKeyWatch->watch(&notice);
        platform::say(&notice, notice.text());
        QCoreApplication::processEvents(); // on the screen before the first element
        platform::runGuarded([this] { FormShow(); });
    }
    platform::say(this, QStringLiteral("The vuzAZ window is ready"));
    startNetworkKeying(); // only now: nothing from the network keys into the calibration
}
