// The sidetone's stream on a real sound server (a PulseAudio daemon of the test's own with a null
// sink): opened, sounding and ending a tone that the sink's monitor hears; no server told as
// such; a server that goes away makes the next tone refused, so that the operator is told.
// Skips where no PulseAudio daemon can be started (packages pulseaudio, pulseaudio-utils).

#include "sidetone/pulse_tone.h"
#include "tone_capture.h"

#include <QtTest>

#include <cstdlib>

class TstPulseTone : public QObject {
    Q_OBJECT
private slots:
    void noServer();
    void toneHeard();
    void serverGoesAway();
};

namespace {

// Points the sound library at `address` for the scope (the test's own server, or none).
class ServerAddress {
public:
    explicit ServerAddress(const std::string& address) {
        ::setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~ServerAddress() { ::unsetenv("PULSE_SERVER"); }
};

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

QTEST_MAIN(TstPulseTone)
#include "tst_pulse_tone.moc"
