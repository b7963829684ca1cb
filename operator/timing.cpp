#include "operator/morse.h"
#include "operator/timing_dialog.h"

#include "keyer/timing.h"
#include "platform/widgets/accessibility.h"
#include "settings/serial_settings_file.h"
#include "settings/text_file.h"
#include "settings/timing_settings.h"

#include <cmath>

// The keyer's timing: the spacing of characters and words, holding the set speed, and the shaping
// of the elements. Kept in section Timing of the serial settings file, read before the start-up
// calibration (which keys under the spacing in force) and stored at every change.

void TcwFm::loadTimingSettings() {
    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        m_timing = settings::loadTimingSettings(ini);
}

void TcwFm::storeTimingSettings() {
    // Like the serial settings: a failure is ignored without a message.
    settings::storeTimingSettings(settings::serialSettingsPath(m_settingsFolder), m_timing);
}

void TcwFm::Timing1Click() {
    TimingDialog dialog(m_timing, this);
    if (dialog.exec() != QDialog::Accepted)
        return; // Cancel changes nothing
    setTiming(dialog.chosen());
}

void TcwFm::setTiming(const keyer::TimingSettings& chosen) {
    const keyer::Spacing before = m_timing.spacing;
    m_timing = chosen;
    if (chosen.spacing != before) {
        // The same set speed asks for units 59/50 as long as designed as standard: the factor
        // follows, so that the next send is at the set speed without a new calibration.
        const double scale =
            static_cast<double>(keyer::unitsPerWord(before)) / keyer::unitsPerWord(chosen.spacing);
        SpinEdit2->setValue(static_cast<int>(std::lround(SpinEdit2->value() * scale)));
        init_CW();
        platform::say(this, QStringLiteral("%1 spacing: calibration factor %2")
                                .arg(chosen.spacing == keyer::Spacing::Standard
                                         ? QStringLiteral("Standard")
                                         : QStringLiteral("As designed"))
                                .arg(SpinEdit2->value()));
    }
    storeTimingSettings();
}
