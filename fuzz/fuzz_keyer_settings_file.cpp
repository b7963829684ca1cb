// The keyer settings file reader and LOAD's conversions on any bytes: reading never fails and
// gives the first 15 lines exactly as they stand; the speed and factor lines convert to the
// number their first 8 characters spell, or fail with the operator's message and nothing else;
// a file written from what was read reads back the same.

#include "fuzz_support.h"

#include "keyer/conversions.h"
#include "settings/keyer_settings_file.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using settings::KeyerSettings;

namespace {

// The decimal number of `text`: blanks, an optional sign, then at least one digit and nothing
// else. Written without the program's converter.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

void checkConversion(const QString& line) {
    const std::string cut = line.left(8).toStdString();
    const std::optional<std::int64_t> expected = decimal(cut);
    try {
        const std::int32_t value = settings::lineInteger(line);
        FUZZ_CHECK(expected && *expected == value);
    } catch (const keyer::ConvertError& e) {
        FUZZ_CHECK(!expected);
        // The message is a C string: it ends at the first NUL byte of the line, if any.
        const std::string message = "''" + cut + "'' is not a valid integer value";
        FUZZ_CHECK(std::string(e.what()) == message.substr(0, message.find('\0')));
    }
}

QList<QString> valuesOf(const KeyerSettings& s) {
    QList<QString> values;
    for (const QString& m : s.messages)
        values << m;
    for (const QString& n : s.names)
        values << n;
    values << s.callSign << s.speed << s.factor;
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::fromData(data, size);
    fuzz::writeRaw(fuzz::filePath(settings::kKeyerSettingsFileName), bytes);

    const KeyerSettings read = settings::readKeyerSettingsFile(fuzz::folder());
    const QList<QString> values = valuesOf(read);
    const QList<QByteArray> expected = fuzz::expectedLines(bytes, KeyerSettings::kLines);
    FUZZ_CHECK(values.size() == KeyerSettings::kLines);
    for (int i = 0; i < KeyerSettings::kLines; ++i)
        FUZZ_CHECK(values[i].toLatin1() == expected[i]);

    checkConversion(read.speed);
    checkConversion(read.factor);
    for (int number = 1; number <= KeyerSettings::kMemories; ++number)
        FUZZ_CHECK(settings::messageButtonCaption(read.names[number - 1], number).size() <= 8);

    settings::writeKeyerSettingsFile(fuzz::folder(), read);
    FUZZ_CHECK(valuesOf(settings::readKeyerSettingsFile(fuzz::folder())) == values);
    return 0;
}
