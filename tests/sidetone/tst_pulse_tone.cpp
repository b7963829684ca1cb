// The sidetone's stream on a real sound server (a PulseAudio daemon of the test's own with a null
// sink): opened, sounding and ending a tone that the sink's monitor hears; no server told as
// such; a server that goes away makes the next tone refused, so that the operator is told; a
// writer stopped in a tone (SIGSTOP) for longer than the guard waits ends its sound with a fall,
// not a click, and sounds nothing after it is continued.
// Skips where no PulseAudio daemon can be started (packages pulseaudio, pulseaudio-utils).

#include "sidetone/pulse_tone.h"
#include "tone_capture.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

class TstPulseTone : public QObject {
    Q_OBJECT
private slots:
    void noServer();
    void toneHeard();
    void serverGoesAway();
    void stoppedInATone();
};

namespace {

// Points the sound library at `address` for the scope (the test's own server, or none). Through
// Qt's own calls, which hold its lock on the environment: the test library's watchdog thread
// reads the environment at each test function, and a bare setenv beside it can crash that read.
class ServerAddress {
public:
    explicit ServerAddress(const std::string& address) {
        qputenv("PULSE_SERVER", QByteArray::fromStdString(address));
    }
    ~ServerAddress() { qunsetenv("PULSE_SERVER"); }
};

// The tone of stoppedInATone(), in the test program started anew with this argument: opens the
// stream and answers 'o' (or 'x'), then for each byte read turns the tone on (the first) or off,
// answering each.
const char* const kToneChild = "--stopped-tone";

int toneChild() {
    sidetone::PulseTone tone;
    tone.setPitch(600);
    tone.setVolume(70);
    char c = tone.open() ? 'o' : 'x';
    if (::write(STDOUT_FILENO, &c, 1) != 1 || c == 'x')
        return 1;
    for (bool down = true; ::read(STDIN_FILENO, &c, 1) == 1; down = false) {
        down ? tone.on() : tone.off();
        if (::write(STDOUT_FILENO, &c, 1) != 1)
            break;
    }
    return 0;
}

} // namespace

void TstPulseTone::noServer() {
    const QString folder = QDir::tempPath() + QStringLiteral("/vuzaz-no-pulse-server");
    ServerAddress address("unix:" + folder.toStdString() + "/native");
    sidetone::PulseTone tone;
    QVERIFY(!tone.open());
    QCOMPARE(QString::fromLatin1(tone.error()), QStringLiteral("no sound server runs"));
    QVERIFY(!tone.on());
}

void TstPulseTone::toneHeard() {
    tonecapture::PulseServer server;
    std::string why;
    if (!server.start(why))
        QSKIP(why.c_str());
    ServerAddress address(server.address());
    sidetone::PulseTone tone;
    tone.setPitch(600);
    tone.setVolume(70);
    QVERIFY2(tone.open(), tone.error());
    tonecapture::MonitorRecorder recorder;
    QVERIFY2(recorder.start(server.address(), tonecapture::PulseServer::monitor(), why),
             why.c_str());
    QTRY_VERIFY(recorder.sampleCount() > 4800);
    QVERIFY(tone.on());
    QTest::qWait(200);
    QVERIFY(tone.off());
    QTest::qWait(300);
    recorder.stop();
    // One tone, begun and ended: no tone left sounding at the end of the recording.
    const auto runs = tonecapture::toneRuns(recorder);
    QCOMPARE(runs.size(), std::size_t(1));
    QVERIFY(runs[0].up < recorder.sampleTime(recorder.sampleCount() - 1) - 0.1);
}

void TstPulseTone::serverGoesAway() {
    tonecapture::PulseServer server;
    std::string why;
    if (!server.start(why))
        QSKIP(why.c_str());
    ServerAddress address(server.address());
    sidetone::PulseTone tone;
    QVERIFY2(tone.open(), tone.error());
    QVERIFY(tone.on());
    QVERIFY(tone.off());
    server.stop();
    QTRY_VERIFY(!tone.on());
}

void TstPulseTone::stoppedInATone() {
    tonecapture::PulseServer server;
    std::string why;
    if (!server.start(why))
        QSKIP(why.c_str());
    ServerAddress address(server.address());
    // The tone in a process of its own, which the test stops as a debugger or Ctrl+Z would:
    // each byte on `command` is the next call (on, then off), each answered on `answer`.
    int command[2], answer[2];
    QVERIFY(::pipe(command) == 0 && ::pipe(answer) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // A program of its own: the sound library refuses to run in a forked copy of a process
        // that has used it (the tests before this one).
        ::dup2(command[0], STDIN_FILENO);
        ::dup2(answer[1], STDOUT_FILENO);
        for (const int fd : {command[0], command[1], answer[0], answer[1]})
            ::close(fd);
        ::execl("/proc/self/exe", "tst_pulse_tone", kToneChild, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(command[0]);
    ::close(answer[1]);
    const auto call = [&] {
        char c = 'c';
        return ::write(command[1], &c, 1) == 1 && ::read(answer[0], &c, 1) == 1;
    };
    char opened = 0;
    QVERIFY(::read(answer[0], &opened, 1) == 1 && opened == 'o');
    tonecapture::MonitorRecorder recorder;
    QVERIFY2(recorder.start(server.address(), tonecapture::PulseServer::monitor(), why),
             why.c_str());
    QTRY_VERIFY(recorder.sampleCount() > 4800);
    const auto recordedTo = [&] { return recorder.sampleTime(recorder.sampleCount() - 1); };
    QVERIFY(call()); // on
    const double down = tonecapture::now();
    QTRY_VERIFY(recordedTo() > down + 0.3);
    // Stopped 1.5 s in the tone (the guard puts the key up after one), then continued; the key
    // goes up just after, as the keyer's element comes to its end.
    const double stop = tonecapture::now();
    ::kill(child, SIGSTOP);
    QTRY_VERIFY_WITH_TIMEOUT(recordedTo() > stop + 1.5, 10000);
    const double resume = tonecapture::now();
    ::kill(child, SIGCONT);
    QVERIFY(call()); // off
    QTRY_VERIFY(recordedTo() > resume + 0.5);
    recorder.stop();
    ::close(command[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(answer[0]);

    // One tone, ended at the stop (the buffer's worth after it): none after the resume.
    const auto runs = tonecapture::toneRuns(recorder);
    QCOMPARE(runs.size(), std::size_t(1));
    QVERIFY2(runs[0].up < stop + 0.1,
             qPrintable(QStringLiteral("the tone ends %1 s after the stop, the resume came %2 s "
                                       "after it")
                            .arg(runs[0].up - stop)
                            .arg(resume - stop)));
    // Its end is a fall over the slope (5 ms), not a cut: from the last sample at 90 % of the
    // tone's peak to the last above 5 %, at least 2 ms (a cut: under half a period, 0.8 ms).
    const auto& s = recorder.samples();
    int peak = 0;
    for (std::int16_t v : s)
        peak = std::max(peak, std::abs(int(v)));
    std::size_t high = 0, low = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (recorder.sampleTime(i) > stop + 0.2)
            break;
        if (std::abs(int(s[i])) >= peak * 9 / 10)
            high = i;
        if (std::abs(int(s[i])) >= peak / 20)
            low = i;
    }
    const double fall = double(low - high) / tonecapture::MonitorRecorder::kRate;
    QVERIFY2(fall >= 0.002, qPrintable(QStringLiteral("fell in %1 ms").arg(fall * 1000)));
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kToneChild) == 0)
        return toneChild();
    QCoreApplication app(argc, argv);
    TstPulseTone test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_pulse_tone.moc"
