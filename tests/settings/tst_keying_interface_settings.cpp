/*
 * Takes the keying line's key-down level through the settings file in both directions, and through
 * its text on the panel. A slot whose name ends in _data fills a table, and Qt Test then calls the
 * slot of the same name once for each row, where QFETCH picks the columns up by name. The load
 * rows start from raw file bytes and compare the level read. The store rows compare the whole file
 * afterwards, so comments, order and line ends of other sections count too. Each run has a
 * temporary folder of its own and passes nothing on to the next.
 */
#include "file_bytes.h"
#include "settings/keying_interface_settings.h"

#include <QTemporaryDir>
#include <QtTest>

using settings::KeyDownLevel;

class TstKeyingInterfaceSettings : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void loadMissingFile();
    void store_data();
    void store();
    void panelText_data();
    void panelText();
};

void TstKeyingInterfaceSettings::load_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("asserted");
    QTest::newRow("asserted") << QByteArray("[KeyingLine]\r\nKeyDown=Asserted\r\n") << true;
    // Section, key and value all match in another case here, and the lines end in LF alone.
    QTest::newRow("any letter case") << QByteArray("[keyingline]\nKEYDOWN=aSSERTED\n") << true;
    QTest::newRow("cleared") << QByteArray("[KeyingLine]\r\nKeyDown=Cleared\r\n") << false;
    // A text that is not Asserted reads as Cleared and is not reported as an error; the empty
    // value in the next row goes the same way.
    QTest::newRow("another text") << QByteArray("[KeyingLine]\r\nKeyDown=High\r\n") << false;
    QTest::newRow("empty") << QByteArray("[KeyingLine]\r\nKeyDown=\r\n") << false;
    QTest::newRow("in another section")
        << QByteArray("[ComPort1]\r\nKeyDown=Asserted\r\n") << false;
    QTest::newRow("no section") << QByteArray("[ComPort1]\r\nPort=COM1\r\n") << false;
}

void TstKeyingInterfaceSettings::load() {
    QFETCH(QByteArray, ini);
    QFETCH(bool, asserted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, ini);
    QCOMPARE(settings::loadKeyDownLevel(path),
             asserted ? KeyDownLevel::Asserted : KeyDownLevel::Cleared);
}

void TstKeyingInterfaceSettings::loadMissingFile() {
    QTemporaryDir dir;
    QCOMPARE(settings::loadKeyDownLevel(dir.filePath(QStringLiteral("dadUzada.ini"))),
             KeyDownLevel::Cleared);
}

void TstKeyingInterfaceSettings::store_data() {
    QTest::addColumn<QByteArray>("before"); // "(missing)": no file
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<QByteArray>("after");
    const QByteArray serial("; kept\r\n[ComPort1]\r\nPort=COM1\r\nFlowControl=None\r\n");
    // The default is not written into a file that lacks the key, so saving settings nobody changed
    // leaves the file byte for byte.
    QTest::newRow("the default, never chosen: file unchanged") << serial << false << serial;
    QTest::newRow("the default, no file: none made")
        << QByteArray("(missing)") << false << QByteArray("(missing)");
    // The text before already ends with a line break, so the extra CR LF is the blank line before
    // a new section.
    QTest::newRow("asserted: added")
        << serial << true << serial + "\r\n[KeyingLine]\r\nKeyDown=Asserted\r\n";
    // Here the default has to be written: leaving the key alone would bring Asserted back at the
    // next load.
    QTest::newRow("the default once chosen: written")
        << serial + "[KeyingLine]\r\nKeyDown=Asserted\r\n"
        << false << serial + "[KeyingLine]\r\nKeyDown=Cleared\r\n";
    QTest::newRow("asserted, no file")
        << QByteArray("(missing)") << true << QByteArray("[KeyingLine]\r\nKeyDown=Asserted\r\n");
}

void TstKeyingInterfaceSettings::store() {
    QFETCH(QByteArray, before);
    QFETCH(bool, asserted);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    if (before != "(missing)")
        writeAll(path, before);
    // The result is true also where there was nothing to write.
    QVERIFY(settings::storeKeyDownLevel(path,
                                        asserted ? KeyDownLevel::Asserted : KeyDownLevel::Cleared));
    QCOMPARE(readAll(path), after);
}

void TstKeyingInterfaceSettings::panelText_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("asserted");
    QTest::addColumn<QString>("text");
    QTest::newRow("DTR, cleared") << "DTR" << false << "DTR";
    QTest::newRow("DTR, asserted") << "DTR" << true << "DTR+";
    QTest::newRow("RTS, asserted") << "RTS" << true << "RTS+";
    QTest::newRow("none, cleared") << "" << false << "";
    // The plus sign depends on the level alone, so with no line chosen it stands by itself.
    QTest::newRow("none, asserted") << "" << true << "+";
}

void TstKeyingInterfaceSettings::panelText() {
    QFETCH(QString, line);
    QFETCH(bool, asserted);
    QFETCH(QString, text);
    QCOMPARE(settings::keyingLinePanelText(line, asserted ? KeyDownLevel::Asserted
                                                          : KeyDownLevel::Cleared),
             text);
}

QTEST_MAIN(TstKeyingInterfaceSettings)
#include "tst_keying_interface_settings.moc"
