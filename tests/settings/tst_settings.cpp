/*
 * Tests the settings files in layers: plain files of text lines, an editor for ini text, and the
 * serial port settings stored through that editor. A test puts exact bytes into a temporary folder
 * of its own, calls the code, and compares the bytes, texts or settings that come out. Cases that
 * turn on permissions run a small probe program as an unprivileged user, since the user running
 * the tests may be allowed more. The tests share no files; the one process-wide change, a limit on
 * file size with its signal handler, is undone by the object that makes it.
 */
#include "file_bytes.h"
#include "settings/ini_file.h"
#include "settings/port_choice_file.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace settings;

namespace settings {

// Lets QCOMPARE show both sides of a failed comparison.
char* toString(const SerialSettings& s) {
    // QCOMPARE finds this function through the namespace of its argument, so it has to stay in
    // namespace settings. As arg fills the lowest open numbers first, the calls must keep the
    // order of the text: port and rate take %1 and %2, the custom rate %3, the next three texts %4
    // to %6.
    const QString text =
        QStringLiteral("{port %1, rate %2/%3, stop %4, data %5, parity %6, RTS %7, "
                       "CTS %8, DSR %9, XON in %10, XON out %11}")
            .arg(s.port, baudRateText(s.baudRate))
            .arg(s.customBaudRate)
            .arg(stopBitsText(s.stopBits), dataBitsText(s.dataBits), parityText(s.parity))
            .arg(int(s.controlRTS))
            .arg(s.outCTSFlow)
            .arg(s.outDSRFlow)
            .arg(s.xonXoffIn)
            .arg(s.xonXoffOut);
    // Qt Test frees the returned text with delete[], so it must be a copy made with new[], as
    // qstrdup makes it.
    return qstrdup(text.toLatin1().constData());
}

} // namespace settings

// Needed for the table columns that hold whole settings.
Q_DECLARE_METATYPE(settings::SerialSettings)

namespace {

// Puts the section header in front of the given key lines; the caller supplies each line's own
// line end.
QByteArray comPort1(const QByteArray& keys) {
    return "[ComPort1]\r\n" + keys;
}

// Works on a copy and returns it, so one starting value can serve many rows. For example,
// changed(design, ...) with a lambda that sets the rate gives a new value and leaves design as it
// was.
template <typename Change> SerialSettings changed(SerialSettings s, Change change) {
    change(s);
    return s;
}

// Sets the four fields that make up hardware flow control, whatever they were before, and leaves
// outDSRFlow alone. It can so be applied to settings that had software flow.
SerialSettings hardwareFlow(SerialSettings s) {
    s.controlRTS = RtsControl::Handshake;
    s.outCTSFlow = true;
    s.xonXoffIn = s.xonXoffOut = false;
    return s;
}

// The counterpart of hardwareFlow: it sets the same four fields the other way round, so either one
// fully undoes the other.
SerialSettings softwareFlow(SerialSettings s) {
    s.controlRTS = RtsControl::Disable;
    s.outCTSFlow = false;
    s.xonXoffIn = s.xonXoffOut = true;
    return s;
}

// Limits the size of files this process may write, for the lifetime of the object. Writes past
// the limit fail with EFBIG (the signal that would otherwise end the process is ignored).
class FileSizeLimit {
public:
    // If reading or setting the limit fails, the object stays inactive and the old limit stays in
    // force. The caller has to ask active(), because a constructor that gives up here says
    // nothing.
    explicit FileSizeLimit(rlim_t bytes) {
        // The signal is ignored before the limit is lowered. SIGXFSZ ends the process by default,
        // and the write would then never return its error.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &m_old) != 0)
            return;
        // Only the soft limit is lowered. The hard limit stays as it was, so that a process
        // without privileges may raise the soft one again in the destructor.
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Undoes the constructor in reverse: the limit goes first and the handler last, so there is no
    // moment with the low limit in force and the signal at its deadly default.
    ~FileSizeLimit() {
        if (m_active)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would put the limit and the handler back a second time, possibly in the middle of
    // another object's lifetime.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // False means that writes are not limited, and a test relying on a broken-off write would
    // prove nothing.
    bool active() const { return m_active; }

private:
    rlimit m_old{};
    bool m_active = false;
    // Put back even when the limit was never changed, since the constructor replaces the handler
    // first.
    void (*m_oldHandler)(int) = SIG_DFL;
};

// What stands under a settings file's name when it is written.
enum class LinkedTarget {
    RegularFile,    // a link to a regular file in another folder
    ChainToRegular, // a link to a link to a regular file
    Fifo,           // a link to a FIFO
    Folder,         // a link to a folder
    Dangling,       // a link to nothing
    Loop,           // a link to itself
    FifoInPlace     // a FIFO under the name itself, no link
};

// The kind of what is at `path`, links not followed: 'l' link, 'p' FIFO, 'd' folder, 'f' regular
// file, '-' nothing.
char kindOf(const QString& path) {
    struct stat st {};
    // Every failure of lstat gives '-', not only a missing name.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    // With lstat a link shows its own type, so a link to a FIFO is 'l' and not 'p'.
    if (S_ISLNK(st.st_mode))
        return 'l';
    if (S_ISFIFO(st.st_mode))
        return 'p';
    if (S_ISDIR(st.st_mode))
        return 'd';
    // Sockets and devices come out as '?', which matches none of the kinds the tests expect.
    return S_ISREG(st.st_mode) ? 'f' : '?';
}

// Ways to make a write fail. The first three come from the shape of the path and hold for any
// user; the last two come from permissions and need a writer who is neither the owner nor
// privileged.
enum class FailingTarget {
    FolderMissing,
    TargetIsFolder,
    FolderIsFile,
    ReadOnlyFolder,
    ReadOnlyFile
};

} // namespace

// Lets both enums be used as table columns.
Q_DECLARE_METATYPE(FailingTarget)
Q_DECLARE_METATYPE(LinkedTarget)

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in the order they are declared here, not in the order of
    // their definitions below. Each test sets up its own folder, so that order carries no meaning.
    void writePortChoiceFile_data();
    void writePortChoiceFile();
    void readPortChoiceFile_data();
    void readPortChoiceFile();

    void failedWriteThrowsAndKeepsOldContent_data();
    void failedWriteThrowsAndKeepsOldContent();
    void writeCutShortKeepsOldFile();
    void readOnlyFolderWritesWritableFilesInPlace();
    void onlyRegularFilesAreOpened_data();
    void onlyRegularFilesAreOpened();
    void writesThroughLinksToRegularFilesOnly_data();
    void writesThroughLinksToRegularFilesOnly();
    void portChoiceFileFoundIgnoringCase();
    void longLinesAreCut_data();
    void longLinesAreCut();

    void findFileIgnoringCase_data();
    void findFileIgnoringCase();

    void iniReadString_data();
    void iniReadString();
    void iniWriteString_data();
    void iniWriteString();
    void storeKeepsLinesApartWhateverTheLineEnds_data();
    void storeKeepsLinesApartWhateverTheLineEnds();
    void sectionHeaderSpellings_data();
    void sectionHeaderSpellings();
    void iniRefusesLineBreaks_data();
    void iniRefusesLineBreaks();
    void iniLongLinesAreCut_data();
    void iniLongLinesAreCut();

    void texts();
    void flowControlText_data();
    void flowControlText();
    void serialSettingsPath_data();
    void serialSettingsPath();
    void storeIntoNewFile_data();
    void storeIntoNewFile();
    void storeIntoExistingFile_data();
    void storeIntoExistingFile();
    void load_data();
    void load();
    void loadMissingFile();
    void unreadableFileIsNeitherLoadedNorOverwritten_data();
    void unreadableFileIsNeitherLoadedNorOverwritten();
    void storeThenLoadGivesEqualSettings_data();
    void storeThenLoadGivesEqualSettings();
    void storeRefusesPortWithLineBreak_data();
    void storeRefusesPortWithLineBreak();
};

// ---- port choice file ----

void TestSettings::writePortChoiceFile_data() {
    QTest::addColumn<PortChoice>("choice");
    QTest::addColumn<QByteArray>("oldContent");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("three fields") << PortChoice{"one", "one", "RTS"} << QByteArray()
                                  << QByteArray("one\r\none\r\nRTS\r\n");
    // An empty field still gets its line, because a field is known by its line number alone.
    QTest::newRow("empty keying line")
        << PortChoice{"one", "one", ""} << QByteArray() << QByteArray("one\r\none\r\n\r\n");
    // The old file is longer than the new one, so writing over its start without cutting it would
    // leave the tail behind.
    QTest::newRow("longer old file replaced")
        << PortChoice{"a", "b", "DTR"} << QByteArray("COM10\r\nCOM11\r\nRTS\r\nmore\r\n")
        << QByteArray("a\r\nb\r\nDTR\r\n");
    // Each accented letter is the single byte E9; in UTF-8 it would take two.
    QTest::newRow("latin-1 text as single bytes")
        << PortChoice{QString::fromLatin1("\xe9t\xe9"), "", ""} << QByteArray()
        << QByteArray("\xe9t\xe9\r\n\r\n\r\n");
}

void TestSettings::writePortChoiceFile() {
    QFETCH(PortChoice, choice);
    QFETCH(QByteArray, oldContent);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    // The functions take the folder only and supply the file name themselves, so the name here
    // must match theirs.
    const QString path = dir.filePath(QStringLiteral("TYLOcwport.cfg"));
    // An empty oldContent stands for no file at all, not for an empty one.
    if (!oldContent.isEmpty())
        writeAll(path, oldContent);

    settings::writePortChoiceFile(dir.path(), choice);

    QCOMPARE(readAll(path), expected);
}

void TestSettings::readPortChoiceFile_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("field1");
    QTest::addColumn<QString>("field2");
    QTest::addColumn<QString>("keyingLine");

    QTest::newRow("three lines CR LF") << true << QByteArray("COM3\r\nCOM4\r\nRTS\r\n") << "COM3"
                                       << "COM4"
                                       << "RTS";
    QTest::newRow("LF only") << true << QByteArray("COM3\nCOM4\nDTR\n") << "COM3"
                             << "COM4"
                             << "DTR";
    // The fields come back exactly as they stand in the file, with no trimming and no change of
    // case.
    QTest::newRow("case and blanks kept")
        << true << QByteArray(" com3\r\nCom4 \r\ndtr\r\n") << " com3"
        << "Com4 "
        << "dtr";
    QTest::newRow("last line without break") << true << QByteArray("COM3\r\nCOM4\r\nRTS") << "COM3"
                                             << "COM4"
                                             << "RTS";
    // A file that exists sets all three fields, and the lines it lacks become empty texts. A
    // missing file, in the last row, sets none.
    QTest::newRow("one line only") << true << QByteArray("COM3\r\n") << "COM3"
                                   << ""
                                   << "";
    QTest::newRow("empty file") << true << QByteArray() << ""
                                << ""
                                << "";
    QTest::newRow("lines after the third ignored")
        << true << QByteArray("a\r\nb\r\nc\r\nd\r\n") << "a"
        << "b"
        << "c";
    // The byte E9 on its own is not valid UTF-8; it reads as one Latin-1 letter.
    QTest::newRow("latin-1 bytes")
        << true << QByteArray("\xe9\r\nb\r\nc\r\n") << QString::fromLatin1("\xe9") << "b"
        << "c";
    QTest::newRow("missing file leaves fields") << false << QByteArray() << "pre 1"
                                                << "pre 2"
                                                << "pre 3";
}

void TestSettings::readPortChoiceFile() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    if (fileExists)
        writeAll(dir.filePath(QStringLiteral("TYLOcwport.cfg")), content);
    // The fields start with recognisable texts, so that a field set to empty can be told from a
    // field never touched.
    PortChoice choice{"pre 1", "pre 2", "pre 3"};

    settings::readPortChoiceFile(dir.path(), choice);

    QTEST(choice.Port_Field_1, "field1");
    QTEST(choice.Port_Field_2, "field2");
    QTEST(choice.Keying_Line, "keyingLine");
}

// ---- failed writes ----

void TestSettings::failedWriteThrowsAndKeepsOldContent_data() {
    QTest::addColumn<FailingTarget>("target");
    QTest::addColumn<QString>("expectedText");

    QTest::newRow("folder missing") << FailingTarget::FolderMissing << "File not found";
    QTest::newRow("target is a folder") << FailingTarget::TargetIsFolder << "File access denied";
    // ENOTDIR has no wording of its own in the expected texts: the error is reported by its
    // number.
    QTest::newRow("folder is a regular file")
        << FailingTarget::FolderIsFile << QStringLiteral("I/O error %1").arg(ENOTDIR);
    QTest::newRow("read-only folder") << FailingTarget::ReadOnlyFolder << "File access denied";
    QTest::newRow("read-only file") << FailingTarget::ReadOnlyFile << "File access denied";
}

void TestSettings::failedWriteThrowsAndKeepsOldContent() {
    QFETCH(FailingTarget, target);
    QFETCH(QString, expectedText);
    // The owner of a file could pass these checks for the wrong reason, or a privileged user not
    // fail at all, so the two permission cases go through the probe.
    const bool permissionCase =
        target == FailingTarget::ReadOnlyFolder || target == FailingTarget::ReadOnlyFile;

    QTemporaryDir dir;
    // The probe runs as another user and has to get through this folder to reach the path;
    // QTemporaryDir makes its folders for the owner alone.
    QVERIFY(openForOthers(dir.path()));
    const QByteArray oldContent("COM1\r\nCOM1\r\nDTR\r\n");
    QString path;
    QString keptFile; // a file whose bytes the failed write must not touch
    QString lockedPath;
    switch (target) {
    case FailingTarget::FolderMissing:
        // The parent folder does not exist, so there is no file to protect and keptFile stays
        // empty.
        path = dir.filePath(QStringLiteral("missing/file.cfg"));
        break;
    case FailingTarget::TargetIsFolder:
        path = dir.filePath(QStringLiteral("file.cfg"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("file.cfg")));
        // A file inside the folder shows whether the folder survived with its contents.
        keptFile = path + QStringLiteral("/inside");
        break;
    case FailingTarget::FolderIsFile:
        // The path leads through a regular file as if it were a folder, and that regular file is
        // the one that must keep its bytes.
        keptFile = dir.filePath(QStringLiteral("plain"));
        path = keptFile + QStringLiteral("/file.cfg");
        break;
    case FailingTarget::ReadOnlyFolder:
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        // The folder is locked and the file is inside it; in the next case the lock is on the file
        // itself.
        lockedPath = dir.filePath(QStringLiteral("locked"));
        path = keptFile = lockedPath + QStringLiteral("/file.cfg");
        break;
    case FailingTarget::ReadOnlyFile:
        path = keptFile = lockedPath = dir.filePath(QStringLiteral("file.cfg"));
        break;
    }
    // The old content goes in before the permissions are taken away below.
    if (!keptFile.isEmpty())
        writeAll(keptFile, oldContent);
    // Runs also when a failed check returns early. Without the right to write, the locked folder
    // could not be emptied when the temporary folder is removed.
    const auto unlock = qScopeGuard([&] {
        if (!lockedPath.isEmpty())
            QFile::setPermissions(lockedPath,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // The owner keeps the right to read and to enter, so this process can still compare the kept
    // bytes at the end. Others get no rights at all.
    if (!lockedPath.isEmpty())
        QVERIFY(QFile::setPermissions(lockedPath, QFile::ReadOwner | QFile::ExeOwner));

    // Stays empty if writeLines does not throw, while the probe prints "ok" in that case. Neither
    // matches an expected text, so a write that wrongly succeeds fails the test.
    QString message;
    if (permissionCase) {
        // The file and its folder belong to this process's user; the write runs as another.
        const ChildResult r =
            runUnprivileged(SETTINGS_PROBE, {QStringLiteral("write"), path, QStringLiteral("new")});
        // Tells a probe that could not be run from a write that was refused.
        QVERIFY(r.started);
        message = QString::fromLatin1(r.out);
    } else {
        try {
            writeLines(path, {QStringLiteral("new")});
        } catch (const FileError& error) {
            message = QString::fromStdString(error.what());
        }
    }

    QCOMPARE(message, expectedText);
    // The error text alone is not enough: the old file must also be whole.
    if (!keptFile.isEmpty())
        QCOMPARE(readAll(keptFile), oldContent);
}

void TestSettings::readOnlyFolderWritesWritableFilesInPlace() {
    // A folder the program may not create files in, holding settings files it may write: the
    // files are written in place rather than not at all.
    QTemporaryDir dir;
    // The unprivileged probe has to pass this folder to reach the locked one.
    QVERIFY(openForOthers(dir.path()));
    const QString folder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QString cfg = folder + QStringLiteral("/TYLOcwport.cfg");
    const QString ini = folder + QStringLiteral("/dadUzada.ini");
    writeAll(cfg, "one\r\none\r\nDTR\r\n");
    writeAll(ini, "[Other]\r\nx=1\r\n[ComPort1]\r\nPort=COM1\r\n");
    // The files may be written by anybody. Only the folder stands in the way, which is the
    // combination this test is about.
    const auto writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                          QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
    QVERIFY(QFile::setPermissions(cfg, writable));
    QVERIFY(QFile::setPermissions(ini, writable));
    // The folder gets its write permission back on every way out, so that it can be removed with
    // the temporary folder.
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    // Others may list and enter the folder but not write to it. A writer that makes a new file
    // beside the old one and renames it over cannot work here, so the existing file has to be
    // opened and overwritten.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther |
                                              QFile::ExeOther));

    // The words after the path become the lines of the file; only the third differs from the old
    // content.
    const ChildResult write =
        runUnprivileged(SETTINGS_PROBE, {QStringLiteral("write"), cfg, QStringLiteral("one"),
                                         QStringLiteral("one"), QStringLiteral("RTS")});
    QVERIFY(write.started);
    QCOMPARE(write.out, QByteArray("ok"));
    QCOMPARE(readAll(cfg), QByteArray("one\r\none\r\nRTS\r\n"));

    // The probe loads the settings, changes the port to COM7 and stores them, so both results must
    // be 1.
    const ChildResult serial = runUnprivileged(SETTINGS_PROBE, {QStringLiteral("serial"), ini});
    QCOMPARE(serial.out, QByteArray("load 1 store 1"));
    const QByteArray stored = readAll(ini);
    // Compares the beginning only: the store adds the section's other keys, such as the rate,
    // after the port.
    QVERIFY2(stored.startsWith("[Other]\r\nx=1\r\n[ComPort1]\r\nPort=COM7\r\n"), stored);
    // Still the same two files. Hidden ones are counted, as a temporary file left behind may have
    // a name with a leading dot.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void TestSettings::onlyRegularFilesAreOpened_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("port choice file") << "TYLOcwport.cfg";
    QTest::newRow("serial settings file") << "dadUzada.ini";
}

void TestSettings::onlyRegularFilesAreOpened() {
    // A FIFO would block the reader until somebody writes into it: it reads as missing (the ini
    // reader reports it unreadable, so that a store does not replace it either).
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // If one of the readers opened the FIFO in the usual blocking way, the test would hang here
    // and not fail with a message.
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    PortChoice choice{"pre 1", "pre 2", "pre 3"};
    // This reader looks for its own file name. In the row with the ini name it finds no such file,
    // and the fields must stay as they are for that reason.
    settings::readPortChoiceFile(dir.path(), choice);
    QCOMPARE(choice.Keying_Line, QStringLiteral("pre 3"));
    QStringList lines;
    QVERIFY(!readLines(path, 3, lines));
    SerialSettings s;
    // Odd is not the default, so a load that fails but resets the settings would be noticed.
    s.parity = Parity::Odd;
    QVERIFY(!loadSerialSettings(path, s));
    QCOMPARE(s.parity, Parity::Odd);
}

void TestSettings::writesThroughLinksToRegularFilesOnly_data() {
    QTest::addColumn<LinkedTarget>("target");
    QTest::addColumn<QString>("expectedText"); // empty: written through

    QTest::newRow("link to a regular file") << LinkedTarget::RegularFile << QString();
    QTest::newRow("link to a link to a regular file") << LinkedTarget::ChainToRegular << QString();
    QTest::newRow("link to a FIFO") << LinkedTarget::Fifo << "File access denied";
    QTest::newRow("link to a folder") << LinkedTarget::Folder << "File access denied";
    QTest::newRow("dangling link") << LinkedTarget::Dangling << "File not found";
    // The system gives up on a link that leads back to itself with ELOOP, reported by its number.
    QTest::newRow("link to itself")
        << LinkedTarget::Loop << QStringLiteral("I/O error %1").arg(ELOOP);
    QTest::newRow("FIFO in place of the file") << LinkedTarget::FifoInPlace << "File access denied";
}

void TestSettings::writesThroughLinksToRegularFilesOnly() {
    // A settings file may be a symbolic link: a save writes the regular file at its end (and
    // leaves the link as it is), but never replaces a FIFO, a device or a folder by a file, nor
    // creates a file at the end of a dangling link. The probe is a FIFO in a scratch folder, never
    // a real device: a write that goes wrong would replace it.
    QFETCH(LinkedTarget, target);
    QFETCH(QString, expectedText);
    QTemporaryDir dir;
    // The ends of the links live in a second folder, so that a file created in the wrong one of
    // the two shows in one of the listings.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("elsewhere")));
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    const QString end = elsewhere + QStringLiteral("/end");
    const QByteArray oldContent("[Other]\r\nx=1\r\n");
    QString linkTo = end; // what the link names, if there is one
    switch (target) {
    case LinkedTarget::RegularFile:
        writeAll(end, oldContent);
        break;
    case LinkedTarget::ChainToRegular:
        writeAll(end, oldContent);
        // The path leads to middle, and middle to end: a writer that follows one link only would
        // stop at a link.
        linkTo = elsewhere + QStringLiteral("/middle");
        QVERIFY(QFile::link(end, linkTo));
        break;
    case LinkedTarget::Fifo:
    case LinkedTarget::FifoInPlace:
        // Both FIFO cases make it at the end first; the one without a link is moved into place
        // below.
        QCOMPARE(mkfifo(QFile::encodeName(end).constData(), 0600), 0);
        break;
    case LinkedTarget::Folder:
        QVERIFY(QDir(elsewhere).mkdir(QStringLiteral("end")));
        break;
    case LinkedTarget::Dangling:
        break;
    case LinkedTarget::Loop:
        // The link names its own path, so following it never arrives anywhere.
        linkTo = path;
        break;
    }
    // After the rename nothing is left at the end, so its kind is '-' in this case.
    if (target == LinkedTarget::FifoInPlace)
        QVERIFY(QFile::rename(end, path));
    else
        QCOMPARE(
            ::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(path).constData()),
            0);
    // Taken after the setup and before the writes; the same kind is expected afterwards.
    const char endKind = kindOf(end);
    // QDir::System is needed to list FIFOs and broken links, which the other filters pass over.
    const QStringList before =
        QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    const QStringList beforeElsewhere = QDir(elsewhere).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);

    // An empty text at the end means that writeLines did not throw, which is what the rows that
    // write through expect.
    QString message;
    try {
        writeLines(path, {QStringLiteral("new")});
    } catch (const FileError& error) {
        message = QString::fromStdString(error.what());
    }
    QCOMPARE(message, expectedText);
    // The ini store refuses the same targets (and reports it by its result).
    QCOMPARE(storeSerialSettings(path, SerialSettings{}), expectedText.isEmpty());

    // Nothing has been replaced or added, in either folder.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             before);
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                       QDir::NoDotAndDotDot),
             beforeElsewhere);
    // The listings compare names only. A FIFO replaced by a regular file of the same name would
    // pass them, but not this check.
    QCOMPARE(kindOf(end), endKind);
    // There is no link in this case, so the checks of the link below do not apply.
    if (target == LinkedTarget::FifoInPlace) {
        QCOMPARE(kindOf(path), 'p');
        return;
    }
    QCOMPARE(kindOf(path), 'l');
    // The link must still name its first target, which in the chain is the middle link and not the
    // end. Replacing the link by a file, or pointing it elsewhere, fails here.
    QCOMPARE(QFile::symLinkTarget(path), QFileInfo(linkTo).absoluteFilePath());
    if (expectedText.isEmpty()) {
        // Written atomically at the end of the links: the lines, then the serial settings.
        const QByteArray written = readAll(end);
        // Both writes landed in the same file. The ini store kept "new" as a line it does not
        // understand, added a blank line, and put its section after it, beginning with the default
        // port COM1.
        QVERIFY2(written.startsWith("new\r\n\r\n[ComPort1]\r\nPort=COM1\r\n"), written);
    }
}

// Needs a file system that tells upper case from lower case, or a second file could not appear
// beside the first.
void TestSettings::portChoiceFileFoundIgnoringCase() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tylocwport.cfg"));
    writeAll(path, "one\r\none\r\nRTS\r\n");
    PortChoice choice;
    settings::readPortChoiceFile(dir.path(), choice);
    QCOMPARE(choice.Keying_Line, QStringLiteral("RTS"));

    settings::writePortChoiceFile(dir.path(), {"one", "one", "DTR"});
    // The write goes to the file that was found and keeps its spelling. A second file in the usual
    // spelling would leave two candidates for the next read.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("tylocwport.cfg")});
    QCOMPARE(readAll(path), QByteArray("one\r\none\r\nDTR\r\n"));
}

void TestSettings::writeCutShortKeepsOldFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    const QByteArray oldContent("[ComPort1]\r\nPort=COM1\r\n");
    writeAll(path, oldContent);

    // The new content is larger than the process may write, so the write breaks off midway.
    QString message;
    {
        // The limit ends with this block, before the checks below run. The content of 65536 bytes
        // is sixteen times the 4096 allowed, so the write cannot be completed.
        const FileSizeLimit limit(4096);
        // Without the limit the write would succeed and the test would say nothing about
        // broken-off writes.
        QVERIFY(limit.active());
        try {
            writeBytes(path, QByteArray(64 * 1024, 'x'));
        } catch (const FileError& error) {
            message = QString::fromStdString(error.what());
        }
    }

    QCOMPARE(message, QStringLiteral("I/O error %1").arg(EFBIG));
    // The old bytes can only survive if the new ones went to another file first and that file
    // never took the old one's name.
    QCOMPARE(readAll(path), oldContent);
    // The unfinished file has to be removed as well, even after the failed write.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("dadUzada.ini")});
}

void TestSettings::longLinesAreCut_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("lines"); // the first three

    const QByteArray big(3 * 1024 * 1024, 'x');
    // The same text twice: cut is what a reader returns, full is the bytes put into the file.
    const QString cut(kMaxLineLength, QLatin1Char('x'));
    const QByteArray full(kMaxLineLength, 'x');
    // The rest of the long line is dropped up to its line end. If it were read on as further
    // lines, DTR would no longer be the second line.
    QTest::newRow("3 MB first line") << big + "\r\nDTR\r\nRTS\r\n"
                                     << QStringList{cut, "DTR", "RTS"};
    QTest::newRow("3 MB middle line, LF only") << "one\n" + big + "\nRTS\n"
                                               << QStringList{"one", cut, "RTS"};
    QTest::newRow("3 MB last line without break")
        << "one\r\none\r\n" + big << QStringList{"one", "one", cut};
    // Exactly kMaxLineLength bytes are kept whole. The second line has one more, and loses just
    // its final y.
    QTest::newRow("line of the longest length kept whole") << full + "\r\n" + full + "y\r\nDTR\r\n"
                                                           << QStringList{cut, cut, "DTR"};
    // In the first line the CR is byte number kMaxLineLength, still within the limit, and must
    // count as part of the line end: the result is one x short of the limit. In the second the x's
    // fill the limit, so the extra CR before the line end falls beyond it and is dropped.
    QTest::newRow("CR of the line end right at the cut")
        << full.chopped(1) + "\r\n" + full + "\r\r\nDTR" << QStringList{cut.chopped(1), cut, "DTR"};
    // A CR with no LF after it is an ordinary byte here. It takes the first place, so one x fewer
    // fits.
    QTest::newRow("lone CRs in a long line are text")
        << "\r" + big + "\r\nDTR\r\nRTS" << QStringList{"\r" + cut.chopped(1), "DTR", "RTS"};
}

void TestSettings::longLinesAreCut() {
    // A line longer than any real one keeps its first bytes; the lines after it read as usual.
    QFETCH(QByteArray, content);
    QFETCH(QStringList, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TYLOcwport.cfg"));
    writeAll(path, content);

    QStringList read;
    // True although lines were shortened: a cut is not an error.
    QVERIFY(readLines(path, 3, read));
    QCOMPARE(read, lines);
    PortChoice choice;
    settings::readPortChoiceFile(dir.path(), choice);
    // The port choice reader must give the same three lines, cut at the same length.
    QCOMPARE(QStringList({choice.Port_Field_1, choice.Port_Field_2, choice.Keying_Line}), lines);
}

// ---- finding a file without regard to case ----

void TestSettings::findFileIgnoringCase_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("expected");

    QTest::newRow("other case found")
        << QStringList{"daduzada.ini"} << QStringList{} << "daduzada.ini";
    // The exact spelling wins although "DADUZADA.INI" sorts before it.
    QTest::newRow("exact match preferred")
        << QStringList{"DADUZADA.INI", "dadUzada.ini", "daduzada.ini"} << QStringList{}
        << "dadUzada.ini";
    // Capital letters sort before small ones, so the name with the capital D comes first. A fixed
    // order makes the result independent of how the folder happens to list its files.
    QTest::newRow("first by name without exact match")
        << QStringList{"daduzada.ini", "DaDuZaDa.Ini"} << QStringList{} << "DaDuZaDa.Ini";
    // A folder cannot be read as a settings file, so it does not count as a match.
    QTest::newRow("folder of that name skipped")
        << QStringList{"other.ini"} << QStringList{"daduzada.ini"} << "";
    // The whole name has to match; a backup with a further ending does not.
    QTest::newRow("no match") << QStringList{"dadUzada.ini.bak", "other.ini"} << QStringList{}
                              << "";
}

void TestSettings::findFileIgnoringCase() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, folders);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& file : files)
        writeAll(dir.filePath(file), "x");
    for (const QString& folder : folders)
        QVERIFY(QDir(dir.path()).mkdir(folder));

    const QString found =
        settings::findFileIgnoringCase(dir.path(), QStringLiteral("dadUzada.ini"));

    // A match comes back as a full path; no match gives an empty text, not a path to the folder.
    QCOMPARE(found, expected.isEmpty() ? QString() : dir.filePath(expected));
}

// ---- ini editor ----

void TestSettings::iniReadString_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected");

    // Blanks around the key and the value go; the one inside the value stays.
    QTest::newRow("blanks and tabs trimmed") << QByteArray("[S]\r\n\t k \t= \tv w \t\r\n") << "S"
                                             << "k" << true << "v w";
    QTest::newRow("names without regard to case")
        << QByteArray("  [comport1]  \r\nBAUDRATE=4800\r\n") << "ComPort1"
        << "BaudRate" << true << "4800";
    QTest::newRow("LF only") << QByteArray("[S]\nk=1\n") << "S"
                             << "k" << true << "1";
    QTest::newRow("no break after last line") << QByteArray("[S]\r\nk=1") << "S"
                                              << "k" << true << "1";
    // A later duplicate is shadowed by the first. A store therefore has to replace the first one,
    // since a line added below it would have no effect.
    QTest::newRow("first of two keys") << QByteArray("[S]\r\nk=1\r\nk=2\r\n") << "S"
                                       << "k" << true << "1";
    // An empty value counts as present, so the default is not used.
    QTest::newRow("empty value") << QByteArray("[S]\r\nk=\r\n") << "S"
                                 << "k" << true << "";
    // The line is split at its first equals sign; the rest belongs to the value.
    QTest::newRow("value with equals sign") << QByteArray("[S]\r\nk=a=b\r\n") << "S"
                                            << "k" << true << "a=b";
    QTest::newRow("latin-1 value") << QByteArray("[S]\r\nk=\xe9\r\n") << "S"
                                   << "k" << true << QString::fromLatin1("\xe9");
    QTest::newRow("key of another section") << QByteArray("[T]\r\nk=1\r\n[S]\r\nj=2\r\n") << "S"
                                            << "k" << false << "default";
    // A comment sign counts also after leading blanks.
    QTest::newRow("comments are no keys") << QByteArray("[S]\r\n;k=1\r\n  # k=2\r\n") << "S"
                                          << "k" << false << "default";
    // A key above the first header belongs to no section and cannot be found through one.
    QTest::newRow("key before any section") << QByteArray("k=1\r\n[S]\r\n") << "S"
                                            << "k" << false << "default";
    QTest::newRow("empty file") << QByteArray() << "S"
                                << "k" << false << "default";
}

void TestSettings::iniReadString() {
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    writeAll(path, content);
    IniFile ini;
    QVERIFY(ini.load(path));

    // hasKey is checked by itself, because a key present with an empty value and a missing key
    // differ in what readString returns.
    QTEST(ini.hasKey(section, key), "found");
    QTEST(ini.readString(section, key, QStringLiteral("default")), "expected");
}

void TestSettings::iniWriteString_data() {
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // Every row writes k=v into section S.
    QTest::newRow("missing file") << false << QByteArray() << QByteArray("[S]\r\nk=v\r\n");
    QTest::newRow("empty file") << true << QByteArray() << QByteArray("[S]\r\nk=v\r\n");
    // The last line already ends with a break; the second CR LF is the blank line.
    QTest::newRow("missing section appended after a blank line")
        << true << QByteArray("[A]\r\nx=1\r\n") << QByteArray("[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n");
    // The open last line is first given its line end. Otherwise the new text would run on from
    // x=1.
    QTest::newRow("missing section, last line without break")
        << true << QByteArray("[A]\r\nx=1") << QByteArray("[A]\r\nx=1\r\n\r\n[S]\r\nk=v\r\n");
    // The new key goes right after a=1 and not to the end of the section, so the note and the
    // blank line keep their place before the next header.
    QTest::newRow("missing key follows the last key")
        << true << QByteArray("[S]\r\na=1\r\n; note\r\n\r\n[T]\r\nb=2\r\n")
        << QByteArray("[S]\r\na=1\r\nk=v\r\n; note\r\n\r\n[T]\r\nb=2\r\n");
    // With no key to follow, the new one comes directly after the header. The commented k does not
    // count as the key to replace.
    QTest::newRow("missing key in a section without keys")
        << true << QByteArray("[S]\r\n;k=1\r\n\r\n[T]\r\n")
        << QByteArray("[S]\r\nk=v\r\n;k=1\r\n\r\n[T]\r\n");
    QTest::newRow("missing key, section ends the file without break")
        << true << QByteArray("[S]\r\na=1") << QByteArray("[S]\r\na=1\r\nk=v\r\n");
    // The whole line is rewritten as k=v in the spelling of the caller, and the old blanks go. The
    // header is not touched and keeps its small s.
    QTest::newRow("key replaced, other case and blanks")
        << true << QByteArray("[s]\r\n  K = old \r\nz=1\r\n")
        << QByteArray("[s]\r\nk=v\r\nz=1\r\n");
    // A replaced line keeps the line end it had.
    QTest::newRow("LF line ends kept")
        << true << QByteArray("[S]\nk=old\na=1\n\n[T]\n") << QByteArray("[S]\nk=v\na=1\n\n[T]\n");
    // A line that is new gets CR LF whatever the rest of the file uses, so an LF file can end up
    // mixed. Readers must accept both.
    QTest::newRow("LF file gets a CR LF line for a new key")
        << true << QByteArray("[S]\na=1\n") << QByteArray("[S]\na=1\nk=v\r\n");
    // Reading uses the first section of a name as well, so the value written is the one found
    // again.
    QTest::newRow("only the first section of that name")
        << true << QByteArray("[T]\r\nk=1\r\n[S]\r\nk=2\r\n[S]\r\nk=3\r\n")
        << QByteArray("[T]\r\nk=1\r\n[S]\r\nk=v\r\n[S]\r\nk=3\r\n");
}

void TestSettings::iniWriteString() {
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    if (fileExists)
        writeAll(path, before);
    IniFile ini;
    // True also in the row without a file: to the editor a missing file is an empty document.
    // loadSerialSettings differs and returns false there.
    QVERIFY(ini.load(path));

    QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));

    // The edit happens in memory. The file changes only with save below, which must then give the
    // same bytes.
    QCOMPARE(ini.bytes(), after);
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QString()),
             QStringLiteral("v"));
    ini.save(path);
    QCOMPARE(readAll(path), after);
}

void TestSettings::storeKeepsLinesApartWhateverTheLineEnds_data() {
    QTest::addColumn<QByteArray>("before");
    // A lone CR stands where the new lines are to be added. Taken for part of the value, it could
    // join the next line to it.
    QTest::newRow("lone CR ends the last key") << QByteArray("[ComPort1]\r\nPort=COM2\r");
    QTest::newRow("lone CR after the section header") << QByteArray("[ComPort1]\r");
    // With no LF anywhere, a reader that splits at LF alone would see the whole file as one line
    // and find no section.
    QTest::newRow("lone CR line ends throughout")
        << QByteArray("[Other]\rx=1\r[ComPort1]\rPort=COM2\rParity=Odd\r");
    QTest::newRow("mixed line ends") << QByteArray("[Other]\rx=1\r\n[ComPort1]\nPort=COM2\r");
}

void TestSettings::storeKeepsLinesApartWhateverTheLineEnds() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, before);
    SerialSettings stored;
    stored.port = QStringLiteral("COM4");
    // Set together with the port, so that one key is replaced or added and another follows it,
    // wherever the lone CR stands.
    stored.baudRate = BaudRate::Br4800;

    QVERIFY(storeSerialSettings(path, stored));

    const QByteArray after = readAll(path);
    // A second header would mean that the first was not recognised and the section was appended
    // again.
    QCOMPARE(after.count("[ComPort1]"), 1);
    // Whatever stands before the old Port line has to come through unchanged, lone CRs included.
    QVERIFY2(after.startsWith(before.left(before.indexOf("Port=COM2"))), after);
    SerialSettings loaded;
    // Loading again shows that no two lines ran together: a joined line would spoil the port or
    // the rate.
    QVERIFY(loadSerialSettings(path, loaded));
    QCOMPARE(loaded.port, QStringLiteral("COM4"));
    QCOMPARE(loaded.baudRate, BaudRate::Br4800);
    IniFile ini;
    QVERIFY(ini.load(path));
    // Only two of the rows have this section; its value must still read without the CR that ends
    // it.
    if (before.startsWith("[Other]"))
        QCOMPARE(ini.readString(QStringLiteral("Other"), QStringLiteral("x"), QString()),
                 QStringLiteral("1"));
}

void TestSettings::sectionHeaderSpellings_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("read"); // value of k in section S before the write
    QTest::addColumn<QByteArray>("after");

    // Every row reads k of section S, then writes k=v into it.
    const QByteArray bom("\xEF\xBB\xBF");
    QTest::newRow("comment after the header") << QByteArray("[S] ; serial\r\nk=old\r\n") << "old"
                                              << QByteArray("[S] ; serial\r\nk=v\r\n");
    QTest::newRow("hash comment right after the bracket")
        << QByteArray("[S]# serial\r\nk=old\r\n") << "old" << QByteArray("[S]# serial\r\nk=v\r\n");
    // Brackets inside the comment do not make a second header. Blanks inside the header's own
    // brackets are ignored, so [ s ] is section S.
    QTest::newRow("comment holding brackets") << QByteArray("  [ s ]\t; [T] \r\nk=old\r\n") << "old"
                                              << QByteArray("  [ s ]\t; [T] \r\nk=v\r\n");
    // The first closing bracket ends the name, and what follows it does not stop the line from
    // being a header.
    QTest::newRow("name ends at the first bracket")
        << QByteArray("[S]x]\r\nk=old\r\n") << "old" << QByteArray("[S]x]\r\nk=v\r\n");
    // The new key has to stop before [T], whose header also carries a comment.
    QTest::newRow("new key under a header with a comment")
        << QByteArray("[S] ; serial\r\na=1\r\n[T] ; other\r\nk=2\r\n") << "default"
        << QByteArray("[S] ; serial\r\na=1\r\nk=v\r\n[T] ; other\r\nk=2\r\n");
    // If the commented header were not recognised, k=2 would be read as a key of S and then
    // overwritten.
    QTest::newRow("header with a comment ends the section before it")
        << QByteArray("[S]\r\na=1\r\n[T] ; other\r\nk=2\r\n") << "default"
        << QByteArray("[S]\r\na=1\r\nk=v\r\n[T] ; other\r\nk=2\r\n");
    // The mark is skipped when the header is recognised but stays in the document, so it is still
    // there after the write.
    QTest::newRow("byte-order mark before the first header") << bom + "[S]\r\nk=old\r\n"
                                                             << "old" << bom + "[S]\r\nk=v\r\n";
    QTest::newRow("byte-order mark and comment") << bom + "[S] ; serial\nk=old\n"
                                                 << "old" << bom + "[S] ; serial\nk=v\n";
    QTest::newRow("byte-order mark, blanks before the header")
        << bom + " \t[S]\r\nk=old\r\n"
        << "old" << bom + " \t[S]\r\nk=v\r\n";
    // Apart from its mark the file is empty, so the section follows at once, without the blank
    // line that separates it from earlier text.
    QTest::newRow("byte-order mark only") << bom << "default" << bom + "[S]\r\nk=v\r\n";
    // The mark has a meaning only at the very start of the file. Here it makes the line something
    // other than a header, so k=old belongs to [T] and a new section S is added at the end.
    QTest::newRow("byte-order mark elsewhere is text")
        << "[T]\r\n" + bom + "[S]\r\nk=old\r\n"
        << "default"
        << "[T]\r\n" + bom + "[S]\r\nk=old\r\n\r\n[S]\r\nk=v\r\n";
}

void TestSettings::sectionHeaderSpellings() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    writeAll(path, before);
    IniFile ini;
    QVERIFY(ini.load(path));
    // Loading and giving back the bytes changes nothing, even for lines the editor does not
    // interpret.
    QCOMPARE(ini.bytes(), before);

    QTEST(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("default")),
          "read");
    QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));

    QCOMPARE(ini.bytes(), after);
    ini.save(path);
    QCOMPARE(readAll(path), after);
}

void TestSettings::iniRefusesLineBreaks_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("LF in the value") << "S"
                                     << "k"
                                     << "ttyUSB0\n[Rig]\nModel=X";
    QTest::newRow("CR in the value") << "S"
                                     << "k"
                                     << "ttyUSB0\r[Rig]";
    // A break at the very end is refused too and not trimmed away.
    QTest::newRow("CR LF ending the value") << "S"
                                            << "k"
                                            << "COM1\r\n";
    QTest::newRow("value of a line break only") << "S"
                                                << "k"
                                                << "\n";
    QTest::newRow("LF in the key") << "S"
                                   << "k\nx"
                                   << "v";
    // The name closes its own bracket and opens another after a CR, which this editor also treats
    // as the end of a line.
    QTest::newRow("CR in the section") << "S]\r[T"
                                       << "k"
                                       << "v";
}

void TestSettings::iniRefusesLineBreaks() {
    // A line break written into the file would start a line of its own: a section or key that
    // was never written. The editor refuses the write and leaves the document as it was.
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    // Both sections hold a key k, so a write that went through in part, or into the wrong section,
    // would change these bytes.
    const QByteArray before("[S]\r\nk=old\r\n\r\n[T]\r\nk=1\r\n");
    writeAll(path, before);
    IniFile ini;
    QVERIFY(ini.load(path));

    QVERIFY(!ini.writeString(section, key, value));

    QCOMPARE(ini.bytes(), before);
    // Blanks and tabs inside a value are no line breaks.
    QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("a \tb")));
    // After a refusal the document can still be edited: the next write replaces the old value as
    // usual.
    QCOMPARE(ini.bytes(), QByteArray("[S]\r\nk=a \tb\r\n\r\n[T]\r\nk=1\r\n"));
}

void TestSettings::iniLongLinesAreCut_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("kept"); // the document as loaded and saved again

    const QByteArray big(3 * 1024 * 1024, 'x');
    const QByteArray port("Port=COM7\r\n");
    // The limit covers the whole line and not the value alone. "Junk=" takes five bytes of it,
    // which leaves kMaxLineLength - 5 for the x's, and the line end is kept beyond the limit.
    QTest::newRow("3 MB key line")
        << "[ComPort1]\r\nJunk=" + big + "\r\n" + port
        << "[ComPort1]\r\nJunk=" + big.left(kMaxLineLength - 5) + "\r\n" + port;
    // The line end that closes a cut line is kept as it was, here a lone CR.
    QTest::newRow("3 MB comment ended by a lone CR")
        << "[ComPort1]\r\n;" + big + "\r" + port
        << "[ComPort1]\r\n;" + big.left(kMaxLineLength - 1) + "\r" + port;
    // "[ComPort1] ;" is twelve bytes long. The header is still recognised after the cut, since it
    // is at the front of the line.
    QTest::newRow("3 MB comment after the header")
        << "[ComPort1] ;" + big + "\n" + port
        << "[ComPort1] ;" + big.left(kMaxLineLength - 12) + "\n" + port;
    QTest::newRow("3 MB last line without break")
        << "[ComPort1]\r\n" + port + ";" + big
        << "[ComPort1]\r\n" + port + ";" + big.left(kMaxLineLength - 1);
    // The three bytes of the mark are not counted: after them come the semicolon and
    // kMaxLineLength - 1 x's.
    QTest::newRow("byte-order mark before a 3 MB line")
        << "\xEF\xBB\xBF;" + big + "\r\n[ComPort1]\r\n" + port
        << "\xEF\xBB\xBF;" + big.left(kMaxLineLength - 1) + "\r\n[ComPort1]\r\n" + port;
}

void TestSettings::iniLongLinesAreCut() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, kept);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, content);
    IniFile ini;

    QVERIFY(ini.load(path));

    // The port after or before the long line is still found, so the cut did not swallow or shift
    // its neighbours.
    QCOMPARE(ini.readString(QStringLiteral("ComPort1"), QStringLiteral("Port"), QString()),
             QStringLiteral("COM7"));
    // The sizes are compared first, which gives a readable message. QVERIFY then keeps megabytes
    // of text out of a failure report.
    QCOMPARE(ini.bytes().size(), kept.size());
    QVERIFY(ini.bytes() == kept);
    ini.save(path);
    // The cut is permanent once saved: the dropped bytes do not come back.
    QVERIFY(readAll(path) == kept);
}

// ---- serial settings ----

void TestSettings::texts() {
    QStringList baudRates;
    // Counts through the enum's numbers, so it depends on the values running from 0 to Br256000
    // without gaps. That gives sixteen texts, beginning with Custom.
    for (int i = 0; i <= int(BaudRate::Br256000); ++i)
        baudRates << baudRateText(BaudRate(i));
    QCOMPARE(baudRates,
             QStringList({"Custom", "110", "300", "600", "1200", "2400", "4800", "9600", "14400",
                          "19200", "38400", "56000", "57600", "115200", "128000", "256000"}));
    // Three stop bit texts, four for the data bits and five for the parity, twelve in one list.
    QStringList others;
    for (int i = 0; i <= int(StopBits::Two); ++i)
        others << stopBitsText(StopBits(i));
    for (int i = 0; i <= int(DataBits::Eight); ++i)
        others << dataBitsText(DataBits(i));
    for (int i = 0; i <= int(Parity::Space); ++i)
        others << parityText(Parity(i));
    QCOMPARE(others, QStringList({"1", "1.5", "2", "5", "6", "7", "8", "None", "Odd", "Even",
                                  "Mark", "Space"}));

    SerialSettings s;
    // Set during the whole loop below to show that a listed rate ignores it.
    s.customBaudRate = 31250;
    const int rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    QList<int> got;
    // Starts at 1 because 0 is Custom, whose rate comes from customBaudRate and is checked at the
    // end.
    for (int i = 1; i <= int(BaudRate::Br256000); ++i) {
        s.baudRate = BaudRate(i);
        got << s.bitsPerSecond();
    }
    QCOMPARE(got, QList<int>(std::begin(rates), std::end(rates)));
    s.baudRate = BaudRate::Custom;
    QCOMPARE(s.bitsPerSecond(), 31250);
}

void TestSettings::flowControlText_data() {
    QTest::addColumn<SerialSettings>("settings");
    QTest::addColumn<QString>("expected");

    // Settings as constructed, with nothing set; the rows change a copy of them.
    const SerialSettings design;
    QTest::newRow("design values") << design << "None";
    QTest::newRow("hardware") << hardwareFlow(design) << "Hardware";
    QTest::newRow("software") << softwareFlow(design) << "Software";
    // outDSRFlow has no say in the text, so it is lost when settings are described by the text
    // alone.
    QTest::newRow("DSR does not count")
        << changed(hardwareFlow(design), [](auto& s) { s.outDSRFlow = true; }) << "Hardware";
    // Software needs both directions; one by itself fits none of the named kinds.
    QTest::newRow("XON/XOFF one way only")
        << changed(design, [](auto& s) { s.xonXoffIn = true; }) << "Custom";
    QTest::newRow("RTS enabled") << changed(design, [](auto& s) {
        s.controlRTS = RtsControl::Enable;
    }) << "Custom";
    QTest::newRow("RTS toggle") << changed(design, [](auto& s) {
        s.controlRTS = RtsControl::Toggle;
    }) << "Custom";
    // Hardware needs the handshake on RTS and the check of CTS together.
    QTest::newRow("CTS flow without RTS handshake")
        << changed(design, [](auto& s) { s.outCTSFlow = true; }) << "Custom";
    // Each half alone would have a name, but both together are Custom.
    QTest::newRow("hardware with XON/XOFF")
        << changed(hardwareFlow(design), [](auto& s) { s.xonXoffIn = s.xonXoffOut = true; })
        << "Custom";
}

void TestSettings::flowControlText() {
    QFETCH(SerialSettings, settings);
    QTEST(settings::flowControlText(settings), "expected");
}

void TestSettings::serialSettingsPath_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    // The path returned has the spelling found in the folder, so that a store does not start a
    // second file.
    QTest::newRow("file in other case") << QStringList{"DADUZADA.INI"} << "DADUZADA.INI";
    // With no file the usual name comes back, although nothing is there yet, which lets a first
    // store create it.
    QTest::newRow("no file") << QStringList{"TYLOcwport.cfg"} << "dadUzada.ini";
}

void TestSettings::serialSettingsPath() {
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString& file : files)
        writeAll(dir.filePath(file), "x");

    QCOMPARE(settings::serialSettingsPath(dir.path()), dir.filePath(expected));
}

void TestSettings::storeIntoNewFile_data() {
    QTest::addColumn<SerialSettings>("settings");
    QTest::addColumn<QByteArray>("expected");

    // All six keys are written even at their defaults. CustomBaudRate is missing because the rate
    // is not Custom.
    QTest::newRow("design values") << SerialSettings{}
                                   << comPort1("Port=COM1\r\nBaudRate=9600\r\nStopBits=1\r\n"
                                               "DataBits=8\r\nParity=None\r\nFlowControl=None\r\n");
    // The seventh key appears directly after the rate it belongs to. Flow settings without a name
    // are stored only as the word Custom; that RTS was set to toggle is not in the file.
    QTest::newRow("custom rate and custom flow")
        << changed(SerialSettings{},
                   [](auto& s) {
                       s.port = QStringLiteral("/dev/ttyUSB0");
                       s.baudRate = BaudRate::Custom;
                       s.customBaudRate = 31250;
                       s.stopBits = StopBits::OnePointFive;
                       s.dataBits = DataBits::Seven;
                       s.parity = Parity::Mark;
                       s.controlRTS = RtsControl::Toggle;
                   })
        << comPort1("Port=/dev/ttyUSB0\r\nBaudRate=Custom\r\nCustomBaudRate=31250\r\n"
                    "StopBits=1.5\r\nDataBits=7\r\nParity=Mark\r\nFlowControl=Custom\r\n");
}

void TestSettings::storeIntoNewFile() {
    QFETCH(SerialSettings, settings);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));

    QVERIFY(storeSerialSettings(path, settings));

    QTEST(readAll(path), "expected");
}

void TestSettings::storeIntoExistingFile_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    // The rate under [Other] must stay, and the keys under [comport1] are replaced where they
    // stand, now in the spelling of the store. The listed rate leaves CustomBaudRate alone. The
    // four missing keys follow the section's last key, before its closing comment, and x=1 at the
    // end gets no line break.
    QTest::newRow("other sections, comments and lower-case keys kept")
        << QByteArray("; vuzAZ\r\n"
                      "[Other]\r\n"
                      "BaudRate=1200\r\n"
                      "\r\n"
                      " [comport1] \r\n"
                      "  baudrate = 4800  \r\n"
                      "# port of the keyer\r\n"
                      "Extra=keep me\r\n"
                      "port=COM7\r\n"
                      "CustomBaudRate=31250\r\n"
                      "; end of ComPort1\r\n"
                      "\r\n"
                      "[Last]\r\n"
                      "x=1")
        << QByteArray("; vuzAZ\r\n"
                      "[Other]\r\n"
                      "BaudRate=1200\r\n"
                      "\r\n"
                      " [comport1] \r\n"
                      "BaudRate=19200\r\n"
                      "# port of the keyer\r\n"
                      "Extra=keep me\r\n"
                      "Port=COM3\r\n"
                      "CustomBaudRate=31250\r\n"
                      "StopBits=2\r\n"
                      "DataBits=8\r\n"
                      "Parity=Even\r\n"
                      "FlowControl=Hardware\r\n"
                      "; end of ComPort1\r\n"
                      "\r\n"
                      "[Last]\r\n"
                      "x=1");
    // The two replaced lines keep LF and the four added ones bring CR LF. The single LF after them
    // is the old blank line.
    QTest::newRow("LF-only file")
        << QByteArray("[ComPort1]\nPort=COM2\nBaudRate=300\n\n[Other]\nx=1\n")
        << QByteArray("[ComPort1]\nPort=COM3\nBaudRate=19200\nStopBits=2\r\nDataBits=8\r\n"
                      "Parity=Even\r\nFlowControl=Hardware\r\n\n[Other]\nx=1\n");
    // Not recognising this header would add a second [ComPort1] at the end, which the next load
    // would never look at.
    QTest::newRow("header with a comment, byte-order mark")
        << QByteArray("\xEF\xBB\xBF[ComPort1] ; serial\r\nPort=COM2\r\n")
        << QByteArray("\xEF\xBB\xBF[ComPort1] ; serial\r\nPort=COM3\r\nBaudRate=19200\r\n"
                      "StopBits=2\r\nDataBits=8\r\nParity=Even\r\nFlowControl=Hardware\r\n");
    QTest::newRow("missing section appended")
        << QByteArray("[Other]\r\nx=1\r\n")
        << QByteArray("[Other]\r\nx=1\r\n\r\n[ComPort1]\r\nPort=COM3\r\nBaudRate=19200\r\n"
                      "StopBits=2\r\nDataBits=8\r\nParity=Even\r\nFlowControl=Hardware\r\n");
}

void TestSettings::storeIntoExistingFile() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, before);
    // The data bits are left at their default of 8, which is written like the others.
    SerialSettings s = hardwareFlow(SerialSettings{});
    s.port = QStringLiteral("COM3");
    s.baudRate = BaudRate::Br19200;
    s.stopBits = StopBits::Two;
    s.parity = Parity::Even;

    QVERIFY(storeSerialSettings(path, s));

    QTEST(readAll(path), "after");
}

void TestSettings::load_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<SerialSettings>("start");
    QTest::addColumn<SerialSettings>("expected");
    QTest::addColumn<int>("bitsPerSecond");

    const SerialSettings design;
    QTest::newRow("BaudRate=4800")
        << comPort1("BaudRate=4800\r\n") << design
        << changed(design, [](auto& s) { s.baudRate = BaudRate::Br4800; }) << 4800;
    // Starts at 19200, so the result of 9600 shows that an unreadable rate is replaced by the
    // fallback and not ignored.
    QTest::newRow("unlisted rate 4801 gives 9600")
        << comPort1("BaudRate=4801\r\n")
        << changed(design, [](auto& s) { s.baudRate = BaudRate::Br19200; }) << design << 9600;
    // A custom rate of 300 that is neither the default nor in any file below, so it shows whether
    // the loader touched the field.
    const SerialSettings custom300 = changed(design, [](auto& s) { s.customBaudRate = 300; });
    // The file asks for a custom rate without giving one. The 300 from before is not reused: the
    // field goes to 9600, so the rate never depends on what was set before loading.
    QTest::newRow("Custom without CustomBaudRate gives 9600")
        << comPort1("BaudRate=Custom\r\n") << custom300
        << changed(design, [](auto& s) { s.baudRate = BaudRate::Custom; }) << 9600;
    QTest::newRow("Custom with CustomBaudRate=31250")
        << comPort1("BaudRate=Custom\r\nCustomBaudRate=31250\r\n") << custom300
        << changed(design,
                   [](auto& s) {
                       s.baudRate = BaudRate::Custom;
                       s.customBaudRate = 31250;
                   })
        << 31250;
    // A rate that is not a number is treated like a missing one.
    QTest::newRow("non-numeric CustomBaudRate gives 9600")
        << comPort1("BaudRate=Custom\r\nCustomBaudRate=fast\r\n") << custom300
        << changed(design, [](auto& s) { s.baudRate = BaudRate::Custom; }) << 9600;
    // CustomBaudRate is read only together with Custom, so the 300 survives and the 31250 is
    // passed over.
    QTest::newRow("CustomBaudRate ignored for a listed rate")
        << comPort1("BaudRate=1200\r\nCustomBaudRate=31250\r\n") << custom300
        << changed(custom300, [](auto& s) { s.baudRate = BaudRate::Br1200; }) << 1200;
    // Values match without regard to case too, not only names.
    QTest::newRow("lower-case keys, section and values")
        << QByteArray("[comport1]\r\nparity=even\r\nbaudrate=custom\r\ncustombaudrate=45\r\n"
                      "flowcontrol=SOFTWARE\r\n")
        << design
        << changed(softwareFlow(design),
                   [](auto& s) {
                       s.parity = Parity::Even;
                       s.baudRate = BaudRate::Custom;
                       s.customBaudRate = 45;
                   })
        << 45;
    QTest::newRow("Port taken as written")
        << comPort1("Port=/dev/ttyUSB0\r\n") << design
        << changed(design, [](auto& s) { s.port = QStringLiteral("/dev/ttyUSB0"); }) << 9600;
    QTest::newRow("StopBits=1.5 and DataBits=5")
        << comPort1("StopBits=1.5\r\nDataBits=5\r\n") << design
        << changed(design,
                   [](auto& s) {
                       s.stopBits = StopBits::OnePointFive;
                       s.dataBits = DataBits::Five;
                   })
        << 9600;
    // Starts from the opposite kind of flow control, so each of the four fields has to change.
    // Setting the new ones without clearing the old would give a mixture.
    QTest::newRow("FlowControl=Hardware") << comPort1("FlowControl=Hardware\r\n")
                                          << softwareFlow(design) << hardwareFlow(design) << 9600;
    QTest::newRow("FlowControl=Software") << comPort1("FlowControl=Software\r\n")
                                          << hardwareFlow(design) << softwareFlow(design) << 9600;
    // None is not the same as saying nothing: it clears the handshake, the CTS flow and the single
    // XON/XOFF direction.
    QTest::newRow("FlowControl=None")
        << comPort1("FlowControl=None\r\n")
        << changed(hardwareFlow(design), [](auto& s) { s.xonXoffIn = true; }) << design << 9600;
    // A mixture that no flow text but Custom describes, with outDSRFlow set as well.
    const SerialSettings oddFlow = changed(design, [](auto& s) {
        s.controlRTS = RtsControl::Toggle;
        s.outCTSFlow = true;
        s.xonXoffIn = true;
        s.outDSRFlow = true;
    });
    // The word carries no details, so the loader can only leave the flow fields as the caller had
    // them.
    QTest::newRow("FlowControl=Custom leaves flow settings")
        << comPort1("FlowControl=Custom\r\n") << oddFlow << oddFlow << 9600;
    // Two kinds of fallback in one row. Stop bits, data bits and parity return to 1, 8 and None,
    // while the unknown flow text leaves the flow fields alone, as Custom does.
    QTest::newRow("unknown texts give fallbacks")
        << comPort1("StopBits=3\r\nDataBits=9\r\nParity=Bogus\r\nFlowControl=Fast\r\n")
        << changed(oddFlow,
                   [](auto& s) {
                       s.stopBits = StopBits::Two;
                       s.dataBits = DataBits::Seven;
                       s.parity = Parity::Odd;
                   })
        << oddFlow << 9600;
    // The key is there with nothing in it, which counts as unreadable and gives the default. Only
    // a key that is absent leaves the setting as it was.
    QTest::newRow("empty value gives the fallback")
        << comPort1("Parity=\r\n") << changed(design, [](auto& s) { s.parity = Parity::Odd; })
        << design << 9600;
    // Port, rate, stop bits, data bits, parity and flow control all differ from their defaults, so
    // a reset of any of them would show.
    const SerialSettings nonDefault = changed(softwareFlow(design), [](auto& s) {
        s.port = QStringLiteral("COM9");
        s.baudRate = BaudRate::Br300;
        s.stopBits = StopBits::Two;
        s.dataBits = DataBits::Six;
        s.parity = Parity::Space;
    });
    // The section exists but holds only a comment. The keys of [Other] have the right names and
    // must still not be taken.
    QTest::newRow("missing keys leave settings")
        << QByteArray("[Other]\r\nBaudRate=1200\r\nParity=Odd\r\n\r\n[ComPort1]\r\n; none\r\n")
        << nonDefault << nonDefault << 300;
}

void TestSettings::load() {
    QFETCH(QByteArray, content);
    QFETCH(SerialSettings, start);
    QFETCH(SerialSettings, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    writeAll(path, content);
    // The loader changes settings that already exist, so the starting values are part of each
    // case.
    SerialSettings s = start;

    QVERIFY(loadSerialSettings(path, s));

    QCOMPARE(s, expected);
    // The rate in use is compared separately, since it comes from two fields: the listed rate, or
    // customBaudRate where the rate is Custom.
    QTEST(s.bitsPerSecond(), "bitsPerSecond");
}

void TestSettings::loadMissingFile() {
    QTemporaryDir dir;
    SerialSettings s = softwareFlow(SerialSettings{});
    // Changed from the default along with the flow control, so that a failed load which resets the
    // settings is seen.
    s.baudRate = BaudRate::Br300;
    const SerialSettings before = s;

    // False tells the caller that nothing was read; the settings stay usable as they are.
    QVERIFY(!loadSerialSettings(dir.filePath(QStringLiteral("dadUzada.ini")), s));

    QCOMPARE(s, before);
}

void TestSettings::unreadableFileIsNeitherLoadedNorOverwritten_data() {
    QTest::addColumn<bool>("isFolder");

    QTest::newRow("write-only file") << false;
    QTest::newRow("path is a folder") << true;
}

void TestSettings::unreadableFileIsNeitherLoadedNorOverwritten() {
    QFETCH(bool, isFolder);
    QTemporaryDir dir;
    QVERIFY(openForOthers(dir.path()));
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    // OwnKey is not among the keys a store writes, so it would be gone if the store began from an
    // empty document.
    const QByteArray content = comPort1("BaudRate=300\r\nOwnKey=1\r\n");
    // A folder cannot be read as a file by any user, so this case needs no probe and ends here.
    if (isFolder) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dadUzada.ini")));
        SerialSettings s;
        s.parity = Parity::Odd;
        const SerialSettings before = s;
        QVERIFY(!loadSerialSettings(path, s));
        QCOMPARE(s, before);
        // A failed read must stop the store as well. Going on with an empty document would mean
        // replacing what could not be read.
        QVERIFY(!storeSerialSettings(path, SerialSettings{}));
        QVERIFY(QFileInfo(path).isDir());
        return;
    }
    // A file everybody may write but nobody may read, loaded and stored by an unprivileged user:
    // what was not read is not thrown away by a store.
    writeAll(path, content);
    QVERIFY(QFile::setPermissions(path, QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
    const ChildResult r = runUnprivileged(SETTINGS_PROBE, {QStringLiteral("serial"), path});
    QVERIFY(r.started);
    // The store fails although the file itself may be written: it has to load the old content
    // first.
    QCOMPARE(r.out, QByteArray("load 0 store 0"));
    // The owner had no right to read either, so it is given back before the bytes are compared.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(readAll(path), content);
}

void TestSettings::storeThenLoadGivesEqualSettings_data() {
    QTest::addColumn<SerialSettings>("settings");

    // Both rows use flow control that has a name. A custom mixture would not come back, as the
    // file holds no details of it.
    QTest::newRow("custom rate, hardware flow")
        << changed(hardwareFlow(SerialSettings{}), [](auto& s) {
               s.port = QStringLiteral("/dev/ttyS1");
               s.baudRate = BaudRate::Custom;
               s.customBaudRate = 45;
               s.stopBits = StopBits::OnePointFive;
               s.dataBits = DataBits::Five;
               s.parity = Parity::Mark;
           });
    // customBaudRate stays at its default here: with a listed rate it is not written and could not
    // be read back.
    QTest::newRow("fastest rate, software flow")
        << changed(softwareFlow(SerialSettings{}), [](auto& s) {
               s.port = QStringLiteral("COM12");
               s.baudRate = BaudRate::Br256000;
               s.stopBits = StopBits::Two;
               s.dataBits = DataBits::Six;
               s.parity = Parity::Space;
           });
}

void TestSettings::storeThenLoadGivesEqualSettings() {
    QFETCH(SerialSettings, settings);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));

    // Storing over earlier values replaces them instead of adding keys that would be shadowed.
    QVERIFY(storeSerialSettings(path, SerialSettings{}));
    QVERIFY(storeSerialSettings(path, settings));
    // Begins with the defaults, so anything the file fails to carry shows as a difference from the
    // settings stored.
    SerialSettings loaded;

    QVERIFY(loadSerialSettings(path, loaded));

    QCOMPARE(loaded, settings);
}

void TestSettings::storeRefusesPortWithLineBreak_data() {
    QTest::addColumn<QString>("port");
    QTest::newRow("pasted lines") << "ttyUSB0\n[Rig]\nModel=X";
    // Such an ending is easy to paste without noticing; it is refused and not cut off.
    QTest::newRow("CR LF after the name") << "COM3\r\n";
    QTest::newRow("CR before the name") << "\rCOM3";
}

void TestSettings::storeRefusesPortWithLineBreak() {
    // The store fails as a whole, like a store that cannot write: the file keeps its settings
    // and gains no section or key from the port name.
    QFETCH(QString, port);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dadUzada.ini"));
    // The file already has a [Rig] section, so a header that came in through the port name would
    // give it a second one.
    const QByteArray before = comPort1("Port=COM2\r\nBaudRate=300\r\n") + "[Rig]\r\nModel=A\r\n";
    writeAll(path, before);
    SerialSettings s;
    s.port = port;
    // A valid change beside the refused one. If the store wrote key by key into the file, the rate
    // would become 4800 while the port stayed COM2.
    s.baudRate = BaudRate::Br4800;

    QVERIFY(!storeSerialSettings(path, s));

    QCOMPARE(readAll(path), before);
    // With no file to begin with, the refusal must not leave an empty or half-filled one behind.
    QVERIFY(!storeSerialSettings(dir.filePath(QStringLiteral("new.ini")), s));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("new.ini"))));
}

// Needs no display, since the application object is a QCoreApplication.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
