// A child for the reliability tests: replaces one settings file with a big new content and
// stops itself half-way through writing it, before the new file replaces the old one, so that
// the test can kill it there.
//
//   file_writer_probe keyer|port|serial FOLDER
//   file_writer_probe save FOLDER        SAVE of a small keyer settings file, no stop; prints
//                                        "written" or the error text
//
// A file size limit of 64 KB stops the write of the 1 MB value: the process receives SIGXFSZ,
// prints "stopped" and stops (SIGSTOP) until the test kills it.

#include "settings/keyer_settings_file.h"
#include "settings/port_choice_file.h"
#include "settings/serial_settings.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {

void stopHere(int) {
    static const char text[] = "stopped\n";
    (void)!::write(STDOUT_FILENO, text, sizeof text - 1);
    ::raise(SIGSTOP);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: file_writer_probe keyer|port|serial|save FOLDER\n", stderr);
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString big(1024 * 1024, QLatin1Char('A'));
    if (kind == QLatin1String("save")) {
        settings::KeyerSettings s;
        s.messages[0] = QStringLiteral("NEW");
        try {
            settings::writeKeyerSettingsFile(folder, s);
            std::puts("written");
        } catch (const std::exception& e) {
            std::puts(e.what());
        }
        return 0;
    }

    std::signal(SIGXFSZ, stopHere);
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    try {
        if (kind == QLatin1String("keyer")) {
            settings::KeyerSettings s;
            s.messages[0] = big;
            settings::writeKeyerSettingsFile(folder, s);
        } else if (kind == QLatin1String("port")) {
            settings::writePortChoiceFile(folder, {"one", "one", big});
        } else {
            settings::SerialSettings s;
            s.port = big;
            settings::storeSerialSettings(settings::serialSettingsPath(folder), s);
        }
    } catch (const std::exception& e) {
        std::puts(e.what());
        return 1;
    }
    std::puts("written");
    return 0;
}
