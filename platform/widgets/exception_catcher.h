#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace platform {

class DialogPresenter;

// The presenter that shows the error box of the guard. Set once by whoever builds the windows.
void setErrorPresenter(DialogPresenter* presenter);
DialogPresenter* errorPresenter();

// The error box text for an error message: the message with a closing full stop.
QString errorBoxText(const QString& message);

// Runs an entry from the event loop (a user's click, key, menu action, typed change, window show
// or close). An error ends the handler and everything it called and is shown in the error box;
// the program goes on. Returns false when an error ended the handler. No exception leaves here,
// so none crosses a Qt signal emission.
bool runGuarded(const std::function<void()>& handler);

// Runs `handler` and catches any error it raises, as runGuarded does, but shows nothing: returns
// the error box text, or nothing when the handler ran to its end.
std::optional<QString> runCatching(const std::function<void()>& handler);

} // namespace platform
