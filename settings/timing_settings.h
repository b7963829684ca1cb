#pragma once

#include "keyer/timing.h"

#include <QString>

namespace settings {

class IniFile;

// The keyer's timing, kept in section Timing of the serial settings file.
//   Spacing=Designed|Standard   HoldSpeed=1|0   Weight=10..90   Ratio=2.0..4.5
//   Farnsworth=0 (off) or 5..70 wpm   FirstExtension=0..50 (ms)   Compensation=0..25 (ms)
inline const QString kTimingSection = QStringLiteral("Timing");

// Reads section Timing of the ini file at `path`. Values are read without regard to case; a
// missing file, section or key gives the default of that key, and so does a text that is not
// one of its values.
keyer::TimingSettings loadTimingSettings(const QString& path);

// Writes the keys of section Timing into the ini file at `path` (created when missing), leaving
// every other byte as it was. A key is written only when its value is not the default or the
// file has it already. Returns false when the file could not be read or written.
bool storeTimingSettings(const QString& path, const keyer::TimingSettings& t);
bool writeTimingSettings(IniFile& ini, const keyer::TimingSettings& t);

// The ratio as the file and the dialog write it: one decimal, a point ("3.0").
QString ratioText(double ratio);

} // namespace settings
