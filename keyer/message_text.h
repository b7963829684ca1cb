#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keyer {

// The text a message command sends: its source with one space in front and one after.
std::u16string messageSendText(std::u16string_view source);

// The serial-number exchange: the serial message framed by one space on each side, with every
// "%" replaced by `number` in decimal (no leading zeros, a minus sign when negative).
std::u16string serialSendText(std::u16string_view serialMessage, std::int32_t number);

// The serial number that follows `counter`: one more, wrapping round past the largest value as
// 32-bit integer arithmetic does.
std::int32_t nextSerialNumber(std::int32_t counter);

} // namespace keyer
