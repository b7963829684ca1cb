#pragma once

#include <QString>

namespace settings {

inline const QString kPortChoiceFileName = QStringLiteral("TYLOcwport.cfg");

// The three lines of the port choice file.
struct PortChoice {
    QString Port_Field_1;
    QString Port_Field_2;
    QString Keying_Line;
};

// The port choice file of `folder`: the existing one, found without regard to the case of its
// name, else the file of that name to be created.
QString portChoicePath(const QString& folder);

// Reads the port choice file of `folder` into `choice`. A missing file leaves `choice` as it is;
// a line the file does not have reads as empty; lines after the third are ignored. Read errors
// end the reading silently (fields already read keep their new values).
void readPortChoiceFile(const QString& folder, PortChoice& choice);

// Replaces the port choice file of `folder` with the three fields, each ended by CR LF.
// Throws FileError; the old file stays whole on failure.
void writePortChoiceFile(const QString& folder, const PortChoice& choice);

} // namespace settings
