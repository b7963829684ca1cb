// The serial settings file written at the close with one read and one write: byte for byte what
// the five stores of its sections write one after the other, a refused section kept as it was,
// and a file that cannot be read left alone.

#include "file_bytes.h"
#include "settings/serial_settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using settings::SerialSettingsFileContents;

Q_DECLARE_METATYPE(SerialSettingsFileContents)

namespace {

// The file as the stores of each section write it, one after the other.
QByteArray storedOneByOne(const QString& path, const SerialSettingsFileContents& c) {
    settings::storeSerialSettings(path, c.serial);
    settings::storeNetworkKeyingSettings(path, c.network);
    settings::storeKeyDownLevel(path, c.keyDown);
    settings::storePttSettings(path, c.ptt);
    settings::storeSidetoneSettings(path, c.sidetone);
    return readAll(path);
}

} // namespace

class TstSerialSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void sameBytesAsTheStores_data();
    void sameBytesAsTheStores();
    void refusedSectionKeptOthersWritten();
    void unreadableFileLeftAlone();
};

void TstSerialSettingsFile::sameBytesAsTheStores_data() {
    QTest::addColumn<QByteArray>("file"); // empty: no file yet
    QTest::addColumn<SerialSettingsFileContents>("contents");

    SerialSettingsFileContents defaults;
    SerialSettingsFileContents changed;
    changed.serial.port = QStringLiteral("ttyUSB0");
    changed.network = {true, 6790};
    changed.keyDown = settings::KeyDownLevel::Asserted;
    changed.ptt = {settings::PttLine::RTS, 20, 300};
    changed.sidetone.pitch = 700;
    changed.sidetone.transmitOff = true;
    const QByteArray written = "; rig 2\r\n[ComPort1]\r\nPort=COM3\r\n\r\n[KeyingLine]\r\n"
                               "KeyDown=Asserted\r\nPtt=DTR\r\n[Sidetone]\r\nVolume=20\r\n"
                               "[Other]\r\nKept=yes\r\n";

    QTest::newRow("no file, defaults") << QByteArray() << defaults;
    QTest::newRow("no file, every section changed") << QByteArray() << changed;
    QTest::newRow("a written file, defaults (keys present are rewritten)") << written << defaults;
    QTest::newRow("a written file, every section changed") << written << changed;
}

void TstSerialSettingsFile::sameBytesAsTheStores() {
    QFETCH(QByteArray, file);
    QFETCH(SerialSettingsFileContents, contents);
    QTemporaryDir dir;
    const QString oneByOne = dir.filePath(QStringLiteral("one-by-one.ini"));
    const QString atOnce = dir.filePath(QStringLiteral("dadUzada.ini"));
    if (!file.isEmpty()) {
        writeAll(oneByOne, file);
        writeAll(atOnce, file);
    }
    const QByteArray expected = storedOneByOne(oneByOne, contents);
    QVERIFY(settings::storeSerialSettingsFile(atOnce, contents));
    QCOMPARE(readAll(atOnce), expected);
}

void TstSerialSettingsFile::refusedSectionKeptOthersWritten() {
    // A port name with a line break would start a line that was never written: the port's
    // section keeps what it had, the sidetone's is written all the same, and the store says so.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, "[ComPort1]\r\nPort=COM3\r\nBaudRate=9600\r\n");
    SerialSettingsFileContents c;
    c.serial.port = QStringLiteral("COM4\r\n[Evil]");
    c.serial.baudRate = settings::BaudRate::Br19200;
    c.sidetone.pitch = 800;
    QVERIFY(!settings::storeSerialSettingsFile(path, c));
    const QByteArray bytes = readAll(path);
    QVERIFY(bytes.startsWith("[ComPort1]\r\nPort=COM3\r\nBaudRate=9600\r\n"));
    QVERIFY(!bytes.contains("Evil"));
    QVERIFY(!bytes.contains("19200"));
    QVERIFY(bytes.contains("[Sidetone]\r\nPitch=800\r\n"));
}

void TstSerialSettingsFile::unreadableFileLeftAlone() {
    // A folder where the file should be: nothing can be read, so nothing is written over it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    QVERIFY(QDir().mkdir(path));
    QVERIFY(!settings::storeSerialSettingsFile(path, SerialSettingsFileContents{}));
    QVERIFY(QFileInfo(path).isDir());
}

QTEST_APPLESS_MAIN(TstSerialSettingsFile)
#include "tst_serial_settings_file.moc"
