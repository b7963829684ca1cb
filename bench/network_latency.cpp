// How soon a text request from another program starts keying: an operator window listening for
// network keying on a real UDP socket, keying RTS on a recording port at the start values (factor
// 400, 20 wpm, the real unit wait). A client thread sends REQUESTS (default 100) texts "E", each
// once the one before has been keyed (it asks for a reply, waits for it and for the rest of the
// character), and notes the time
// just before each send; the figure is the time from there to the first line call of the text.
//
// Usage: bench_network_latency [REQUESTS]

#include "bench/bench_window.h"

#include <QApplication>
#include <QFile>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;

namespace {

// Sends the requests as another program would, from a socket of its own. Returns the number of
// replies that did not come.
int runClient(quint16 port, std::vector<Clock::time_point>& sent) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto send = [&](const QByteArray& d) {
        ::sendto(fd, d.constData(), static_cast<size_t>(d.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    int missing = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        send(QByteArray("\x1bh") + QByteArray::number(static_cast<qulonglong>(i)));
        // The reply to the text before came at its last key-up; the four units of key-up that
        // end the character (about 240 ms at 20 wpm) are over after this wait, and nothing is
        // being keyed.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sent[i] = Clock::now();
        send(QByteArrayLiteral("E"));
        char reply[64];
        if (::recv(fd, reply, sizeof reply, 0) <= 0)
            ++missing;
    }
    ::close(fd);
    return missing;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;

    OperatorFixture fixture;
    fixture.storeKeyingLine(QStringLiteral("RTS"));
    const quint16 port = freeUdpPort();
    if (!enableNetworkKeying(fixture, port))
        return 1;

    auto window = std::make_unique<TcwFm>(fixture.seams());
    TcwFm& w = *window;
    // The start-up calibration runs fast; the keying measured runs at the start values.
    OperatorFixture::makeFast(w);
    w.show();
    if (!keyAtStartValues(w, 1700000, 20, port))
        return 1;
    fixture.port->clear();

    std::vector<Clock::time_point> sent(static_cast<std::size_t>(requests));
    int missing = 0;
    std::thread client([&] {
        missing = runClient(port, sent);
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    QApplication::exec();
    client.join();

    // The first key-down after each send.
    std::vector<double> latencies;
    const auto& events = fixture.port->events;
    auto e = events.begin();
    for (const Clock::time_point t : sent) {
        e = std::find_if(e, events.end(), [t](const platform::RecordingBackend::Event& ev) {
            return ev.time >= t && ev.call == platform::RecordingBackend::Call::RTS && !ev.level;
        });
        if (e == events.end())
            break;
        latencies.push_back(ms(e->time - t));
    }
    if (latencies.size() != sent.size()) {
        std::fprintf(stderr, "only %zu of %zu texts were keyed\n", latencies.size(), sent.size());
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    printFigure("requests", static_cast<double>(latencies.size()), "count");
    printFigure("missing_replies", missing, "count");
    printFigure("latency_median_ms", latencies[latencies.size() / 2], "ms");
    printFigure("latency_p90_ms", latencies[latencies.size() * 9 / 10], "ms");
    printFigure("latency_worst_ms", latencies.back(), "ms");
    return 0;
}
