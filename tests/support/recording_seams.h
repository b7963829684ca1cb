#pragma once

#include "operator/morse.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/exception_catcher.h"
#include "recording_backend.h"
#include "recording_dialog_presenter.h"

#include <memory>

// The seams of an operator window on the settings folder `folder`: a serial port that records
// its calls into `port`, a clock that always reads 10:00:00, and `dialogs` for every box, error
// boxes included. Needs no Qt Test, so helper programs can use it as well as tests.
inline OperatorServices recordingSeams(const QString& folder,
                                       platform::RecordingDialogPresenter& dialogs,
                                       std::shared_ptr<platform::RecordingBackend::Log> port =
                                           std::make_shared<platform::RecordingBackend::Log>()) {
    platform::setErrorPresenter(&dialogs);
    OperatorServices s;
    s.settingsFolder = folder;
    s.backend = std::make_unique<platform::RecordingBackend>(std::move(port));
    s.clock = [] { return QStringLiteral("10:00:00"); };
    s.dialogs = &dialogs;
    // Keying made fast through the inner loop count would read as far off the set speed: the
    // keyed speed is measured only where a test or bench gives a clock.
    s.monotonic = nullptr;
    return s;
}
