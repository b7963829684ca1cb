#include "platform/time_source.h"

#include <QLocale>
#include <QTime>

namespace platform {

QString localLongTimeText() {
    // The long format may carry a time zone ("t"); the clock text needs only the time itself.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return QLocale::system().toString(QTime::currentTime(), format.trimmed());
}

} // namespace platform
