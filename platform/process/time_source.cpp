#include "platform/process/time_source.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace platform {

QString localLongTimeText() {
    // The long format may carry a time zone (a "t" of its own); the clock text needs only the
    // time itself.
    static const QRegularExpression zone(QStringLiteral("(^|\\s)t(?=\\s|$)"));
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(zone);
    return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

} // namespace platform
