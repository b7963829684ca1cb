/*
 * Runs a handler, turns an exception into a text for the error box and shows it through the one
 * presenter set for the program.
 */
#include "platform/widgets/exception_catcher.h"

#include "platform/widgets/dialog_presenter.h"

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

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        return message + QLatin1Char('.');
    return message;
}

// An empty handler counts as success. The optional tells success from an error without words: an
// exception whose what() is empty gives an empty string, which runGuarded still treats as an
// error.
std::optional<QString> runCatching(const std::function<void()>& handler) {
    if (!handler)
        return std::nullopt;
    QString message;
    try {
        handler();
        return std::nullopt;
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    return errorBoxText(message);
}

bool runGuarded(const std::function<void()>& handler) {
    const std::optional<QString> error = runCatching(handler);
    if (error && g_presenter)
        g_presenter->error(*error);
    return !error;
}

} // namespace platform
