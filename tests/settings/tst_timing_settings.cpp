// The keyer's timing in section Timing of the serial settings file: read without regard to case,
// the default for anything missing or unreadable, written only where not default.

#include "file_bytes.h"
#include "settings/timing_settings.h"

#include <QTemporaryDir>
#include <QtTest>

using keyer::Spacing;
using keyer::TimingSettings;

// Tests how the keyer's timing is read from and written to real files in a temporary folder. The
// load test writes a row's bytes, reads them back as settings and compares field by field; the
// store test saves settings over a row's starting file, compares the bytes left there and loads
// them again. Qt Test runs the function ending in _data before the test of the same name, and
// QFETCH finds columns by name and type, so the two must agree. The metatype declaration is needed
// because the tables carry TimingSettings values as columns.
Q_DECLARE_METATYPE(TimingSettings)

namespace {

// Starts from the defaults, so a row names just the fields it expects to differ and the rest
// follow the defaults if those change.
TimingSettings with(const std::function<void(TimingSettings&)>& change) {
    TimingSettings t;
    change(t);
    return t;
}

} // namespace

class TstTimingSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void store_data();
    void store();
};

void TstTimingSettings::load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TimingSettings>("timing");
    const QByteArray head = "[Timing]\r\n";
    QTest::newRow("no section") << QByteArray("[ComPort1]\r\nPort=COM1\r\n") << TimingSettings{};
    QTest::newRow("every key")
        << head + "Spacing=Standard\r\nHoldSpeed=0\r\nWeight=60\r\nRatio=3.5\r\n"
                  "Farnsworth=12\r\nFirstExtension=15\r\nCompensation=4\r\n"
        << with([](TimingSettings& t) {
               t.spacing = Spacing::Standard;
               t.holdSpeed = false;
               t.weight = 60;
               t.ratio = 3.5;
               t.farnsworth = 12;
               t.firstExtensionMs = 15;
               t.compensationMs = 4;
           });
    // Bare line feeds are used here as well, so reading must not depend on CRLF.
    QTest::newRow("names and values in other case")
        << QByteArray("[TIMING]\nspacing=STANDARD\nweight=40\n") << with([](TimingSettings& t) {
               t.spacing = Spacing::Standard;
               t.weight = 40;
           });
    QTest::newRow("Spacing=Designed") << head + "Spacing=designed\r\n" << TimingSettings{};
    // Values exactly on a bound are accepted: 10 and 5 are lower ends, 4.5, 50 and 25 upper ones.
    QTest::newRow("ranges' ends") << head + "Weight=10\r\nRatio=4.5\r\nFarnsworth=5\r\n"
                                            "FirstExtension=50\r\nCompensation=25\r\n"
                                  << with([](TimingSettings& t) {
                                         t.weight = 10;
                                         t.ratio = 4.5;
                                         t.farnsworth = 5;
                                         t.firstExtensionMs = 50;
                                         t.compensationMs = 25;
                                     });
    // A number outside its range is dropped, not clamped: Weight=91 gives the default 50 and not
    // the nearest allowed value.
    QTest::newRow("unreadable: every default")
        << head + "Spacing=Wide\r\nHoldSpeed=yes\r\nWeight=91\r\nRatio=1.9\r\nFarnsworth=4\r\n"
                  "FirstExtension=51\r\nCompensation=-1\r\n"
        << TimingSettings{};
    // The decimal sign is a point whatever the locale; 3,5 must give the default, neither 3.5 nor
    // an error.
    QTest::newRow("a comma in the ratio") << head + "Ratio=3,5\r\n" << TimingSettings{};
    // The lower end of the ratio, written without a decimal point; 1.9 in the row above is already
    // refused.
    QTest::newRow("a ratio of 2") << head + "Ratio=2\r\n"
                                  << with([](TimingSettings& t) { t.ratio = 2.0; });
}

void TstTimingSettings::load() {
    QFETCH(QByteArray, file);
    QFETCH(TimingSettings, timing);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, file);
    const TimingSettings read = settings::loadTimingSettings(path);
    // Compared as int so that a failure prints both values as numbers.
    QCOMPARE(static_cast<int>(read.spacing), static_cast<int>(timing.spacing));
    QCOMPARE(read.holdSpeed, timing.holdSpeed);
    QCOMPARE(read.weight, timing.weight);
    // QCOMPARE allows floating-point values a tiny relative difference, so parsing need not be
    // exact to the last bit.
    QCOMPARE(read.ratio, timing.ratio);
    QCOMPARE(read.farnsworth, timing.farnsworth);
    QCOMPARE(read.firstExtensionMs, timing.firstExtensionMs);
    QCOMPARE(read.compensationMs, timing.compensationMs);
}

void TstTimingSettings::store_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<TimingSettings>("timing");
    QTest::addColumn<QByteArray>("after");
    const QByteArray other = "[ComPort1]\r\nPort=COM1\r\n";
    QTest::newRow("defaults: the file as it was") << other << TimingSettings{} << other;
    // The new section goes at the end after one blank line, and the fields left at their defaults
    // get no key.
    QTest::newRow("only what is not default") << other << with([](TimingSettings& t) {
        t.spacing = Spacing::Standard;
        t.ratio = 3.5;
    }) << other + "\r\n[Timing]\r\nSpacing=Standard\r\nRatio=3.5\r\n";
    // With no file to begin with, the section starts at the first byte, without a blank line
    // before it.
    QTest::newRow("hold off, Farnsworth, times")
        << QByteArray() << with([](TimingSettings& t) {
               t.holdSpeed = false;
               t.farnsworth = 15;
               t.firstExtensionMs = 8;
               t.compensationMs = 3;
           })
        << QByteArray("[Timing]\r\nHoldSpeed=0\r\nFarnsworth=15\r\nFirstExtension=8\r\n"
                      "Compensation=3\r\n");
    // A key the file has is kept up to date, at its default too.
    QTest::newRow("back to the default")
        << QByteArray("[Timing]\r\nWeight=70\r\n") << TimingSettings{}
        << QByteArray("[Timing]\r\nWeight=50\r\n");
}

void TstTimingSettings::store() {
    QFETCH(QByteArray, before);
    QFETCH(TimingSettings, timing);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    // An empty starting content means no file is made, so the store has to create it.
    if (!before.isEmpty())
        writeAll(path, before);
    QVERIFY(settings::storeTimingSettings(path, timing));
    QCOMPARE(readAll(path), after);
    // Keys left out of the file must come back through the defaults: with only Spacing and Ratio
    // written, Weight still loads as 50.
    QVERIFY(settings::loadTimingSettings(path) == timing);
}

QTEST_APPLESS_MAIN(TstTimingSettings)
#include "tst_timing_settings.moc"
