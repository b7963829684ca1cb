// The port choice file reader on any bytes: it never fails, gives the first three lines exactly
// as they stand in the file (Latin-1, no trimming), and a file written from what was read reads
// back the same.

#include "fuzz_support.h"

#include "settings/port_choice_file.h"

#include <cstddef>
#include <cstdint>

using settings::PortChoice;

namespace {

QByteArray field(const QString& value) {
    return value.toLatin1();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::fromData(data, size);
    fuzz::writeRaw(fuzz::filePath(settings::kPortChoiceFileName), bytes);

    // Values that a missing line must overwrite with the empty text.
    PortChoice choice{QStringLiteral("pre 1"), QStringLiteral("pre 2"), QStringLiteral("pre 3")};
    settings::readPortChoiceFile(fuzz::folder(), choice);

    const QList<QByteArray> expected = fuzz::expectedLines(bytes, 3);
    FUZZ_CHECK(field(choice.Port_Field_1) == expected[0]);
    FUZZ_CHECK(field(choice.Port_Field_2) == expected[1]);
    FUZZ_CHECK(field(choice.Keying_Line) == expected[2]);

    settings::writePortChoiceFile(fuzz::folder(), choice);
    FUZZ_CHECK(fuzz::readRaw(fuzz::filePath(settings::kPortChoiceFileName)) ==
               expected[0] + "\r\n" + expected[1] + "\r\n" + expected[2] + "\r\n");
    PortChoice again;
    settings::readPortChoiceFile(fuzz::folder(), again);
    FUZZ_CHECK(again.Port_Field_1 == choice.Port_Field_1);
    FUZZ_CHECK(again.Port_Field_2 == choice.Port_Field_2);
    FUZZ_CHECK(again.Keying_Line == choice.Keying_Line);
    return 0;
}
