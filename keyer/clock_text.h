#pragma once

#include <cstdint>
#include <string>

namespace keyer {

// Seconds since midnight named by a time-of-day text "h:mm:ss" or "hh:mm:ss". With `rollover`,
// hour 0 counts as hour 24. Throws ConvertError when a field is not an integer (a text without
// two ':' has an empty field).
std::int32_t Time_To_Seconds(const std::string& text, bool rollover);

// Whole seconds between two time-of-day texts, never negative. An end stamp in hour 0 counts as
// hour 24 unless the start stamp is in hour 0 too, so a run across midnight keeps its length.
std::int32_t Time_Diff_Seconds(const std::string& start, const std::string& end);

// The length of a calibration test run from its start and end stamps: Time_Diff_Seconds, except
// that a difference of more than 6 hours is read as the wrap of a 12-hour clock (a run from
// 12:59:58 to 1:00:03 lasts 5 seconds, not 11 h 59 min 55 s). A test run never lasts hours.
std::int32_t testRunSeconds(const std::string& start, const std::string& end);

// The first 8 characters (of a UTF-8 text; not bytes) of a clock text with blanks trimmed: drops an AM/PM marker or a zone.
std::string clockStamp(const std::string& text);

} // namespace keyer
