// A child process for the permission cases of the settings tests: it runs one file operation
// and prints its outcome, so the test can run it as an unprivileged user.
//
//   settings_probe write PATH LINE...   writes the lines; prints "ok" or the error text
//   settings_probe serial PATH          loads, then stores the serial settings; prints
//                                       "load 1 store 1" (0 for a failure)

#include "settings/serial_settings.h"
#include "settings/text_file.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 3 && args.at(1) == QLatin1String("write")) {
        try {
            settings::writeLines(args.at(2), args.mid(3));
            std::puts("ok");
        } catch (const settings::FileError& e) {
            std::puts(e.what());
        }
        return 0;
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("serial")) {
        settings::SerialSettings s;
        const bool loaded = settings::loadSerialSettings(args.at(2), s);
        s.port = QStringLiteral("COM7");
        const bool stored = settings::storeSerialSettings(args.at(2), s);
        std::printf("load %d store %d\n", loaded ? 1 : 0, stored ? 1 : 0);
        return 0;
    }
    std::fputs("usage: settings_probe write PATH LINE... | serial PATH\n", stderr);
    return 2;
}
