// How fast the WinKeyer port answers its host: a PtyLink on the message loop, its bytes read by
// the WinKeyer parser and the echo test answered as the keyer will. A host thread opens the
// link, asks ROUNDS (default 1000) echo tests (00 04 n) one after the other and times each from
// its write to the answer's read; then closes and opens the port OPENS (default 50) times and
// times each open until the port has seen it.
//
// Usage: bench_pty_echo [ROUNDS] [OPENS]

#include "keyer/winkeyer_protocol.h"
#include "platform/host/pty_link.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void print(const char* name, std::vector<double> v) {
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    std::printf("%s_median %.3f ms\n", name, v[v.size() / 2]);
    std::printf("%s_p99 %.3f ms\n", name, v[std::min(v.size() - 1, v.size() * 99 / 100)]);
    std::printf("%s_max %.3f ms\n", name, v.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int opens = argc > 2 ? std::atoi(argv[2]) : 50;
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("winkeyer")));

    keyer::winkeyer::Parser parser;
    std::atomic<int> seenOpens{0};
    std::atomic<int> seenCloses{0};
    platform::PtyLink* port = nullptr;
    platform::PtyLink link(
        {[&](const QByteArray& bytes) {
             for (const auto& e :
                  parser.feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())))
                 if (!e.answer.empty())
                     port->write(QByteArray(reinterpret_cast<const char*>(e.answer.data()),
                                            static_cast<qsizetype>(e.answer.size())));
         },
         [&] { ++seenOpens; },
         [&] {
             parser.reset();
             ++seenCloses;
         }});
    port = &link;
    if (!link.open(QFile::decodeName(path))) {
        std::fprintf(stderr, "%s\n", qPrintable(link.errorText()));
        return 1;
    }

    std::vector<double> echo, open;
    int lost = 0;
    std::thread host([&] {
        int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
        for (int i = 0; i < rounds; ++i) {
            const unsigned char ask[] = {0x00, 0x04, static_cast<unsigned char>(0x20 + i % 90)};
            const auto t0 = Clock::now();
            if (::write(fd, ask, sizeof ask) != 3)
                break;
            pollfd p{fd, POLLIN, 0};
            unsigned char got = 0;
            if (::poll(&p, 1, 2000) <= 0 || ::read(fd, &got, 1) != 1 || got != ask[2]) {
                ++lost;
                continue;
            }
            echo.push_back(ms(Clock::now() - t0));
        }
        ::close(fd);
        for (int i = 0; i < opens; ++i) {
            while (seenCloses <= i)
                std::this_thread::yield();
            const int before = seenOpens;
            const auto t0 = Clock::now();
            fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
            while (seenOpens == before && ms(Clock::now() - t0) < 2000)
                std::this_thread::yield();
            open.push_back(ms(Clock::now() - t0));
            ::close(fd);
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    app.exec();
    host.join();
    print("echo_round_trip", echo);
    print("host_open_seen", open);
    std::printf("echo_lost %d count\n", lost);
    return 0;
}
