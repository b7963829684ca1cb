/*
 * Runs a handler and turns an exception that leaves it into an error box through the presenter set
 * beforehand; with no presenter set, only the false result tells of the error.
 */
#include "platform/error_guard.h"

#include "platform/dialog_presenter.h"

#include <exception>

namespace platform {
namespace {
DialogPresenter* g_presenter = nullptr;
} // namespace

void setErrorPresenter(DialogPresenter* presenter) {
    g_presenter = presenter;
}
DialogPresenter* errorPresenter() {
    return g_presenter;
}

// "Disk full" becomes "Disk full."; an empty message stays empty.
QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        return message + QLatin1Char('.');
    return message;
}

bool runGuarded(const std::function<void()>& handler) {
    // An empty handler counts as success.
    if (!handler)
        return true;
    QString message;
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (g_presenter)
        g_presenter->error(errorBoxText(message));
    return false;
}

} // namespace platform
