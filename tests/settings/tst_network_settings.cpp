// The network keying settings in section NetworkKeying of the serial settings file: read with
// defaults for anything missing or bad, stored in place without touching the rest of the file.

#include "file_bytes.h"
#include "settings/network_settings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using settings::NetworkKeyingSettings;

// Load, store and round trip are tested apart, so that a fault in reading cannot hide the same
// fault in writing. The exact bytes are given in the rows, and each row gets a new temporary
// folder.
class TstNetworkSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void loadMissingOrUnreadable();
    void store_data();
    void store();
    void storeIntoAFolderFails();
    void roundTrip_data();
    void roundTrip();
};

// Enabled and Port are judged separately: a row that gives only one of them, or a bad one, expects
// the default for that one alone, which is off or 6789.
void TstNetworkSettings::load_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    const QByteArray head = "[NetworkKeying]\r\n";
    QTest::newRow("no section") << QByteArray("[ComPort1]\r\nPort=COM1\r\n") << false << 6789;
    QTest::newRow("on, port 6790") << head + "Enabled=1\r\nPort=6790\r\n" << true << 6790;
    QTest::newRow("names in other case")
        << QByteArray("[networkkeying]\nenabled=1\nPORT=7000\n") << true << 7000;
    // Blanks on both sides of the equals sign and after the value are dropped before the value is
    // compared with 1.
    QTest::newRow("blanks round the value") << head + "Enabled = 1 \r\n" << true << 6789;
    QTest::newRow("Enabled=0 is off") << head + "Enabled=0\r\n" << false << 6789;
    QTest::newRow("Enabled=true is off") << head + "Enabled=true\r\n" << false << 6789;
    QTest::newRow("Enabled=yes is off") << head + "Enabled=yes\r\n" << false << 6789;
    // The whole value has to be 1; a test of the first character alone would switch this row on.
    QTest::newRow("Enabled=11 is off") << head + "Enabled=11\r\n" << false << 6789;
    QTest::newRow("Enabled empty is off") << head + "Enabled=\r\n" << false << 6789;
    QTest::newRow("port 1") << head + "Port=1\r\n" << false << 1;
    QTest::newRow("port 65535") << head + "Port=65535\r\n" << false << 65535;
    // The digits are read as decimal in spite of the leading zero.
    QTest::newRow("leading zero") << head + "Port=06790\r\n" << false << 6790;
    // The valid range is 1 to 65535. A value outside it is replaced by 6789, not moved to the
    // nearest bound.
    QTest::newRow("port 0 is bad") << head + "Port=0\r\n" << false << 6789;
    QTest::newRow("port 65536 is bad") << head + "Port=65536\r\n" << false << 6789;
    // Twenty digits do not fit a 64-bit integer, so an overflow must count as bad and not wrap
    // round to some port.
    QTest::newRow("huge port is bad") << head + "Port=99999999999999999999\r\n" << false << 6789;
    QTest::newRow("negative port is bad") << head + "Port=-1\r\n" << false << 6789;
    // Only digits are accepted: the number itself would be in range, but the sign makes the value
    // bad.
    QTest::newRow("signed port is bad") << head + "Port=+6790\r\n" << false << 6789;
    QTest::newRow("port with letters is bad") << head + "Port=6790x\r\n" << false << 6789;
    QTest::newRow("empty port is bad") << head + "Port=\r\n" << false << 6789;
    QTest::newRow("port of another section is not read")
        << QByteArray("[ComPort1]\r\nPort=COM1\r\n\r\n[NetworkKeying]\r\nEnabled=1\r\n") << true
        << 6789;
}

void TstNetworkSettings::load() {
    QFETCH(QByteArray, file);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, file);
    const NetworkKeyingSettings s = settings::loadNetworkKeyingSettings(path);
    QCOMPARE(s.enabled, enabled);
    QCOMPARE(s.port, port);
}

void TstNetworkSettings::loadMissingOrUnreadable() {
    QTemporaryDir dir;
    const NetworkKeyingSettings defaults;
    QCOMPARE(settings::loadNetworkKeyingSettings(dir.filePath(QStringLiteral("dadUzada.ini"))),
             defaults);
    // A folder in place of the file reads as missing.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.ini")));
    QCOMPARE(settings::loadNetworkKeyingSettings(dir.filePath(QStringLiteral("folder.ini"))),
             defaults);
    // The comparisons above would pass with whatever defaults the type has; these two lines fix
    // the values themselves.
    QCOMPARE(defaults.enabled, false);
    QCOMPARE(defaults.port, 6789);
}

// The rows cover three situations: no section yet, a section to be changed in place, and defaults
// that need no entry.
void TstNetworkSettings::store_data() {
    QTest::addColumn<QByteArray>("before"); // "(missing)": no file
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("no file yet") << QByteArray("(missing)") << true << 6790
                                 << QByteArray("[NetworkKeying]\r\nEnabled=1\r\nPort=6790\r\n");
    const QByteArray foreign = "; rig 2\r\n[Rig]\r\nModel=TS2000\r\n\r\n[ComPort1]\r\nPort=COM1\r\n"
                               "OwnKey=7\r\n";
    QTest::newRow("section added after every other byte")
        << foreign << true << 6789
        << foreign + "\r\n[NetworkKeying]\r\nEnabled=1\r\nPort=6789\r\n";
    // With no section and default values there is nothing to record, so no section is added.
    QTest::newRow("defaults never switched on: the file as it was")
        << foreign << false << 6789 << foreign;
    // Once the section exists the defaults are written out in full. Skipping them would leave
    // Enabled=1 in force.
    QTest::newRow("defaults after a change: stored")
        << QByteArray("[NetworkKeying]\r\nEnabled=1\r\n") << false << 6789
        << QByteArray("[NetworkKeying]\r\nEnabled=0\r\nPort=6789\r\n");
    // A replaced line takes the writer's spelling, so port=1234 becomes Port=7000, but keeps its
    // LF. The unknown key, the comment, the order and the unbroken last line stay as they are.
    QTest::newRow("keys updated in place, the rest as it was")
        << QByteArray("[networkkeying]\nFoo=bar\nport=1234\n; note\nenabled=1\n\n[Other]\nX=1")
        << false << 7000
        << QByteArray("[networkkeying]\nFoo=bar\nPort=7000\n; note\nEnabled=0\n\n[Other]\nX=1");
    // The new key goes after the section's last key, before the blank line, so it still belongs to
    // NetworkKeying and not to ComPort1.
    QTest::newRow("a missing key added to the section")
        << QByteArray("[NetworkKeying]\r\nEnabled=1\r\n\r\n[ComPort1]\r\nPort=COM1\r\n") << true
        << 6789
        << QByteArray(
               "[NetworkKeying]\r\nEnabled=1\r\nPort=6789\r\n\r\n[ComPort1]\r\nPort=COM1\r\n");
}

void TstNetworkSettings::store() {
    QFETCH(QByteArray, before);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    // The marker leaves the folder empty, so the store has to create the file.
    if (before != "(missing)")
        writeAll(path, before);
    QVERIFY(settings::storeNetworkKeyingSettings(path, {enabled, port}));
    QCOMPARE(readAll(path), after);
}

// A folder under the file's name makes the write fail. The failure is reported by the result, and
// the folder must still be there afterwards.
void TstNetworkSettings::storeIntoAFolderFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dadUzada.ini")));
    QVERIFY(!settings::storeNetworkKeyingSettings(path, {true, 6790}));
    QVERIFY(QFileInfo(path).isDir());
}

// The rows take both ends of the port range and both switch positions. In "off, 1" the port
// differs from the default, so it has to be stored although keying is off.
void TstNetworkSettings::roundTrip_data() {
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");
    QTest::newRow("on, 6789") << true << 6789;
    QTest::newRow("off, 1") << false << 1;
    QTest::newRow("on, 65535") << true << 65535;
}

void TstNetworkSettings::roundTrip() {
    QFETCH(bool, enabled);
    QFETCH(int, port);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    // The file does not exist yet, so the load below can see only what this call wrote.
    QVERIFY(settings::storeNetworkKeyingSettings(path, {enabled, port}));
    const NetworkKeyingSettings expected{enabled, port};
    QCOMPARE(settings::loadNetworkKeyingSettings(path), expected);
}

QTEST_APPLESS_MAIN(TstNetworkSettings)
#include "tst_network_settings.moc"
