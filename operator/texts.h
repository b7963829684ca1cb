#pragma once

#include <QString>
#include <QStringList>

// The fixed texts of the operator window's boxes. Lines of a box text are separated by line feed
// then carriage return.
namespace texts {

inline const QString kHelpTitle = QStringLiteral("Help");
inline const QString kAboutTitle = QStringLiteral("About vuzAZ");

QString boxText(const QStringList& lines);

QString setupText();
QString helpText();
QString aboutText();
QString featureNotAvailableText();

} // namespace texts
