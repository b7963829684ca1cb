#pragma once

#include <QDir>
#include <QString>

// The error boxes of a settings file that could not be written: the system's text, then which
// file and what was not done, each a line of its own (lines separated by LF then CR).
namespace file_error_texts {

inline const QString kAccessDenied = QStringLiteral("File access denied.");

// SAVE could not write the keyer settings file `file`.
inline QString nothingSaved(const QString& file, const QString& error = kAccessDenied) {
    return error + QStringLiteral("\n\rNothing was saved: the keyer settings file %1 could not be "
                                  "written.")
                       .arg(QDir::toNativeSeparators(file));
}

// The keying line choice could not be stored in the port choice file `file`.
inline QString choiceNotStored(const QString& file, const QString& error = kAccessDenied) {
    return error + QStringLiteral("\n\rThe keying line choice was not stored: the port choice file "
                                  "%1 could not be written.")
                       .arg(QDir::toNativeSeparators(file));
}

// The line added when the failure ended Exit, or the closing of the window.
inline const QString kExitRefused = QStringLiteral(
    "\n\rvuzAZ did not exit and keeps running: Exit saves the keyer settings first.");
inline const QString kNotClosed = QStringLiteral("\n\rvuzAZ did not close and keeps running.");

} // namespace file_error_texts
