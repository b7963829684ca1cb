#pragma once

#include <QString>

#include <functional>

namespace platform {

// The time of day as text. Production: local time in the user's long time format, whole seconds.
using TimeSource = std::function<QString()>;

QString localLongTimeText();

} // namespace platform
