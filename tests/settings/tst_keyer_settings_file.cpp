/*
 * Checks the reading and writing of the keyer's settings file and two small conversions that go
 * with it. One sample settings object and its exact bytes serve both directions: writing must
 * yield the bytes, and reading variants of them must yield the values again as one flat list. The
 * tests work on files in a temporary folder of their own, so no row sees what another left. The
 * caption and integer tests need no file and compare one result per row.
 */
#include "file_bytes.h"
#include "keyer/conversions.h"
#include "settings/keyer_settings_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The third message and third name are empty on purpose: their lines must stay as blank lines, or
// each later value would move up one place. The accented letter shows that text is stored as one
// Latin-1 byte.
settings::KeyerSettings sample() {
    settings::KeyerSettings s;
    s.messages = {"CQ CQ DE QZ5XUV", "RIG IS TS2000", "", "TU 73", "QRZ?", "5NN"};
    s.names = {"CQ", "RIG", "", "TU", "QRZ", QString::fromLatin1("R\xe9PORT")}; // e acute
    s.callSign = "QZ5XUV";
    s.speed = "25";
    s.factor = "400";
    return s;
}

// sample() as it stands on disk: six messages, six names, call sign, speed and factor, fifteen
// lines in all. A change to sample() needs the same change here.
const QByteArray kSampleBytes =
    "CQ CQ DE QZ5XUV\r\nRIG IS TS2000\r\n\r\nTU 73\r\nQRZ?\r\n5NN\r\n"
    "CQ\r\nRIG\r\n\r\nTU\r\nQRZ\r\nR\xe9PORT\r\nQZ5XUV\r\n25\r\n400\r\n";

// Flattens the settings in file order, so that list index equals line index: 0 to 5 messages, 6 to
// 11 names, 12 call sign, 13 speed, 14 factor.
QStringList valuesOf(const settings::KeyerSettings& s) {
    QStringList out;
    for (const QString& m : s.messages)
        out << m;
    for (const QString& n : s.names)
        out << n;
    return out << s.callSign << s.speed << s.factor;
}

} // namespace

class TstKeyerSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void writesFifteenLatin1LinesEndedByCrLf();
    void reads_data();
    void reads();
    void fileNamedInOtherLetterCaseIsReadAndReplaced();
    void captions_data();
    void captions();
    void lineIntegers_data();
    void lineIntegers();
};

void TstKeyerSettingsFile::writesFifteenLatin1LinesEndedByCrLf() {
    QTemporaryDir dir;
    settings::writeKeyerSettingsFile(dir.path(), sample());
    QCOMPARE(readAll(dir.filePath("TYLOcw.cfg")), kSampleBytes);
}

void TstKeyerSettingsFile::reads_data() {
    QTest::addColumn<QByteArray>("bytes"); // "(none)": no file
    QTest::addColumn<QStringList>("values");

    const QStringList all = valuesOf(sample());
    // Keeps indexes 0 to 12, up to the call sign; the speed and factor lines are missing and must
    // read as empty.
    QStringList thirteen = all.mid(0, 13);
    thirteen << QString() << QString();
    QTest::newRow("CR LF") << kSampleBytes << all;
    QByteArray lf = kSampleBytes;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF") << lf << all;
    // "25" first occurs in the speed line, so the cut falls right after the call sign's line end.
    QByteArray cut = kSampleBytes.left(kSampleBytes.indexOf("25\r\n"));
    QTest::newRow("13 lines") << cut << thirteen;
    QTest::newRow("last line without break") << cut + "25\r\n400" << all;
    QTest::newRow("lines after the 15th ignored") << kSampleBytes + "EXTRA\r\n" << all;
    // A missing file is no error: it reads as fifteen empty values.
    QTest::newRow("no file") << QByteArray("(none)") << QStringList(15, QString());
}

void TstKeyerSettingsFile::reads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, values);
    QTemporaryDir dir;
    if (bytes != "(none)")
        writeAll(dir.filePath("TYLOcw.cfg"), bytes);
    QCOMPARE(valuesOf(settings::readKeyerSettingsFile(dir.path())), values);
}

void TstKeyerSettingsFile::fileNamedInOtherLetterCaseIsReadAndReplaced() {
    QTemporaryDir dir;
    writeAll(dir.filePath("tylocw.CFG"), "OLD\r\n");
    QCOMPARE(settings::readKeyerSettingsFile(dir.path()).messages[0], QStringLiteral("OLD"));
    settings::writeKeyerSettingsFile(dir.path(), sample());
    // On a file system that tells letter case apart, a second file under the usual spelling would
    // show up in this listing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("tylocw.CFG")});
    QCOMPARE(readAll(dir.filePath("tylocw.CFG")), kSampleBytes);
}

// The caption is the name, a blank, F and the number, cut to eight characters: "ABCDEF F6" has
// nine and loses its digit, "QRZ73 F4" has eight and stays whole.
void TstKeyerSettingsFile::captions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("caption");
    QTest::newRow("two letters") << "AB" << 1 << "AB F1";
    QTest::newRow("eight letters: no number") << "ABCDEFGH" << 1 << "ABCDEFGH";
    QTest::newRow("empty") << "" << 1 << " F1";
    QTest::newRow("twelve letters") << "ABCDEFGHIJKL" << 2 << "ABCDEFGH";
    QTest::newRow("six letters: number cut") << "ABCDEF" << 6 << "ABCDEF F";
    QTest::newRow("five letters, button 4") << "QRZ73" << 4 << "QRZ73 F4";
}

void TstKeyerSettingsFile::captions() {
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, caption);
    QCOMPARE(settings::messageButtonCaption(name, number), caption);
}

// Only the first eight characters count, so "123456789" gives 12345678. Leading blanks are
// accepted, a trailing one is not, and the error quotes the text that was read.
void TstKeyerSettingsFile::lineIntegers_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error"); // empty: no error
    QTest::newRow("number") << "25" << 25 << "";
    QTest::newRow("out of any box's range") << "99" << 99 << "";
    QTest::newRow("leading blanks") << "  7" << 7 << "";
    QTest::newRow("first 8 characters read") << "123456789" << 12345678 << "";
    QTest::newRow("digits after 8 letters ignored")
        << "ABCDEFGH9" << 0 << "''ABCDEFGH'' is not a valid integer value";
    QTest::newRow("letters") << "FAST" << 0 << "''FAST'' is not a valid integer value";
    QTest::newRow("empty") << "" << 0 << "'''' is not a valid integer value";
    QTest::newRow("trailing blank") << "20 " << 0 << "''20 '' is not a valid integer value";
}

void TstKeyerSettingsFile::lineIntegers() {
    QFETCH(QString, line);
    QFETCH(int, value);
    QFETCH(QString, error);
    try {
        const int got = settings::lineInteger(line);
        // Reached only when nothing was thrown, so a row that expects an error fails here.
        QVERIFY2(error.isEmpty(), "expected an error");
        QCOMPARE(got, value);
    } catch (const keyer::ConvertError& e) {
        // An unexpected error fails too, as its text differs from the empty column.
        QCOMPARE(QString::fromUtf8(e.what()), error);
    }
}

QTEST_GUILESS_MAIN(TstKeyerSettingsFile)
#include "tst_keyer_settings_file.moc"
