#pragma once

#include "sidetone/tone_output.h"

#include <QStringList>

#include <memory>

// A sound output that records its calls in order ("open", "on", "off", "pitch 700",
// "volume 40") into a list shared with the test, and can play a missing or failing device.
class RecordingTone : public sidetone::ToneOutput {
public:
    struct Log {
        QStringList calls;
        bool openFails = false; // no sound device
        bool onFails = false;   // a device that refuses the tone
        const char* error = "no sound device";
        // The calls that start or end a tone, without opens, pitches and volumes.
        QStringList tones() const {
            QStringList out;
            for (const QString& c : calls)
                if (c == QLatin1String("on") || c == QLatin1String("off"))
                    out << c;
            return out;
        }
    };

    explicit RecordingTone(std::shared_ptr<Log> log) : m_log(std::move(log)) {}

    bool open() override {
        m_log->calls << QStringLiteral("open");
        return !m_log->openFails;
    }
    bool on() override {
        m_log->calls << QStringLiteral("on");
        return !m_log->onFails;
    }
    bool off() override {
        m_log->calls << QStringLiteral("off");
        return true;
    }
    void setPitch(int hz) override { m_log->calls << QStringLiteral("pitch %1").arg(hz); }
    void setVolume(int percent) override {
        m_log->calls << QStringLiteral("volume %1").arg(percent);
    }
    const char* error() const override { return m_log->error; }

private:
    std::shared_ptr<Log> m_log;
};
