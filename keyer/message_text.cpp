/*
 * Builds the UTF-16 texts to send and steps the serial number; the serial text gets its framing
 * spaces from messageSendText.
 */
#include "keyer/message_text.h"

namespace keyer {

std::u16string messageSendText(std::u16string_view source) {
    std::u16string text;
    text.reserve(source.size() + 2);
    text += u' ';
    text += source;
    text += u' ';
    return text;
}

std::u16string serialSendText(std::u16string_view serialMessage, std::int32_t number) {
    const std::string digits = std::to_string(number);
    const std::u16string numberText(digits.begin(), digits.end());
    std::u16string body;
    for (char16_t c : serialMessage) {
        if (c == u'%')
            body += numberText;
        else
            body += c;
    }
    return messageSendText(body);
}

std::int32_t nextSerialNumber(std::int32_t counter) {
    // Unsigned addition makes 2147483647 wrap to -2147483648, where a signed addition would
    // overflow with undefined behaviour.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + 1u);
}

} // namespace keyer
