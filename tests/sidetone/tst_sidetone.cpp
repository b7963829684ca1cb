// The sidetone follows the key through a recording sound output: which tones start and end for a
// sequence of key changes, switches and network requests, and how a missing or failing sound
// device is told; the test tone, with and without the key.

#include "recording_tone.h"
#include "sidetone/sidetone.h"

#include <QtTest>

#include <memory>
#include <string>

// Drives a Sidetone with short scripts of words such as "on down up" and checks the calls that
// reach its sound output. Each test hands the Sidetone a RecordingTone and keeps the shared log,
// so calls can be read and failures switched on from outside. step() turns one word into one call
// on the Sidetone. The table-driven tests take script and expected calls from their _data slot and
// compare the log once the script has run, while the failure tests run several scripts on one
// object and check the log and the reports between them.
class TstSidetone : public QObject {
    Q_OBJECT
private slots:
    void follows_data();
    void follows();
    void pitchAndVolume_data();
    void pitchAndVolume();
    void missingDeviceToldOnce();
    void refusingDeviceToldOnce();
    void testToneAfterAFailure();
    void neverLeftSounding();
};

namespace {

// Runs one step of a script on `s`: "down", "up", "on" / "off" (the operator's switch),
// "net3=<Hz>", "netg=<percent>", "pitch=<Hz>", "volume=<percent>", "test=<Hz>,<percent>" (a
// test tone that must start), "endtest".
void step(sidetone::Sidetone& s, const QString& what) {
    // The part after the first '=', so "test=700,30" gives "700,30"; it is empty for the plain
    // words, whose branches do not use it.
    const QString value = what.section(QLatin1Char('='), 1);
    if (what == QLatin1String("down"))
        s.follow(true);
    else if (what == QLatin1String("up"))
        s.follow(false);
    else if (what == QLatin1String("on"))
        s.setEnabled(true);
    else if (what == QLatin1String("off"))
        s.setEnabled(false);
    else if (what.startsWith(QLatin1String("net3=")))
        s.setNetworkPitch(value.toInt());
    else if (what.startsWith(QLatin1String("netg=")))
        s.setNetworkVolume(value.toInt());
    else if (what.startsWith(QLatin1String("pitch=")))
        s.setPitch(value.toInt());
    else if (what.startsWith(QLatin1String("volume=")))
        s.setVolume(value.toInt());
    else if (what.startsWith(QLatin1String("test="))) {
        std::string why;
        // "700,30" is cut at the comma into 700 Hz and 30 percent. A QVERIFY that fails here marks
        // the test as failed but returns from step() alone, so the caller's loop still runs the
        // remaining words.
        QVERIFY(s.startTest(value.section(QLatin1Char(','), 0, 0).toInt(),
                            value.section(QLatin1Char(','), 1).toInt(), why));
        QVERIFY(s.testing());
    } else if (what == QLatin1String("endtest"))
        s.endTest();
    else
        QFAIL(qPrintable(QStringLiteral("no step ") + what));
}

QStringList split(const char* text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

void TstSidetone::follows_data() {
    // The column names and types must match the QFETCH lines in follows(). Both columns are lists
    // of words separated by single spaces; an empty tones column means that no tone may be started
    // or ended.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("tones");
    QTest::newRow("key down, key up") << "on down up"
                                      << "on off";
    // Seven key changes after the switch-on give four calls: the second and third "up" and the
    // second "down" repeat a state the key already has.
    QTest::newRow("a key up per symbol makes one call") << "on down up up up down down up"
                                                        << "on off on off";
    QTest::newRow("switched off: silent") << "off down up down up"
                                          << "";
    // The tone ends at "off", so the "up" that follows must not add a second off.
    QTest::newRow("switched off while sounding: the tone ends") << "on down off up"
                                                                << "on off";
    // The key's position has to be kept while the sidetone is off, as no further "down" comes
    // after the "on".
    QTest::newRow("switched on during a hold: the tone starts") << "off down on up"
                                                                << "on off";
    QTest::newRow("network pitch 0 silences") << "on net3=0 down up"
                                              << "";
    QTest::newRow("network pitch 0 while sounding: the tone ends") << "on down net3=0 up"
                                                                   << "on off";
    QTest::newRow("network pitch after 0 sounds again") << "on net3=0 net3=600 down up"
                                                        << "on off";
    // Two separate silences: 700 lifts the one set by network pitch 0, while the operator's own
    // switch still holds the tone back.
    QTest::newRow("network pitch never switches on what the operator switched off")
        << "off net3=0 net3=700 down up"
        << "";
    QTest::newRow("network out of range does not silence") << "on net3=4001 down up"
                                                           << "on off";
    QTest::newRow("network volume 0 keeps it switched on") << "on netg=0 down up"
                                                           << "on off";
    QTest::newRow("a test tone with the sidetone switched off") << "off test=700,30 endtest"
                                                                << "on off";
    QTest::newRow("the key during a test tone makes no call") << "on test=700,30 down up endtest"
                                                              << "on off";
    // The held key already sounds, so the test tone takes over without a new on, and "endtest"
    // leaves the tone running; the one off belongs to "up".
    QTest::newRow("a test tone over a held key: the key's tone goes on")
        << "on down test=700,30 endtest up"
        << "on off";
    QTest::newRow("a key held from inside a test tone sounds on")
        << "on test=700,30 down endtest up"
        << "on off";
    // Unlike a test tone over a held key, a second test tone ends the first and starts anew, hence
    // two pairs.
    QTest::newRow("a test tone started again") << "on test=700,30 test=800,30 endtest"
                                               << "on off on off";
}

void TstSidetone::follows() {
    QFETCH(QString, script);
    QFETCH(QString, tones);
    // The log is shared because the RecordingTone itself is moved into the Sidetone; the test
    // reads the calls through its own pointer.
    auto log = std::make_shared<RecordingTone::Log>();
    sidetone::Sidetone s(std::make_unique<RecordingTone>(log));
    for (const QString& what : script.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        step(s, what);
    QCOMPARE(log->tones().join(QLatin1Char(' ')), tones);
    // Each script ends with the key up and no test tone running, so nothing may still sound here,
    // even in the rows that expect silence.
    QVERIFY(!s.sounding());
}

void TstSidetone::pitchAndVolume_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("calls"); // the pitch and volume calls after the start values
    QTest::newRow("operator pitch") << "pitch=750"
                                    << "pitch 750";
    QTest::newRow("operator pitch clamped low") << "pitch=100"
                                                << "pitch 300";
    QTest::newRow("operator pitch clamped high") << "pitch=3000"
                                                 << "pitch 1200";
    QTest::newRow("operator volume clamped") << "volume=130 volume=-4"
                                             << "volume 100,volume 0";
    // 4000 is still accepted and played at 1200, and 200 is raised to 300; the next row shows that
    // 4001 is dropped, not clamped.
    QTest::newRow("network pitch in the daemon's range, played within 300..1200")
        << "net3=600 net3=4000 net3=200"
        << "pitch 600,pitch 1200,pitch 300";
    // No call at all is expected, in contrast to the operator's out-of-range pitch, which is
    // clamped and passed on.
    QTest::newRow("network pitch out of range ignored") << "net3=4001 net3=-1"
                                                        << "";
    QTest::newRow("network pitch 0 keeps the pitch") << "net3=0"
                                                     << "";
    QTest::newRow("network volume") << "netg=70 netg=0 netg=100"
                                    << "volume 70,volume 0,volume 100";
    QTest::newRow("network volume out of range ignored") << "netg=101 netg=-1"
                                                         << "";
    // Without an "on" before it, the test tone opens the device itself. At its end pitch 750 and
    // the start volume 50 are put back before the off.
    QTest::newRow("a test tone at its own pitch and volume, the sidetone's after it")
        << "pitch=750 test=700,30 endtest"
        << "pitch 750,open,pitch 700,volume 30,on,pitch 750,volume 50,off";
    // Here "on" has opened the device, so the test tone causes no second open; 2000 Hz becomes
    // 1200 and 130 percent becomes 100, then the start values 600 and 50 return.
    QTest::newRow("a test tone clamped") << "on test=2000,130 endtest"
                                         << "open,pitch 1200,volume 100,on,pitch 600,volume 50,off";
}

void TstSidetone::pitchAndVolume() {
    QFETCH(QString, script);
    QFETCH(QString, calls);
    auto log = std::make_shared<RecordingTone::Log>();
    sidetone::Sidetone s(std::make_unique<RecordingTone>(log));
    // Drops the calls made during construction, so that the expected column begins with the
    // script's first effect.
    log->calls.clear();
    for (const QString& what : script.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        step(s, what);
    QCOMPARE(log->calls.join(QLatin1Char(',')), calls);
}

void TstSidetone::missingDeviceToldOnce() {
    auto log = std::make_shared<RecordingTone::Log>();
    log->openFails = true;
    sidetone::Sidetone s(std::make_unique<RecordingTone>(log));
    QStringList told;
    s.setFailureReport([&told](const std::string& what) { told << QString::fromStdString(what); });
    for (const QString& what : split("on down up down up"))
        step(s, what);
    QCOMPARE(told, QStringList{QStringLiteral("Sidetone silent: no sound device.")});
    QCOMPARE(log->tones(), QStringList());
    // The operator switches it on again: one more try, told again when it fails again.
    for (const QString& what : split("off on down up"))
        step(s, what);
    QCOMPARE(told.size(), 2);
    // Counted since construction: one open for each "on", so the key presses in between did not
    // try the device again.
    QCOMPARE(log->calls.count(QStringLiteral("open")), 2);
    // A device there by then: the sidetone sounds.
    log->openFails = false;
    for (const QString& what : split("off on down up"))
        step(s, what);
    // The log was not cleared, so this one pair is also proof that the two failed rounds recorded
    // no tone.
    QCOMPARE(log->tones(), (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
}

void TstSidetone::testToneAfterAFailure() {
    // Failed at switch-on; the device is back when the operator tries the dialog's test tone,
    // which opens it: the key sounds again once the dialog's OK switches the sidetone on.
    auto log = std::make_shared<RecordingTone::Log>();
    log->openFails = true;
    sidetone::Sidetone s(std::make_unique<RecordingTone>(log));
    int told = 0;
    s.setFailureReport([&told](const std::string&) { ++told; });
    step(s, QStringLiteral("on"));
    QCOMPARE(told, 1);
    log->openFails = false;
    // "on" comes without an "off" before it, although the first "on" failed. The first pair in the
    // log is the test tone, the second the key.
    for (const QString& what : split("test=700,30 endtest on down up"))
        step(s, what);
    QCOMPARE(log->tones().join(QLatin1Char(' ')), QStringLiteral("on off on off"));
    // A device that fails at the test tone is told to it alone when the sidetone is off.
    auto off = std::make_shared<RecordingTone::Log>();
    off->openFails = true;
    sidetone::Sidetone quiet(std::make_unique<RecordingTone>(off));
    // Both objects count into the same variable, so the 1 checked at the end shows that this one
    // reported nothing; the reason reaches the caller through why instead.
    quiet.setFailureReport([&told](const std::string&) { ++told; });
    std::string why;
    QVERIFY(!quiet.startTest(600, 50, why));
    QCOMPARE(QString::fromStdString(why), QStringLiteral("no sound device"));
    QVERIFY(!quiet.testing());
    QCOMPARE(told, 1);
}

void TstSidetone::refusingDeviceToldOnce() {
    auto log = std::make_shared<RecordingTone::Log>();
    sidetone::Sidetone s(std::make_unique<RecordingTone>(log));
    int told = 0;
    s.setFailureReport([&told](const std::string&) { ++told; });
    // The device opens normally and refuses when a tone is to start, which is a different path
    // from openFails.
    log->onFails = true;
    for (const QString& what : split("on down up down up down"))
        step(s, what);
    QCOMPARE(told, 1);
    // The script leaves the key down, yet a refused tone must not count as sounding.
    QVERIFY(!s.sounding());
    // Refused once, then silent: no further tone is tried until the operator switches it on.
    QCOMPARE(log->tones(), (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
    // Switched on again with the device back: it is opened anew and the tone sounds.
    log->onFails = false;
    log->calls.clear();
    // The key is still held from the first script, so this switches off and on during a hold and
    // "down" is a repeat; one pair is expected all the same.
    for (const QString& what : split("off on down up"))
        step(s, what);
    QCOMPARE(log->calls.count(QStringLiteral("open")), 1);
    QCOMPARE(log->tones(), (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
    QCOMPARE(told, 1);
}

void TstSidetone::neverLeftSounding() {
    auto log = std::make_shared<RecordingTone::Log>();
    {
        // The inner block destroys the Sidetone with the key still down. The log outlives it, so
        // the off found afterwards must come from the destruction.
        sidetone::Sidetone s(std::make_unique<RecordingTone>(log));
        for (const QString& what : split("on down"))
            step(s, what);
        QVERIFY(s.sounding());
    }
    QCOMPARE(log->tones(), (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
}

QTEST_MAIN(TstSidetone)
#include "tst_sidetone.moc"
