#pragma once

#include "keyer/paddle.h"
#include "platform/serial/paddle_input.h"
#include "settings/paddle_settings.h"

#include <QString>

#include <functional>
#include <optional>

// True when a paddle on `paddlePort` (the paddle settings' Port: empty is the keying port) is on
// the keying port `keyingPort` (the serial settings' Port): the same device, however named.
bool paddleOnKeyingPort(const QString& paddlePort, const QString& keyingPort);

// Reads a paddle's contacts for the interface dialog's indicator, wired as chosen there, whether
// or not the paddle is enabled or transmit is on; it keys nothing. A paddle on the keying port is
// read through the keying port's descriptor (its lines are not touched); a paddle on a port of
// its own through that device, opened with its supply while the dialog reads it, or, where that
// device is already held by the paddle in force with the same wiring, through the paddle.
class PaddleProbe {
public:
    struct Environment {
        std::function<int()> keyingDescriptor; // -1 while the keying port is closed
        QString keyingPort;
        // The contacts as the paddle in force reads them, when it reads `s.port` with the same
        // inputs and closed level as `s`; nothing otherwise.
        std::function<std::optional<keyer::Contacts>(const settings::PaddleSettings& s)> held;
    };

    explicit PaddleProbe(Environment environment);

    std::optional<keyer::Contacts> read(const settings::PaddleSettings& s, QString& why);

private:
    Environment m_env;
    platform::PaddleReader m_reader;
    // The device opened for a paddle on a port of its own, and the supply it holds.
    QString m_openPort;
    settings::PaddleSupply m_openSupply = settings::PaddleSupply::None;
    bool m_openFailed = false;
};
