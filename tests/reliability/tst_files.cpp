// Files that go wrong: odd contents, a folder in place of a file, a folder that disappears, and
// a program killed while it replaces a file. Each case ends in the message the program gives,
// or in none, and no settings file is ever left cut short.

#include "app/program.h"
#include "file_bytes.h"
#include "file_error_texts.h"
#include "operator_fixture.h"
#include "settings/keyer_settings_file.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

using Kind = platform::RecordingDialogPresenter::Kind;

namespace {

QByteArray keyerFile(const QByteArray& line1, const QByteArray& speed) {
    return line1 + "\r\nB\r\nC\r\nD\r\nE\r\nF\r\nNA\r\nNB\r\nNC\r\nND\r\nNE\r\nNF\r\nAB1CD\r\n" +
           speed + "\r\n400\r\n";
}

} // namespace

class TstFiles : public QObject {
    Q_OBJECT
private slots:
    void oddContents_data();
    void oddContents();
    void readOnlyFolder_data();
    void readOnlyFolder();
    void folderInPlaceOfFile();
    void linkedSettingsFiles_data();
    void linkedSettingsFiles();
    void folderDisappears();
    void killedWhileReplacing_data();
    void killedWhileReplacing();
};

void TstFiles::oddContents_data() {
    QTest::addColumn<QByteArray>("keyerSettings");
    QTest::addColumn<QByteArray>("portChoice");
    QTest::addColumn<QStringList>("errors"); // error boxes at start
    QTest::addColumn<QString>("message1");   // the operator window's message 1 box
    QTest::addColumn<QString>("keyingLine");
    // A line longer than any real one keeps its first bytes; the lines after it read as usual.
    const QByteArray mb(1024 * 1024, 'M');
    QTest::newRow("1 MB line") << keyerFile(mb, "25") << "one\r\n" + mb + "\r\nRTS\r\n"
                               << QStringList()
                               << QString::fromLatin1(mb.left(settings::kMaxLineLength)) << "RTS";
    QTest::newRow("NUL bytes") << keyerFile(QByteArray("CQ\0DE", 5), "25")
                               << QByteArray("one\0\r\none\r\nDTR\0\r\n", 17) << QStringList()
                               << QString::fromLatin1("CQ\0DE", 5)
                               << QString::fromLatin1("DTR\0", 4);
    QTest::newRow("bytes above 127")
        << keyerFile("\xC4\xD6\xDC\xFF", "25") << QByteArray("one\r\none\r\n\xC4TR\r\n")
        << QStringList() << QString::fromLatin1("\xC4\xD6\xDC\xFF")
        << QString::fromLatin1("\xC4TR");
    // LOAD stops at the speed line, before it fills the message boxes.
    QTest::newRow("speed line above 127")
        << keyerFile("CQ", "2\xE9") << QByteArray("one\r\none\r\nRTS\r\n")
        << QStringList{QString::fromUtf8("''2\u00e9'' is not a valid integer value.")} << QString()
        << "RTS";
    QByteArray tenThousand("one\r\none\r\nDTR\r\n");
    for (int i = 3; i < 10000; ++i)
        tenThousand += "RTS\r\n";
    QTest::newRow("port choice file of 10,000 lines")
        << keyerFile("CQ", "25") << tenThousand << QStringList() << "CQ"
        << "DTR";
}

void TstFiles::oddContents() {
    QFETCH(QByteArray, keyerSettings);
    QFETCH(QByteArray, portChoice);
    QFETCH(QStringList, errors);
    QFETCH(QString, message1);
    QFETCH(QString, keyingLine);

    OperatorFixture f;
    writeAll(f.path("TYLOcw.cfg"), keyerSettings);
    writeAll(f.path("TYLOcwport.cfg"), portChoice);
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    QCOMPARE(f.dialogs.texts(Kind::Error), errors);
    if (errors.isEmpty())
        QCOMPARE(parts(w).Edit2()->text(), message1);
    QCOMPARE(parts(w).Keying_Line(), keyingLine);

    // Closing writes the three lines back byte for byte, nothing else.
    f.dialogs.shown.clear();
    QVERIFY(w.close());
    QCOMPARE(f.dialogs.shown.size(), 0);
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), "one\r\none\r\n" + keyingLine.toLatin1() + "\r\n");
    // SAVE writes every byte of a memory back as it was read (the window holds 24 characters).
    if (errors.isEmpty()) {
        program.keyerControl().Button7Click();
        const QByteArray line1 = keyerSettings.left(keyerSettings.indexOf("\r\n"));
        QVERIFY(readAll(f.path("TYLOcw.cfg")).startsWith(line1.left(24) + "\r\nB\r\n"));
    }
}

void TstFiles::readOnlyFolder_data() {
    QTest::addColumn<bool>("fileWritable");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("firstLine");
    QTest::newRow("read-only file")
        << false << QByteArray("File access denied") << QByteArray("OLD");
    QTest::newRow("writable file, written in place")
        << true << QByteArray("written") << QByteArray("NEW");
}

// SAVE as an unprivileged user in a folder that forbids new files.
void TstFiles::readOnlyFolder() {
    QFETCH(bool, fileWritable);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, firstLine);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TYLOcw.cfg"));
    writeAll(path, keyerFile("OLD", "25"));
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto writable = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(path, fileWritable ? readOnly | writable : readOnly));
    QVERIFY(openForOthers(dir.path()));
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) & ~QFile::WriteOwner));

    const ChildResult r =
        runUnprivileged(QStringLiteral(FILE_WRITER_PROBE), {QStringLiteral("save"), dir.path()});
    QVERIFY(r.started);
    QCOMPARE(r.out, result);
    const QByteArray content = readAll(path);
    QVERIFY(content.startsWith(firstLine + "\r\n"));
    QVERIFY(content.endsWith("\r\n"));
    QCOMPARE(content.count('\n'), 15);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QVERIFY(QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::WriteOwner));
}

void TstFiles::folderInPlaceOfFile() {
    OperatorFixture f;
    QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("TYLOcw.cfg")));
    Program program(f.seams());
    // Read as a missing file: LOAD stops at the empty speed line. Something stands under the
    // file's name, so the box does not say that the file does not exist yet.
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("'''' is not a valid integer value.")});
    f.dialogs.shown.clear();
    TcwFm& w = program.cwFm();
    OperatorFixture::makeFast(w);
    w.show();
    parts(w).Exit1()->trigger();
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{file_error_texts::nothingSaved(f.path("TYLOcw.cfg")) +
                         file_error_texts::kExitRefused});
    QVERIFY(w.isVisible());
    QVERIFY(QFileInfo(f.path("TYLOcw.cfg")).isDir());
}

void TstFiles::linkedSettingsFiles_data() {
    QTest::addColumn<bool>("fifos"); // the links end at FIFOs, else at regular files
    QTest::newRow("links to regular files") << false;
    QTest::newRow("links to FIFOs") << true;
}

// The three settings files are symbolic links into another folder. Links to regular files are
// read and written through; links to FIFOs read as missing files, and SAVE and the port choice
// store fail with the operator's box instead of putting regular files in the FIFOs' place.
void TstFiles::linkedSettingsFiles() {
    QFETCH(bool, fifos);
    OperatorFixture f;
    QTemporaryDir elsewhere;
    const QStringList names{QStringLiteral("TYLOcw.cfg"), QStringLiteral("TYLOcwport.cfg"),
                            QStringLiteral("dadUzada.ini")};
    const QList<QByteArray> contents{keyerFile("CQ", "25"), "one\r\none\r\nDTR\r\n",
                                     "[ComPort1] ; keyer\r\nPort=COM1\r\nBaudRate=4800\r\n"};
    for (int i = 0; i < names.size(); ++i) {
        const QString end = elsewhere.filePath(names[i]);
        if (fifos)
            QCOMPARE(::mkfifo(QFile::encodeName(end).constData(), 0600), 0);
        else
            writeAll(end, contents[i]);
        QVERIFY(QFile::link(end, f.path(names[i])));
    }

    Program program(f.seams());
    TcwFm& w = program.cwFm();
    OperatorFixture::makeFast(w);
    w.show();
    if (fifos) {
        QCOMPARE(f.dialogs.texts(Kind::Error),
                 QStringList{QStringLiteral("'''' is not a valid integer value.")});
        f.dialogs.shown.clear();
        parts(w).Exit1()->trigger(); // SAVE fails first
        QCOMPARE(f.dialogs.texts(Kind::Error),
                 QStringList{file_error_texts::nothingSaved(f.path(names[0])) +
                             file_error_texts::kExitRefused});
        QVERIFY(w.isVisible());
        f.dialogs.shown.clear();
        // The close button: the serial settings fail silently, the port choice file with a box.
        QVERIFY(!w.close());
        QCOMPARE(f.dialogs.texts(Kind::Error),
                 QStringList{file_error_texts::choiceNotStored(f.path(names[1])) +
                             file_error_texts::kNotClosed});
        QVERIFY(w.isVisible());
    } else {
        QCOMPARE(f.dialogs.texts(Kind::Error), QStringList());
        QCOMPARE(parts(w).Edit2()->text(), QStringLiteral("CQ"));
        QCOMPARE(parts(w).Keying_Line(), QStringLiteral("DTR"));
        parts(w).Exit1()->trigger();
        QCOMPARE(f.dialogs.texts(Kind::Error), QStringList());
        QVERIFY(!w.isVisible());
    }

    for (int i = 0; i < names.size(); ++i) {
        const QString end = elsewhere.filePath(names[i]);
        QCOMPARE(QFile::symLinkTarget(f.path(names[i])), end);
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(end).constData(), &st), 0);
        QCOMPARE(S_ISFIFO(st.st_mode), fifos);
    }
    QCOMPARE(QDir(elsewhere.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                 .size(),
             names.size());
    if (!fifos) {
        // The converge run of the first showing has set a new factor, the last line.
        const QByteArray keyer = readAll(elsewhere.filePath(names[0]));
        QVERIFY2(keyer.startsWith(keyerFile("CQ", "25").chopped(5)), keyer);
        QCOMPARE(keyer.count('\n'), 15);
        QCOMPARE(readAll(elsewhere.filePath(names[1])), contents[1]);
        QVERIFY(
            readAll(elsewhere.filePath(names[2]))
                .startsWith("[ComPort1] ; keyer\r\nPort=COM1\r\nBaudRate=4800\r\nStopBits=1\r\n"));
    }
}

void TstFiles::folderDisappears() {
    OperatorFixture f;
    writeAll(f.path("TYLOcw.cfg"), keyerFile("CQ", "25"));
    Program program(f.seams());
    TcwFm& w = program.cwFm();
    OperatorFixture::makeFast(w);
    w.show();
    QVERIFY(f.dialogs.shown.isEmpty());
    QVERIFY(QDir(f.folder.path()).removeRecursively());

    parts(w).Exit1()->trigger(); // SAVE fails first
    const QString notFound = QStringLiteral("File not found.");
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{file_error_texts::nothingSaved(f.path("TYLOcw.cfg"), notFound) +
                         file_error_texts::kExitRefused});
    QVERIFY(w.isVisible());
    f.dialogs.shown.clear();
    // The close button: the serial settings fail silently, the port choice file with a box.
    QVERIFY(!w.close());
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{file_error_texts::choiceNotStored(f.path("TYLOcwport.cfg"), notFound) +
                         file_error_texts::kNotClosed});
    QVERIFY(w.isVisible());
    QVERIFY(!QFileInfo::exists(f.folder.path()));
}

void TstFiles::killedWhileReplacing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("keyer settings file") << "keyer"
                                         << "TYLOcw.cfg";
    QTest::newRow("port choice file") << "port"
                                      << "TYLOcwport.cfg";
    QTest::newRow("serial settings file") << "serial"
                                          << "dadUzada.ini";
}

void TstFiles::killedWhileReplacing() {
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    const QByteArray old = "[Other]\r\nX=1\r\n[ComPort1]\r\nPort=COM1\r\n" + QByteArray(5000, 'o');
    writeAll(path, old);

    QProcess child;
    child.start(QStringLiteral(FILE_WRITER_PROBE), {kind, dir.path()});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(60000));
    QCOMPARE(child.readLine(), QByteArray("stopped\n"));

    // Stopped between writing and replacing: the child holds the new content open, cut at the
    // size limit, in the folder (a file without a name there, or a temporary one), and the old
    // file is as it was.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(child.processId());
    qint64 newContentSize = -1;
    for (const QFileInfo& fd :
         QDir(fds).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        struct stat st {};
        if (target.startsWith(dir.path()) && target != path &&
            ::stat(QFile::encodeName(fd.filePath()).constData(), &st) == 0)
            newContentSize = st.st_size;
    }
    QCOMPARE(newContentSize, qint64(64 * 1024));
    QCOMPARE(readAll(path), old);

    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    QCOMPARE(readAll(path), old);
    // Nothing of the new content is taken for the settings file.
    if (kind == QLatin1String("keyer"))
        QCOMPARE(settings::readKeyerSettingsFile(dir.path()).messages[0],
                 QStringLiteral("[Other]"));
}

QTEST_MAIN(TstFiles)
#include "tst_files.moc"
