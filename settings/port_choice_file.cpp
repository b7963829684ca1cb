/*
 * Reads and replaces a three-line text file of port choices, finding an existing file in any
 * letter case so that saving does not create a second one beside it.
 */
#include "settings/port_choice_file.h"

#include "settings/text_file.h"

#include <QDir>

namespace settings {

QString portChoicePath(const QString& folder) {
    const QString found = findFileIgnoringCase(folder, kPortChoiceFileName);
    return found.isEmpty() ? QDir(folder).filePath(kPortChoiceFileName) : found;
}

void readPortChoiceFile(const QString& folder, PortChoice& choice) {
    QStringList lines;
    if (!readLines(portChoicePath(folder), 3, lines))
        return;
    // Values are taken exactly as written: no trimming, no change of case.
    choice.Port_Field_1 = lines.value(0);
    // Past the end value() gives an empty string, so a one-line file clears this field and the
    // next.
    choice.Port_Field_2 = lines.value(1);
    choice.Keying_Line = lines.value(2);
}

void writePortChoiceFile(const QString& folder, const PortChoice& choice) {
    writeLines(portChoicePath(folder),
               {choice.Port_Field_1, choice.Port_Field_2, choice.Keying_Line});
}

} // namespace settings
