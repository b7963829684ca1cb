// Reads settings files whose first line is 64 MB long, as a damaged or hostile file might be, and
// the same files of normal size: the time each read takes and the peak memory of the process.
// The readers keep only the first bytes of a line, so a huge line costs the time of reading it
// through and no memory of its size.

#include "settings/ini_file.h"
#include "settings/keyer_settings_file.h"
#include "settings/port_choice_file.h"
#include "settings/serial_settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using Clock = std::chrono::steady_clock;

namespace {

constexpr qint64 kHugeLine = 64LL * 1024 * 1024;

void printFigure(const char* name, double value, const char* unit) {
    std::printf("%s %.3f %s\n", name, value, unit);
}

long peakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes `head`, then `lineLength` bytes of 'x' in chunks (so the writer holds no copy of the
// line), then `tail`.
bool writeFile(const QString& path, const QByteArray& head, qint64 lineLength,
               const QByteArray& tail) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
        return false;
    const QByteArray chunk(1024 * 1024, 'x');
    for (qint64 left = lineLength; left > 0; left -= chunk.size()) {
        const QByteArray piece = chunk.left(std::min<qint64>(left, chunk.size()));
        if (file.write(piece) != piece.size())
            return false;
    }
    return file.write(tail) == tail.size();
}

// Milliseconds that `read` takes, the best of three runs.
double bestMs(const std::function<void()>& read) {
    double best = 1e12;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = Clock::now();
        read();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
}

} // namespace

int main() {
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.path();
    const long rssAtStart = peakRssKiB();

    struct Case {
        const char* name;
        QString file;
        QByteArray head;
        QByteArray tail;
        std::function<void()> read;
    };
    const QByteArray keyerTail = "\r\nB\r\nC\r\nD\r\nE\r\nF\r\nNA\r\nNB\r\nNC\r\nND\r\nNE\r\nNF\r\n"
                                 "AB1CD\r\n25\r\n400\r\n";
    const Case cases[] = {
        {"port_choice_file", settings::kPortChoiceFileName, "", "\r\none\r\nRTS\r\n",
         [&] {
             settings::PortChoice choice;
             settings::readPortChoiceFile(folder, choice);
         }},
        {"keyer_settings_file", settings::kKeyerSettingsFileName, "", keyerTail,
         [&] { settings::readKeyerSettingsFile(folder); }},
        {"serial_settings_file", settings::kSerialSettingsFileName, "[ComPort1]\r\n;",
         "\r\nPort=COM3\r\nBaudRate=4800\r\n",
         [&] {
             settings::SerialSettings s;
             settings::loadSerialSettings(QDir(folder).filePath(settings::kSerialSettingsFileName),
                                          s);
         }},
    };
    for (const Case& c : cases) {
        const QString path = QDir(folder).filePath(c.file);
        if (!writeFile(path, c.head, 3, c.tail))
            return 1;
        const double normal = bestMs(c.read);
        if (!writeFile(path, c.head, kHugeLine, c.tail))
            return 1;
        const double huge = bestMs(c.read);
        QFile::remove(path);
        printFigure((std::string(c.name) + "_normal_read_ms").c_str(), normal, "ms");
        printFigure((std::string(c.name) + "_64mb_line_read_ms").c_str(), huge, "ms");
    }
    printFigure("peak_rss_growth_mib", (peakRssKiB() - rssAtStart) / 1024.0, "MiB");
    return 0;
}
