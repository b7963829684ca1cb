// The sidetone and transmit-off settings in section Sidetone of the serial settings file: read
// with the default of each key for anything missing or bad, written only where not default.

#include "file_bytes.h"
#include "settings/sidetone_settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using settings::SidetoneSettings;

// Exercises loading and storing against real files in a temporary directory, comparing raw bytes
// so that line ends and foreign text count too. The table-driven tests come in pairs: the slot
// ending in _data fills named columns, then Qt Test runs its partner once for each row. Every run
// makes its own directory, so no row sees the file of another. A file left by a store is also
// loaded again, which holds the two directions to the same key names and value forms.
class TstSidetoneSettings : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void load_data();
    void load();
    void store_data();
    void store();
    void storeIntoAFolderFails();
};

void TstSidetoneSettings::defaults() {
    // An operator who never touched them: sidetone on at 600 Hz, transmitter keyed as usual.
    QTemporaryDir dir;
    // Nothing has been written to the new directory, so this is the case of a missing file, not of
    // an empty section.
    const SidetoneSettings s =
        settings::loadSidetoneSettings(dir.filePath(QStringLiteral("dadUzada.ini")));
    QCOMPARE(s.enabled, true);
    QCOMPARE(s.pitch, 600);
    QCOMPARE(s.volume, 50);
    QCOMPARE(s.transmitOff, false);
}

void TstSidetoneSettings::load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("transmitOff");
    const QByteArray head = "[Sidetone]\r\n";
    QTest::newRow("no section") << QByteArray("[ComPort1]\r\nPort=COM1\r\n") << true << 600 << 50
                                << false;
    QTest::newRow("all keys") << head + "Enabled=0\r\nPitch=750\r\nVolume=20\r\nTransmitOff=1\r\n"
                              << false << 750 << 20 << true;
    // Covers three things at once: section and key names in another case, bare \n line ends, and
    // absent Pitch and Volume keys, which keep 600 and 50.
    QTest::newRow("names in other case")
        << QByteArray("[sidetone]\nENABLED=0\ntransmitoff=1\n") << false << 600 << 50 << true;
    QTest::newRow("TransmitOff=0 keys") << head + "TransmitOff=0\r\n" << true << 600 << 50 << false;
    QTest::newRow("TransmitOff=yes is the default") << head + "TransmitOff=yes\r\n"
                                                    << true << 600 << 50 << false;
    // The default here is true, so an unknown word leaves the sidetone on. Together with the row
    // above it shows that a bad flag falls back to the default of its own key, not to false.
    QTest::newRow("Enabled=off is the default") << head + "Enabled=off\r\n"
                                                << true << 600 << 50 << false;
    QTest::newRow("pitch 300 lowest") << head + "Pitch=300\r\n" << true << 300 << 50 << false;
    QTest::newRow("pitch 1200 highest") << head + "Pitch=1200\r\n" << true << 1200 << 50 << false;
    // A value out of range is replaced by the default, not moved to the nearest bound: 299 gives
    // 600, not 300.
    QTest::newRow("pitch 299 is bad") << head + "Pitch=299\r\n" << true << 600 << 50 << false;
    QTest::newRow("pitch 1201 is bad") << head + "Pitch=1201\r\n" << true << 600 << 50 << false;
    // The whole value must be a number; reading only the leading digits would give 700 here.
    QTest::newRow("pitch with letters is bad") << head + "Pitch=700Hz\r\n"
                                               << true << 600 << 50 << false;
    // Twenty digits exceed even a 64-bit integer, so the conversion has to fail rather than wrap
    // to some pitch that looks valid.
    QTest::newRow("huge pitch is bad") << head + "Pitch=99999999999999999999\r\n"
                                       << true << 600 << 50 << false;
    // Zero is a real volume and must stay distinct from a missing key, which gives 50.
    QTest::newRow("volume 0") << head + "Volume=0\r\n" << true << 600 << 0 << false;
    QTest::newRow("volume 100") << head + "Volume=100\r\n" << true << 600 << 100 << false;
    QTest::newRow("volume 101 is bad") << head + "Volume=101\r\n" << true << 600 << 50 << false;
    QTest::newRow("negative volume is bad") << head + "Volume=-5\r\n" << true << 600 << 50 << false;
    QTest::newRow("keys of another section are not read")
        << QByteArray("[NetworkKeying]\r\nEnabled=0\r\nTransmitOff=1\r\n") << true << 600 << 50
        << false;
}

void TstSidetoneSettings::load() {
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, file);
    const SidetoneSettings s = settings::loadSidetoneSettings(path);
    QTEST(s.enabled, "enabled");
    QTEST(s.pitch, "pitch");
    QTEST(s.volume, "volume");
    QTEST(s.transmitOff, "transmitOff");
}

void TstSidetoneSettings::store_data() {
    QTest::addColumn<QByteArray>("before"); // "(missing)": no file
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("pitch");
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("transmitOff");
    QTest::addColumn<QByteArray>("after");
    const QByteArray foreign = "; rig 2\r\n[ComPort1]\r\nPort=COM1\r\n";
    // readAll answers with the same marker for a file that cannot be read, so the after column can
    // demand that no file was made.
    QTest::newRow("defaults, no file: none made")
        << QByteArray("(missing)") << true << 600 << 50 << false << QByteArray("(missing)");
    QTest::newRow("defaults: the file as it was")
        << foreign << true << 600 << 50 << false << foreign;
    // The new section goes at the end, parted from the foreign text by one empty line; the comment
    // and the other section stay byte for byte.
    QTest::newRow("transmit off alone written")
        << foreign << true << 600 << 50 << true << foreign + "\r\n[Sidetone]\r\nTransmitOff=1\r\n";
    QTest::newRow("only what is not default")
        << QByteArray("(missing)") << false << 800 << 50 << false
        << QByteArray("[Sidetone]\r\nEnabled=0\r\nPitch=800\r\n");
    // A key already in the file is rewritten even when its value is the default again, or the old
    // 1 and 10 would come back on the next load. Enabled and Pitch were absent and are default, so
    // they are not added.
    QTest::newRow("back to default after a change: updated in place")
        << QByteArray("[Sidetone]\r\nTransmitOff=1\r\nVolume=10\r\n[Other]\r\nX=1\r\n") << true
        << 600 << 50 << false
        << QByteArray("[Sidetone]\r\nTransmitOff=0\r\nVolume=50\r\n[Other]\r\nX=1\r\n");
}

void TstSidetoneSettings::store() {
    QFETCH(QByteArray, before);
    QFETCH(bool, enabled);
    QFETCH(int, pitch);
    QFETCH(int, volume);
    QFETCH(bool, transmitOff);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    if (before != "(missing)")
        writeAll(path, before);
    QVERIFY(settings::storeSidetoneSettings(path, {enabled, pitch, volume, transmitOff}));
    QCOMPARE(readAll(path), after);
    if (after != "(missing)") {
        const SidetoneSettings back = settings::loadSidetoneSettings(path);
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // of macro arguments.
        QCOMPARE(back, (SidetoneSettings{enabled, pitch, volume, transmitOff}));
    }
}

void TstSidetoneSettings::storeIntoAFolderFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dadUzada.ini")));
    // Transmit off differs from its default, so there is something to write; with four defaults
    // the store could succeed without touching the path.
    QVERIFY(!settings::storeSidetoneSettings(path, {true, 600, 50, true}));
    // The failed store must leave the folder in place, not replace it with a file.
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_MAIN(TstSidetoneSettings)
#include "tst_sidetone_settings.moc"
