#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace keyer {

// A text could not be converted to a number, or a floating-point division by zero. what() is
// the message shown to the operator.
class ConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a decimal 32-bit integer: optional leading blanks, an optional sign, then digits only.
bool tryStrToInt(const std::string& text, std::int32_t& value);
// As tryStrToInt; throws ConvertError "''<text>'' is not a valid integer value".
std::int32_t strToInt(const std::string& text);

// Reads a floating-point number; throws ConvertError
// "''<text>'' is not a valid floating point value".
double strToFloat(const std::string& text);

// General number text: shortest form, at most 15 significant digits.
std::string floatToStr(double value);

// Division that fails like the platform's floating-point unit: throws ConvertError
// "Floating point division by zero" when the divisor is 0.
double divide(double dividend, double divisor);

// Truncates toward zero into the 32-bit range (values beyond it are held at its ends).
std::int32_t truncToInt(double value);

} // namespace keyer
