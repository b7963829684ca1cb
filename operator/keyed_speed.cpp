#include "operator/morse.h"

#include "keyer/timing.h"
#include "platform/process/scheduling.h"
#include "platform/widgets/accessibility.h"

#include <cstdlib>

// The speed each send was keyed at, as the sender measured it. The element loops carry no clock:
// a character is stamped on a monotonic clock before its first element and after its last unit,
// and the sender's meter adds up the characters of each send. What runs between two characters
// (pending events, a nested send, a box) is left out, and a nested send is measured as a send of
// its own.

void TcwFm::sendMeasured(const std::optional<keyer::KeyedSpeed>& speed) {
    if (calibrating())
        m_testRunMeasure = speed; // a test run's text, or what nested in it and ended first
    if (speed)
        showKeyedSpeed(*speed);
}

void TcwFm::showKeyedSpeed(const keyer::KeyedSpeed& speed) {
    // A calibration keys its test runs at trial factors on purpose and measures them itself.
    if (calibrating() || m_ended)
        return;
    m_lastKeyedSpeed = speed;
    if (speed.units >= keyer::kJudgedSendUnits && m_timing.holdSpeed)
        holdTheSetSpeed(speed);
    showSpeedPanelHint();
    showOperatingState();
    if (speed.units < keyer::kJudgedSendUnits)
        return;
    if (!speed.offTheSetSpeed()) {
        m_calibrationOffered = false; // told again should it drift off later
        return;
    }
    if (std::exchange(m_calibrationOffered, true))
        return;
    offerCalibration(speed);
}

void TcwFm::holdTheSetSpeed(const keyer::KeyedSpeed& keyed) {
    // The factor the send was keyed at moves toward the one that keys the set speed; the factor
    // box holds it within its range. Set Up's division takes it for the next character.
    const std::int32_t before = speed.Timing_Adjust;
    SpinEdit2->setValue(keyer::heldFactor(before, keyed.deviation()));
    init_CW();
    if (speed.Timing_Adjust == before)
        return;
    m_heldFrom = before;
    // Said when it moves by more than 2 %: a correction after a calibration under load, or a
    // load that came or went; the small steps of an ordinary send are left to the panel's hint.
    if (std::abs(speed.Timing_Adjust - before) * 50 > before)
        platform::say(this, QStringLiteral("Calibration factor %1 (was %2), held at the set speed")
                                .arg(speed.Timing_Adjust)
                                .arg(before));
}

void TcwFm::offerCalibration(const keyer::KeyedSpeed& speed) {
    // A unit is exact to the busy loop's step: the speed is off only where the factor is.
    const QString text = QString::fromStdString(keyer::offSpeedText(speed));
    // The box opens beside the window without the focus, so that typing goes on: its text is
    // said as well, for a screen reader reads only the window that has the focus.
    platform::say(this, QStringLiteral("Keying speed warning: ") +
                            QString(text).replace(QStringLiteral("\n\r"), QStringLiteral(" ")) +
                            QStringLiteral(" The box beside the window offers Calibrate; the "
                                           "toolbar's Calibrate button does the same."));
    m_dialogs->offer(this, QStringLiteral("Keying speed"), text, QStringLiteral("Calibrate"),
                     [this] {
                         if (!m_ended)
                             Button10->Click(); // as the toolbar's "Calibrate"
                     });
}

void TcwFm::showSpeedPanelHint() {
    QString hint = QStringLiteral("Keying priority: ") +
                   QString::fromStdString(platform::keyingScheduling().summary());
    if (m_heldFrom)
        hint += QStringLiteral("\nCalibration factor %1 (was %2), held at the set speed")
                    .arg(speed.Timing_Adjust)
                    .arg(*m_heldFrom);
    if (m_lastKeyedSpeed)
        hint +=
            QLatin1Char('\n') + QString::fromStdString(keyer::keyedSpeedText(*m_lastKeyedSpeed));
    StatusBar1->setPanelToolTip(1, hint);
}
