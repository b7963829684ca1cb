/*
 * Drives SAVE and LOAD of the keyer's settings file through real windows and compares the bytes on
 * disk with what the fields, captions and speed model show. Most tests let an OperatorFixture
 * supply the folder, the recorded dialogs and the port, then create the main window and after it a
 * TkeyerControl on it. That second creation already runs a LOAD, so a test writes its file before
 * it when that LOAD matters, and clears the recorded dialogs after it when only later ones count.
 * One test starts this same program again as a child process that saves into a folder it cannot
 * write, which is why main() has two ways to run.
 */
#include "file_bytes.h"
#include "file_error_texts.h"
#include "memories/ozocwinputforms.h"
#include "operator_fixture.h"
#include "platform/widgets/accessibility.h"
#include "recording_seams.h"
#include "unprivileged.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

using Kind = platform::RecordingDialogPresenter::Kind;

namespace {

// The bytes SAVE must leave: every line ends in CR LF, the last one too. Comparing bytes and not
// lines also catches a wrong line end or an extra line.
QByteArray crlfLines(const QStringList& lines) {
    QByteArray out;
    for (const QString& l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

// The first six lines of the file. All are shorter than the 24 characters that Edit1 keeps of a
// loaded line, so they come back whole.
const QStringList kMessages = {"CQ CQ DE QZ5XUV", "RIG IS TS2000", "NAME IS ORLAN",
                               "QTH DALLAS",      "TU 73",         "5NN TU"};
// Lines seven to twelve. The last two are long enough for their captions to be cut.
const QStringList kNames = {"CQ", "Rig", "Name", "QTH", "Thanks", "Report5NN"};
// What the buttons show for these names: the name, a space and the F key, cut to 8 characters.
// "Thanks F5" has 9 and loses its digit; "Report5NN F6" keeps only "Report5N".
const QStringList kCaptions = {"CQ F1", "Rig F2", "Name F3", "QTH F4", "Thanks F", "Report5N"};

// A full file of 15 lines: six messages, six names, the call sign, the speed and the factor. Tests
// that replace a line count from 0, so lines[0] is the first message and lines[12] the call sign.
QStringList fileLines(const QString& speed, const QString& factor) {
    return kMessages + kNames + QStringList{"QZ5XUV", speed, factor};
}

QStringList texts(const std::array<platform::Edit*, 6>& fields) {
    QStringList out;
    for (const platform::Edit* e : fields)
        out << e->text();
    return out;
}

// The six memory buttons in the order of kCaptions, then Button24, whose caption comes from the
// call sign. Comparisons therefore add the call sign as a seventh entry.
QStringList captions(TcwFm& w) {
    QStringList out;
    for (const platform::Button* b :
         {parts(w).Button11(), parts(w).Button13(), parts(w).Button14(), parts(w).Button21(),
          parts(w).Button22(), parts(w).Button23(), parts(w).Button24()})
        out << b->text();
    return out;
}

// Counts the runs of the speed box's change handling, which stays in place.
struct ChangeCounter {
    int runs = 0;
    // Puts a counting handler in front of the one the box has, which must be set, as it is called
    // without a test. The new handler holds a pointer to this object: the counter must stay where
    // it is, and the box must not change any more once the counter is gone.
    explicit ChangeCounter(platform::SpinEdit* box) {
        // The old handler is copied before it is replaced. Calling box->onChange from inside the
        // new handler would call the new handler again without end.
        platform::Handler inner = box->onChange;
        box->onChange = [this, inner] {
            ++runs;
            inner();
        };
    }
};

// What the window says to the screen reader while it lives.
struct SaidWatch {
    QStringList said;
    SaidWatch() {
        platform::watchSaid([this](const QString& text) { said << text; });
    }
    // The callback writes into this object, so an empty one takes its place before the list goes
    // away.
    ~SaidWatch() { platform::watchSaid({}); }
};

using file_error_texts::kExitRefused;
using file_error_texts::nothingSaved;

// The first argument that turns this program into the child process; main() and the test that
// starts the child share it.
const char kSaveHelper[] = "--save-in";

// Child process mode: the windows on `folder`, a changed memory A, a SAVE clicked; prints the
// error boxes shown.
int saveAsHelper(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::RecordingDialogPresenter dialogs;
    TcwFm w(recordingSeams(QString::fromLocal8Bit(argv[2]), dialogs));
    TkeyerControl k(w);
    // Creating the TkeyerControl has already run a LOAD; only boxes shown by the SAVE below are to
    // be printed.
    dialogs.shown.clear();
    k.Edit1->setText(QStringLiteral("CHANGED"));
    k.Button7->click();
    // The temporary stream writes out its text when it is destroyed at the end of the statement.
    QTextStream(stdout) << dialogs.texts(Kind::Error).join(QLatin1Char('\n'));
    // Also 0 when the save was refused: the parent reads the outcome from the printed text and
    // uses the exit code only to see that the child ran to its end.
    return 0;
}

} // namespace

// Every test builds its own folder and windows, so no file or setting passes from one to another.
class TstLoadSave : public QObject {
    Q_OBJECT
private slots:
    void saveThenLoad_data();
    void saveThenLoad();
    void speedAndFactorLines_data();
    void speedAndFactorLines();
    void longFirstLine();
    void callSignCaption_data();
    void callSignCaption();
    void thirteenLineFile();
    void rowsGAndHNeverStored();
    void exitSavesFirst_data();
    void exitSavesFirst();
    void saveIsTold_data();
    void saveIsTold();
    void missingFileIsTold();
    void unwritableSaveKeepsOldFile();
};

// Follows speed and factor through a round trip: the text typed in the box, the text SAVE writes
// and the text LOAD shows afterwards.
void TstLoadSave::saveThenLoad_data() {
    QTest::addColumn<QString>("speedShown");
    QTest::addColumn<QString>("factorShown");
    QTest::addColumn<QString>("speedWritten");
    QTest::addColumn<QString>("factorWritten");
    QTest::addColumn<QString>("speedBack");
    QTest::addColumn<QString>("factorBack");
    QTest::newRow("in range") << "25"
                              << "400"
                              << "25"
                              << "400"
                              << "25"
                              << "400";
    // SAVE writes the typed number as it stands; the limits, 70 and 1100, are applied when LOAD
    // reads it back. The next row shows the same at the lower ends, 5 and 20.
    QTest::newRow("typed above range") << "99"
                                       << "2000"
                                       << "99"
                                       << "2000"
                                       << "70"
                                       << "1100";
    QTest::newRow("typed below range") << "3"
                                       << "5"
                                       << "3"
                                       << "5"
                                       << "5"
                                       << "20";
    // Text that is no number is not written: SAVE puts the lowest values, 5 and 20, in the file,
    // so the LOAD that follows finds numbers and shows no box.
    QTest::newRow("not a number") << "+-"
                                  << ""
                                  << "5"
                                  << "20"
                                  << "5"
                                  << "20";
}

// Fills every stored field, saves, checks the file, spoils the fields and loads again.
void TstLoadSave::saveThenLoad() {
    QFETCH(QString, speedShown);
    QFETCH(QString, factorShown);
    QFETCH(QString, speedWritten);
    QFETCH(QString, factorWritten);
    QFETCH(QString, speedBack);
    QFETCH(QString, factorBack);
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    for (int i = 0; i < 6; ++i) {
        k.messageFields()[i]->setText(kMessages[i]);
        k.nameFields()[i]->setText(kNames[i]);
    }
    k.Edit13->setText(QStringLiteral("QZ5XUV"));
    parts(w).SpinEdit1()->setText(speedShown);
    parts(w).SpinEdit2()->setText(factorShown);
    // The folder had no settings file when the control was created, so its LOAD has already shown
    // a box.
    f.dialogs.shown.clear();

    k.Button7->click();
    QCOMPARE(readAll(f.path("TYLOcw.cfg")), crlfLines(fileLines(speedWritten, factorWritten)));

    // Every field gets a value that is not in the file, and the speed and factor get 30 and 600,
    // which no row expects. A LOAD that skipped a field would leave these standing.
    for (platform::Edit* e : k.messageFields())
        e->setText(QStringLiteral("X"));
    for (platform::Edit* e : k.nameFields())
        e->setText(QStringLiteral("X"));
    k.Edit13->setText(QStringLiteral("X"));
    parts(w).SpinEdit1()->setText(QStringLiteral("30"));
    parts(w).SpinEdit2()->setText(QStringLiteral("600"));
    k.Button6->click();
    QVERIFY(f.dialogs.shown.isEmpty());
    QCOMPARE(texts(k.messageFields()), kMessages);
    QCOMPARE(texts(k.nameFields()), kNames);
    QCOMPARE(k.Edit13->text(), QStringLiteral("QZ5XUV"));
    QCOMPARE(parts(w).SpinEdit1()->text(), speedBack);
    QCOMPARE(parts(w).SpinEdit2()->text(), factorBack);
    QCOMPARE(captions(*w), kCaptions + QStringList{"QZ5XUV"});
    // LOAD also fills the main window: the first three messages go to its edit boxes.
    QCOMPARE(
        (QStringList{parts(w).Edit2()->text(), parts(w).Edit3()->text(), parts(w).Edit4()->text()}),
        kMessages.mid(0, 3));
    // The fourth message has no box compared here and is read through a stored function: the first
    // pair of brackets fetches it, the second calls it.
    QCOMPARE(parts(w).memoryDText()(), kMessages[3]);
}

// unitCount is an integer division, so 400 / 70 gives 5. It uses 400 even where the file says 500,
// since the factor line is applied after the speed.
void TstLoadSave::speedAndFactorLines_data() {
    QTest::addColumn<QString>("speedLine");
    QTest::addColumn<QString>("factorLine");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<int>("speedChanges");
    QTest::addColumn<int>("unitCount");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("error"); // empty: LOAD runs to its end
    // The box shows 20 and the factor 400 before LOAD; the speed model takes the new speed
    // with the old factor.
    QTest::newRow("99 held at 70") << "99"
                                   << "500"
                                   << "70" << 1 << 400 / 70 << "500"
                                   << "";
    QTest::newRow("3 held at 5") << "3"
                                 << "500"
                                 << "5" << 1 << 400 / 5 << "500"
                                 << "";
    QTest::newRow("25 while 20 shown") << "25"
                                       << "500"
                                       << "25" << 1 << 400 / 25 << "500"
                                       << "";
    // A speed equal to the one shown causes no change, so the handler runs 0 times and the unit
    // count stays at 20, although the factor goes to 500.
    QTest::newRow("20 while 20 shown") << "20"
                                       << "500"
                                       << "20" << 0 << 400 / 20 << "500"
                                       << "";
    // Only "00000025" is read; the 'x' in ninth place would otherwise make the line invalid.
    QTest::newRow("first 8 characters") << "00000025x"
                                        << "500"
                                        << "25" << 1 << 400 / 25 << "500"
                                        << "";
    QTest::newRow("factor held at 1100") << "20"
                                         << "5000"
                                         << "20" << 0 << 20 << "1100"
                                         << "";
    // The speed line is refused first, so neither value changes and the factor line is not
    // applied, although 500 is valid.
    QTest::newRow("speed of letters") << "FAST"
                                      << "500"
                                      << "20" << 0 << 20 << "400"
                                      << "''FAST'' is not a valid integer value.";
    // The speed was already taken when the factor line failed, so 25 stays while the factor
    // remains 400.
    QTest::newRow("factor of letters") << "25"
                                       << "SLOW"
                                       << "25" << 1 << 400 / 25 << "400"
                                       << "''SLOW'' is not a valid integer value.";
}

void TstLoadSave::speedAndFactorLines() {
    QFETCH(QString, speedLine);
    QFETCH(QString, factorLine);
    QFETCH(QString, speed);
    QFETCH(int, speedChanges);
    QFETCH(int, unitCount);
    QFETCH(QString, factor);
    QFETCH(QString, error);
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    const QString box1 = parts(w).Edit2()->text();
    QCOMPARE(parts(w).SpinEdit1()->text(), QStringLiteral("20"));
    QCOMPARE(parts(w).SpinEdit2()->text(), QStringLiteral("400"));
    // Attached after the control was created, so that only the LOAD started below is counted.
    ChangeCounter counter(parts(w).SpinEdit1());
    f.dialogs.shown.clear();
    QStringList lines = fileLines(speedLine, factorLine);
    lines[0] = QStringLiteral("MESSAGE ONE");
    // Written after the control's creation, so the LOAD there could not see it and the values
    // checked above are still the starting ones.
    settings::writeLines(f.path("TYLOcw.cfg"), lines);

    k.Button6->click();
    QCOMPARE(f.dialogs.texts(Kind::Error), error.isEmpty() ? QStringList() : QStringList{error});
    QCOMPARE(parts(w).SpinEdit1()->text(), speed);
    QCOMPARE(counter.runs, speedChanges);
    QCOMPARE(parts(w).speed().Unit_Count, unitCount);
    QCOMPARE(parts(w).SpinEdit2()->text(), factor);
    // The message boxes are filled last: an error before them leaves them as they were.
    QCOMPARE(parts(w).Edit2()->text(), error.isEmpty() ? QStringLiteral("MESSAGE ONE") : box1);
    // The steps before the error stay done.
    QCOMPARE(k.Edit1->text(), QStringLiteral("MESSAGE ONE"));
    QCOMPARE(captions(*w), kCaptions + QStringList{"QZ5XUV"});
}

// The two windows keep different lengths of one line: the field of the settings window holds 24
// characters, the main window's box all 30. The box must therefore be filled from the file's line
// and not from the shortened field.
void TstLoadSave::longFirstLine() {
    OperatorFixture f;
    const QString line = QStringLiteral("CQ CQ CQ DE QZ5XUV QZ5XUV K 73"); // 30 characters
    QCOMPARE(line.size(), 30);
    QStringList lines = fileLines("20", "400");
    lines[0] = line;
    settings::writeLines(f.path("TYLOcw.cfg"), lines);
    auto w = f.makeWindow();
    TkeyerControl k(*w); // its creation runs LOAD
    QVERIFY(f.dialogs.shown.isEmpty());
    QCOMPARE(f.dialogs.beeps, 0); // a text cut by LOAD is no key refused
    QCOMPARE(k.Edit1->text(), line.left(24));
    QCOMPARE(parts(w).Edit2()->text(), line);
}

// Lengths on both sides of the limit of 8: exactly 8 characters pass whole, the ninth is the first
// to be cut.
void TstLoadSave::callSignCaption_data() {
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QString>("caption");
    QTest::newRow("6 characters") << "QZ5XUV"
                                  << "QZ5XUV";
    QTest::newRow("8 characters") << "QZ5XUV/P"
                                  << "QZ5XUV/P";
    QTest::newRow("9 characters") << "QZ5XUV/MM"
                                  << "QZ5XUV/M";
    QTest::newRow("12 characters") << "VK2/QZ5XUV/P"
                                   << "VK2/QZ5X";
}

// LOAD gives Message 7 the first 8 characters of the call sign as its caption, and Message 7
// keys its caption; the call-sign field keeps the whole line.
void TstLoadSave::callSignCaption() {
    QFETCH(QString, callSign);
    QFETCH(QString, caption);
    OperatorFixture f;
    // The keying line has to be stored before the window is made, like the settings file, so that
    // both are there when it starts.
    f.storeKeyingLine(QStringLiteral("DTR"));
    QStringList lines = fileLines("20", "400");
    lines[12] = callSign;
    settings::writeLines(f.path("TYLOcw.cfg"), lines);
    auto w = f.makeWindow();
    TkeyerControl k(*w); // its creation runs LOAD
    QVERIFY(f.dialogs.shown.isEmpty());
    QCOMPARE(k.Edit13->text(), callSign);
    QCOMPARE(parts(w).Button24()->text(), caption);
    // Drops the line calls made while the window started; what remains is the keying of Button24.
    // For "QZ5XUV/MM" that is "QZ5XUV/M" with a space on each side, on DTR.
    f.port->clear();
    parts(w).Button24()->Click();
    QCOMPARE(f.port->lineCalls(),
             expectedCalls(QLatin1Char(' ') + caption + QLatin1Char(' '), 'D'));
}

// A file that ends after the call sign. The speed line is then read as empty text and stops LOAD
// with an error, after the messages, names and captions were set but before the speed, the factor
// and the main window's boxes.
void TstLoadSave::thirteenLineFile() {
    OperatorFixture f;
    settings::writeLines(f.path("TYLOcw.cfg"), fileLines("25", "500").mid(0, 13));
    auto w = f.makeWindow();
    // Read before the control is created, because that creation runs the LOAD under test.
    const QString box1 = parts(w).Edit2()->text();
    TkeyerControl k(*w);
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("'''' is not a valid integer value.")});
    QCOMPARE(texts(k.messageFields()), kMessages);
    QCOMPARE(texts(k.nameFields()), kNames);
    QCOMPARE(captions(*w), kCaptions + QStringList{"QZ5XUV"});
    QCOMPARE(parts(w).SpinEdit1()->text(), QStringLiteral("20"));
    QCOMPARE(parts(w).SpinEdit2()->text(), QStringLiteral("400"));
    QCOMPARE(parts(w).Edit2()->text(), box1);
}

// The file has room for six rows only. G and H must neither reach it on SAVE nor be touched by
// LOAD, and their texts last no longer than the window.
void TstLoadSave::rowsGAndHNeverStored() {
    OperatorFixture f;
    settings::writeLines(f.path("TYLOcw.cfg"), fileLines("20", "400"));
    {
        // The inner block ends the first window and its control before the second pair is made on
        // the same folder, as in a restart.
        auto w = f.makeWindow();
        TkeyerControl k(*w);
        k.Edit14->setText(QStringLiteral("GNAME"));
        k.Edit16->setText(QStringLiteral("MEMORY G OF FORTY CHARACTERS FOR THE RIG"));
        k.Edit15->setText(QStringLiteral("HNAME"));
        k.Edit17->setText(QStringLiteral("MEMORY H"));
        k.Button7->click();
        QCOMPARE(readAll(f.path("TYLOcw.cfg")), crlfLines(fileLines("20", "400")));
        k.Button6->click();
        QCOMPARE(k.Edit16->text(), QStringLiteral("MEMORY G OF FORTY CHARACTERS FOR THE RIG"));
    }
    // A restart: rows G and H show their design texts.
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    QCOMPARE((QStringList{k.Edit14->text(), k.Edit16->text(), k.Edit15->text(), k.Edit17->text()}),
             (QStringList{"empty", "EMPTY", "empty", "EMPTY"}));
}

void TstLoadSave::exitSavesFirst_data() {
    QTest::addColumn<bool>("saveFails");
    QTest::newRow("save succeeds") << false;
    QTest::newRow("save fails") << true;
}

// Exit must save before it does anything else. If the save fails, the window stays open, the TUNE
// hold goes on and the port settings are not written; if it succeeds, all three end the other way.
void TstLoadSave::exitSavesFirst() {
    QFETCH(bool, saveFails);
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    settings::writeLines(f.path("TYLOcw.cfg"), fileLines("20", "400"));
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    w->show();     // its first showing runs a calibration
    if (saveFails) // a folder in place of the file: it cannot be replaced
        QVERIFY(QFile::remove(f.path("TYLOcw.cfg")) && QDir(f.folder.path()).mkdir("TYLOcw.cfg"));
    k.Edit1->setText(QStringLiteral("CHANGED"));
    parts(w).Button31()->Click(); // a TUNE hold on DTR
    // Port calls and boxes from the set-up are dropped and the port file is removed, so whatever
    // is found afterwards was caused by Exit.
    f.port->clear();
    f.dialogs.shown.clear();
    QFile::remove(f.path("TYLOcwport.cfg"));

    parts(w).Exit1()->trigger();
    if (saveFails) {
        QCOMPARE(f.dialogs.texts(Kind::Error),
                 QStringList{nothingSaved(f.path("TYLOcw.cfg")) + kExitRefused});
        QCOMPARE(f.port->lineCalls(), QString()); // the hold stays
        QVERIFY(w->isVisible());
        QVERIFY(!QFile::exists(f.path("TYLOcwport.cfg")));
    } else {
        QVERIFY(f.dialogs.shown.isEmpty());
        // The factor is taken from the box and not written as 400, because the calibration at the
        // first showing may have changed it.
        QStringList lines = fileLines("20", parts(w).SpinEdit2()->text());
        lines[0] = QStringLiteral("CHANGED");
        QCOMPARE(readAll(f.path("TYLOcw.cfg")), crlfLines(lines));
        QCOMPARE(f.port->lineCalls(), QStringLiteral("D1 D1")); // Exit, then the hold's end
        QVERIFY(!w->isVisible());
        QCOMPARE(readAll(f.path("TYLOcwport.cfg")), QByteArray("one\r\none\r\nDTR\r\n"));
    }
}

// Every way of saving says "Saved" when the file was written, and names the file and what was not
// done when it was not.
void TstLoadSave::saveIsTold_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QString>("consequence"); // the box's last line, after "Nothing was saved"
    // Four ways to save, each with a save that works and one that fails: 8 rows. Only the failing
    // Exit has a further line to tell, that the program stays open.
    for (const char* command : {"SAVE", "Ctrl+S", "toolbar", "Exit"}) {
        QTest::addRow("%s", command) << command << false << QString();
        QTest::addRow("%s fails", command)
            << command << true << (qstrcmp(command, "Exit") == 0 ? kExitRefused : QString());
    }
}

void TstLoadSave::saveIsTold() {
    QFETCH(QString, command);
    QFETCH(bool, saveFails);
    QFETCH(QString, consequence);
    OperatorFixture f;
    settings::writeLines(f.path("TYLOcw.cfg"), fileLines("20", "400"));
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    if (saveFails) // a folder in place of the file: it cannot be replaced
        QVERIFY(QFile::remove(f.path("TYLOcw.cfg")) && QDir(f.folder.path()).mkdir("TYLOcw.cfg"));
    f.dialogs.shown.clear();
    // Starts after the windows exist, so nothing said during their creation is counted.
    SaidWatch watch;
    if (command == "SAVE")
        k.Button7->click();
    else if (command == "Ctrl+S")
        parts(w).SaveMessagesandSettings1()->trigger();
    else if (command == "toolbar")
        parts(w).SpeedButton6()->click();
    else
        parts(w).Exit1()->trigger();
    if (saveFails) {
        QCOMPARE(f.dialogs.texts(Kind::Error),
                 QStringList{nothingSaved(f.path("TYLOcw.cfg")) + consequence});
        // A failed save is told by the box alone; "Saved" must not be said.
        QCOMPARE(watch.said, QStringList());
    } else {
        QCOMPARE(f.dialogs.texts(Kind::Error), QStringList());
        QCOMPARE(watch.said, QStringList{QStringLiteral("Saved")});
        QCOMPARE(readAll(f.path("TYLOcw.cfg")), crlfLines(fileLines("20", "400")));
    }
}

// At the first start the file is not there: LOAD's box keeps its own text and says so in a line of
// its own; once SAVE made the file, LOAD reads it without a box.
void TstLoadSave::missingFileIsTold() {
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("'''' is not a valid integer value.\n\rThe keyer settings "
                                        "file %1 does not exist yet: SAVE (Ctrl+S) creates it.")
                             .arg(QDir::toNativeSeparators(f.path("TYLOcw.cfg")))});
    f.dialogs.shown.clear();
    k.Button7->click();
    k.Button6->click();
    QCOMPARE(f.dialogs.texts(Kind::Error), QStringList());
    // A file that is there but lacks the speed line: the box alone, as the file reads.
    settings::writeLines(f.path("TYLOcw.cfg"), fileLines("", "400"));
    // The same error as at the first start, but without the added line: an existing file with an
    // empty speed line must not be called one that does not exist.
    k.Button6->click();
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{QStringLiteral("'''' is not a valid integer value.")});
}

void TstLoadSave::unwritableSaveKeepsOldFile() {
    // A read-only file in a read-only folder, written by an unprivileged user (this test binary
    // in its helper mode).
    QTemporaryDir dir;
    const QString file = dir.filePath("TYLOcw.cfg");
    const QByteArray old = crlfLines(fileLines("20", "400"));
    writeAll(file, old);
    // The folder also needs the execute bits, or the child could not reach the file in it. What it
    // lacks is write permission, so nothing can be created or replaced there.
    const auto readOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
    const auto exe = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(file, readOnly));
    QVERIFY(QFile::setPermissions(dir.path(), readOnly | exe));

    // The flag and the folder make argc 3 in the child, which is the form main() looks for.
    const ChildResult helper = runUnprivileged(QCoreApplication::applicationFilePath(),
                                               {QString::fromLatin1(kSaveHelper), dir.path()});
    // Write permission comes back before the results are checked. A failed check leaves the
    // function at once, and the temporary folder could then not remove its file.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | exe));
    QVERIFY(helper.started);
    QCOMPARE(helper.exitCode, 0);
    QCOMPARE(helper.out, nothingSaved(file).toUtf8());
    QCOMPARE(readAll(file), old);
    // Hidden files are listed too, so a half-written temporary file left beside the old one would
    // be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("TYLOcw.cfg")});
}

// The helper mode is decided before a QApplication exists, because saveAsHelper() makes its own
// and a process may have only one. Any other arguments go on to Qt Test.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], kSaveHelper) == 0)
        return saveAsHelper(argc, argv);
    QApplication app(argc, argv);
    TstLoadSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_load_save.moc"
