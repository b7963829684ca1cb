/*
 * Drives the keyer memory window, TkeyerControl, with clicks, typed keys and pastes, and checks
 * what it shows, what it stores and what it does to the serial lines. A test first writes the
 * files it needs into the folder of an OperatorFixture, then makes the operator window and last
 * the memory window on it, because both take their stored settings while they are made. Results
 * are read back from the stored file, from the operator window's status bar and from the line
 * calls, dialogs and beeps that the fixture records.
 */
#include "file_bytes.h"
#include "file_error_texts.h"
#include "memories/ozocwinputforms.h"
#include "operator_fixture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QtTest>

using Kind = platform::RecordingDialogPresenter::Kind;

namespace {

// The marker ends in one line break because lineChoice() adds one to each expected entry, so the
// word "untouched" in the table equals a file that the step left alone.
const QByteArray kUntouched = "untouched\r\n";

// A keyer settings file that LOAD reads to its end.
void storeKeyerSettings(OperatorFixture& f) {
    // Fifteen lines in a fixed order: the messages of A to F, their six names, the call sign and
    // two numbers. It has to be called before the windows are made, since the memory window loads
    // the file at its creation.
    settings::writeLines(f.path("TYLOcw.cfg"), {"A", "B", "C", "D", "E", "F", "NA", "NB", "NC",
                                                "ND", "NE", "NF", "QZ5XUV", "20", "400"});
}

} // namespace

// Qt Test runs a slot once per row when a slot of the same name with _data fills a table for it,
// so the two names must change together. Each run builds its own fixture, so no row sees the files
// or recorded calls of another.
class TstMemoryWindow : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void messageLimit_data();
    void messageLimit();
    void lineChoice_data();
    void lineChoice();
    void lineChoiceWithKeyDownAsserted();
    void unwritablePortChoiceFileKeepsStatusPanel();
    void closeHidesAndKeepsTexts();
};

// The places are relative to the parent widget, as geometry() gives them, so the rectangles of
// controls on different pages may overlap.
void TstMemoryWindow::layout_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    // The text given for Edit7, Edit1 and Edit13 is not what gets compared: layout() replaces it
    // by an empty text, because LOAD has already run there.
    QTest::newRow("name A") << "Edit7" << QRect(32, 16, 105, 21) << "empty"
                            << "";
    QTest::newRow("message A") << "Edit1" << QRect(144, 16, 281, 21) << "EMPTY"
                               << "";
    // Memories G and H do keep their starting texts, since the keyer settings file holds only A to
    // F and LOAD has nothing to put here.
    QTest::newRow("name G") << "Edit14" << QRect(32, 160, 105, 21) << "empty"
                            << "";
    QTest::newRow("message H") << "Edit17" << QRect(144, 184, 281, 21) << "EMPTY"
                               << "";
    QTest::newRow("call sign") << "Edit13" << QRect(96, 218, 57, 21) << "QZ5XUV"
                               << "Your call sign. Change and press save.";
    QTest::newRow("LOAD") << "Button6" << QRect(8, 218, 33, 17) << "LOAD"
                          << "Load Keyer Settings";
    QTest::newRow("SAVE") << "Button7" << QRect(48, 218, 33, 17) << "SAVE"
                          << "Save the A..F Keyer Memories";
    QTest::newRow("panel") << "Panel1" << QRect(8, 200, 345, 17) << "Keyer  Memories"
                           << "";
    QTest::newRow("< Save") << "Button1" << QRect(127, 57, 50, 25) << "< Save"
                            << "";
    QTest::newRow("line group") << "RadioGroup1" << QRect(8, 40, 113, 81) << "CW Output Port"
                                << "";
    QTest::newRow("Close") << "BitBtn1" << QRect(368, 235, 57, 25) << "Close"
                           << "";
}

void TstMemoryWindow::layout() {
    QFETCH(QString, control);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(QString, hint);
    OperatorFixture f;
    auto w = f.makeWindow();
    // The memory window works on the operator window and is declared after it, so it is also
    // destroyed before it. Keep this order of declarations.
    TkeyerControl k(*w);
    QCOMPARE(k.windowTitle(), QStringLiteral("Keyer Management"));
    QCOMPARE(k.size(), QSize(443, 277));
    QCOMPARE(k.PageControl1->currentIndex(), 0);
    QCOMPARE(k.PageControl1->tabText(0), QStringLiteral("Keyer Memories"));
    QCOMPARE(k.PageControl1->tabText(1), QStringLiteral("Other"));

    const QHash<QString, QWidget*> controls = {{"Edit7", k.Edit7},
                                               {"Edit1", k.Edit1},
                                               {"Edit14", k.Edit14},
                                               {"Edit17", k.Edit17},
                                               {"Edit13", k.Edit13},
                                               {"Button6", k.Button6},
                                               {"Button7", k.Button7},
                                               {"Panel1", k.Panel1},
                                               {"Button1", k.Button1},
                                               {"BitBtn1", k.BitBtn1},
                                               {"RadioGroup1", k.RadioGroup1}};
    // A name missing from the table above gives a null pointer, which the next line would follow,
    // so a new row in layout_data() needs its entry there too.
    QWidget* c = controls.value(control);
    QCOMPARE(c->geometry(), place);
    QCOMPARE(c->toolTip(), hint);
    // These widgets have no common function for their caption, so the casts pick one by class. A
    // control of some other class would leave this empty.
    QString shown;
    if (auto* e = qobject_cast<QLineEdit*>(c))
        shown = e->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(c))
        shown = b->text();
    else if (auto* l = qobject_cast<QLabel*>(c))
        shown = l->text();
    else if (auto* g = qobject_cast<QGroupBox*>(c))
        shown = g->title();
    // Without a keyer settings file LOAD empties the fields it fills.
    if (control == "Edit7" || control == "Edit1" || control == "Edit13")
        text.clear();
    QCOMPARE(shown, text);
}

void TstMemoryWindow::messageLimit_data() {
    QTest::addColumn<int>("row"); // 0 to 7: A to H
    QTest::addColumn<bool>("paste");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("beeps"); // one for each key or paste refused
    QTest::newRow("A: 25th character typed") << 0 << false << 25 << 24 << 1;
    QTest::newRow("A: 24 characters typed") << 0 << false << 24 << 24 << 0;
    // Each key is refused by itself: of 27 typed characters the 25th, 26th and 27th beep, which
    // makes three.
    QTest::newRow("A: 27 characters typed") << 0 << false << 27 << 24 << 3;
    // A paste is one action: the first 24 of the 30 characters stay, the other six are dropped
    // together and there is a single beep.
    QTest::newRow("A: 30 characters pasted") << 0 << true << 30 << 24 << 1;
    QTest::newRow("A: 24 characters pasted") << 0 << true << 24 << 24 << 0;
    QTest::newRow("B: 25 characters typed") << 1 << false << 25 << 24 << 1;
    QTest::newRow("B: 30 characters pasted") << 1 << true << 30 << 24 << 1;
    QTest::newRow("C: 25 characters typed") << 2 << false << 25 << 24 << 1;
    QTest::newRow("C: 30 characters pasted") << 2 << true << 30 << 24 << 1;
    QTest::newRow("D: 30 characters pasted") << 3 << true << 30 << 24 << 1;
    QTest::newRow("E: 25 characters typed") << 4 << false << 25 << 24 << 1;
    QTest::newRow("E: 30 characters pasted") << 4 << true << 30 << 24 << 1;
    QTest::newRow("F: 25 characters typed") << 5 << false << 25 << 24 << 1;
    // G and H take 40 characters without a beep, typed or pasted, so the limit of 24 must stay
    // with A to F.
    QTest::newRow("G: 40 characters typed") << 6 << false << 40 << 40 << 0;
    QTest::newRow("H: 40 characters pasted") << 7 << true << 40 << 40 << 0;
}

void TstMemoryWindow::messageLimit() {
    QFETCH(int, row);
    QFETCH(bool, paste);
    QFETCH(int, length);
    QFETCH(int, kept);
    QFETCH(int, beeps);
    OperatorFixture f;
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    // The index is the row number of the table. G and H stand at 6 and 7 but are Edit16 and
    // Edit17, because Edit7 is already the name box of memory A.
    platform::Edit* const fields[] = {k.Edit1, k.Edit2, k.Edit3,  k.Edit4,
                                      k.Edit5, k.Edit6, k.Edit16, k.Edit17};
    platform::Edit* field = fields[row];
    // Whatever text the box starts with would count towards the limit and shift the expected
    // number of beeps.
    field->setText(QString());
    const QString text =
        QStringLiteral("cq test de qz5xuv k 73 es gl tu 5nn ur rst 599").left(length);
    // The sample text has 46 characters and left() silently returns less when asked for more, so
    // this stops a row whose length exceeds the sample.
    QCOMPARE(text.size(), length);
    if (paste) {
        QApplication::clipboard()->setText(text);
        field->paste();
    } else {
        QTest::keyClicks(field, text);
    }
    // Typed and pasted letters become capitals.
    QCOMPARE(field->text(), text.toUpper().left(kept));
    // The count runs from the making of the fixture, so this also shows that making the windows
    // and emptying the box do not beep.
    QCOMPARE(f.dialogs.beeps, beeps);
}

// Each step has one entry in the files and in the panels column. In lineCalls the letter is the
// line, R for RTS and D for DTR, and the digit is its new level, 1 for set and 0 for cleared.
void TstMemoryWindow::lineChoice_data() {
    QTest::addColumn<QString>("stored"); // "(none)": no port choice file
    QTest::addColumn<QStringList>("steps");
    // The port choice file after each step; the file is marked "untouched" before each step.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QString>("lineCalls"); // of all steps
    QTest::addColumn<QString>("keyingLine");

    const QString none = QStringLiteral("untouched");
    QTest::newRow("first showing without a stored line")
        << "(none)" << QStringList{"show"} << QStringList{"one|one|RTS"} << QStringList{"RTS"}
        << "R1"
        << "RTS";
    QTest::newRow("first showing with DTR stored")
        << "DTR" << QStringList{"show"} << QStringList{none} << QStringList{"DTR"} << ""
        << "DTR";
    // "COM DTR" is selected when the window is created: the showing changes the selection and
    // stores the choice, but the keying line stays the one released at start.
    QTest::newRow("first showing with RTS stored")
        << "RTS" << QStringList{"show"} << QStringList{"one|one|RTS"} << QStringList{"RTS"} << ""
        << "RTS";
    // The stored text is matched with regard to case: "dtr" does not count as DTR, so the showing
    // ends as in the first row, with RTS chosen, stored and released.
    QTest::newRow("first showing with dtr in small letters")
        << "dtr" << QStringList{"show"} << QStringList{"one|one|RTS"} << QStringList{"RTS"} << "R1"
        << "RTS";
    // Each change of line writes the file and releases the line that becomes the keying line,
    // hence R1 for the first click and D1 for the second.
    QTest::newRow("RTS then DTR writes twice") << "DTR" << QStringList{"show", "RTS", "DTR"}
                                               << QStringList{none, "one|one|RTS", "one|one|DTR"}
                                               << QStringList{"DTR", "RTS", "DTR"} << "R1 D1"
                                               << "DTR";
    QTest::newRow("click on the selected item runs nothing")
        << "RTS" << QStringList{"show", "RTS"} << QStringList{"one|one|RTS", none}
        << QStringList{"RTS", "RTS"} << ""
        << "RTS";
    QTest::newRow("< Save without a choice")
        << "DTR" << QStringList{"save"} << QStringList{"one|one|DTR"} << QStringList{"DTR"} << ""
        << "DTR";
    // A stored text that is neither DTR nor RTS is written back as it is, and saving alone makes
    // no line call.
    QTest::newRow("< Save keeps any other stored text")
        << "LP1" << QStringList{"save"} << QStringList{"one|one|LP1"} << QStringList{"LP1"} << ""
        << "LP1";
    QTest::newRow("showing again runs nothing")
        << "(none)" << QStringList{"show", "close", "show"}
        << QStringList{"one|one|RTS", none, none} << QStringList{"RTS", "RTS", "RTS"} << "R1"
        << "RTS";
}

void TstMemoryWindow::lineChoice() {
    QFETCH(QString, stored);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, files);
    QFETCH(QStringList, panels);
    QFETCH(QString, lineCalls);
    QFETCH(QString, keyingLine);
    OperatorFixture f;
    if (stored != "(none)")
        f.storeKeyingLine(stored);
    storeKeyerSettings(f);
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    // Drops the calls recorded while the windows were made, so that only those of the steps are
    // compared.
    f.port->clear();
    const QString portFile = f.path("TYLOcwport.cfg");
    for (int i = 0; i < steps.size(); ++i) {
        // Marking the file anew before each step shows a write even if it stores the same text
        // again. It also overwrites the stored line, so what a step writes comes from the window's
        // memory and not from the file.
        writeAll(portFile, kUntouched);
        const QString& step = steps.at(i);
        // Any other word is a click on a radio item, DTR being item 0. A misspelt step would
        // therefore click RTS without complaint.
        if (step == "show")
            k.show();
        else if (step == "close")
            k.BitBtn1->click();
        else if (step == "save")
            k.Button1->click();
        else
            QTest::mouseClick(k.RadioGroup1->item(step == "DTR" ? 0 : 1), Qt::LeftButton);
        // The bar stands for a line break: "one|one|RTS" becomes three lines, each ended by CR LF.
        QByteArray expected = files.at(i).toLatin1().replace('|', "\r\n") + "\r\n";
        QCOMPARE(readAll(portFile), expected);
        QCOMPARE(parts(w).StatusBar1()->panelText(3), panels.at(i));
    }
    QCOMPARE(f.port->lineCalls(), lineCalls);
    QCOMPARE(parts(w).Keying_Line(), keyingLine);
    QCOMPARE(parts(w).Selected_Line(), keyingLine);
    QVERIFY(f.dialogs.shown.isEmpty());
}

// Where key down is the line asserted, a line that becomes the keying line is put at key up by
// clearing it, and the status panel marks the level.
void TstMemoryWindow::lineChoiceWithKeyDownAsserted() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    writeAll(f.path("dadUzada.ini"), "[KeyingLine]\r\nKeyDown=Asserted\r\n");
    storeKeyerSettings(f);
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    // The release at the start is left out, so the calls compared at the end are those of the two
    // clicks.
    f.port->clear();
    k.show();
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR+"));
    QTest::mouseClick(k.RadioGroup1->item(1), Qt::LeftButton);
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("RTS+"));
    QTest::mouseClick(k.RadioGroup1->item(0), Qt::LeftButton);
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("DTR+"));
    // Key up is the cleared level here, so the same two changes that give R1 and D1 by default
    // give zeros.
    QCOMPARE(f.port->lineCalls(), QStringLiteral("R0 D0"));
}

void TstMemoryWindow::unwritablePortChoiceFileKeepsStatusPanel() {
    OperatorFixture f;
    storeKeyerSettings(f);
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    // A folder in place of the port choice file: it cannot be replaced.
    QVERIFY(QDir(f.folder.path()).mkdir(QStringLiteral("TYLOcwport.cfg")));
    // Stands in for the old panel text, so a panel rewritten after the failed store would show. No
    // line is stored in this test, so the showing chooses RTS and tries to write it.
    parts(w).StatusBar1()->setPanelText(3, QStringLiteral("old"));
    f.port->clear();
    k.show();
    QCOMPARE(f.dialogs.texts(Kind::Error),
             QStringList{file_error_texts::choiceNotStored(f.path("TYLOcwport.cfg"))});
    QCOMPARE(parts(w).StatusBar1()->panelText(3), QStringLiteral("old"));
    // The choice stands: both variables hold the new line, which rests at key up.
    QCOMPARE(parts(w).Selected_Line(), QStringLiteral("RTS"));
    QCOMPARE(parts(w).Keying_Line(), QStringLiteral("RTS"));
    QCOMPARE(f.port->lineCalls(), QStringLiteral("R1"));
    // The radio group is not set back after the error either, so window and keying line still
    // agree.
    QCOMPARE(k.RadioGroup1->itemIndex(), 1);
}

void TstMemoryWindow::closeHidesAndKeepsTexts() {
    OperatorFixture f;
    f.storeKeyingLine(QStringLiteral("DTR"));
    auto w = f.makeWindow();
    TkeyerControl k(*w);
    k.show();
    // Emptied first, so that the typed text is the whole content. Its 40 small letters and spaces
    // go past the limit of A to F and come back as capitals.
    k.Edit16->setText(QString());
    QTest::keyClicks(k.Edit16, QStringLiteral("forty characters of memory g for the rig"));
    k.Edit9->setText(QStringLiteral("Rig"));
    k.BitBtn1->click();
    QVERIFY(!k.isVisible());
    // This test stores no keyer settings file, so a LOAD at the second showing would empty the
    // fields it fills. Only the making of the window may load.
    k.show();
    QCOMPARE(k.Edit16->text(), QStringLiteral("FORTY CHARACTERS OF MEMORY G FOR THE RIG"));
    QCOMPARE(k.Edit9->text(), QStringLiteral("Rig"));
}

// Makes the QApplication that widgets need and runs the slots. The class is declared in a source
// file, so its moc output has to be included after it.
QTEST_MAIN(TstMemoryWindow)
#include "tst_memory_window.moc"
