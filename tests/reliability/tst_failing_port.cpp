// A serial adapter pulled out under the keyer: from some line call on, every DTR and RTS call
// fails the way QSerialPort's do after the device is gone (no effect, a false result that
// nobody reads, an error event that nobody handles). The send, TUNE and Exit go on as if
// nothing happened: every symbol still gets its line call and its unit, nothing is reported,
// and the program still saves its files.

#include "app/program.h"
#include "file_bytes.h"
#include "operator_fixture.h"
#include "platform/serial/line_backend.h"

#include <QFile>
#include <QTest>

using Kind = platform::RecordingDialogPresenter::Kind;

namespace {

struct PullState {
    int callsBeforePull = 1 << 30;
    QStringList working;  // calls that reached the line, e.g. "R0"
    QStringList attempts; // every call the program made
    bool pulled() const { return attempts.size() >= callsBeforePull; }
};

class PullableBackend : public platform::LineBackend {
public:
    explicit PullableBackend(std::shared_ptr<PullState> state) : m_state(std::move(state)) {}
    bool open(const settings::SerialSettings&) override { return m_open = true; }
    void close() override { m_open = false; }
    // The port stays open after its device is gone, until the program closes it.
    bool isOpen() const override { return m_open; }
    void setDTR(bool level) override { call('D', level); }
    void setRTS(bool level) override { call('R', level); }

private:
    void call(char line, bool level) {
        const QString text = QStringLiteral("%1%2").arg(line).arg(level ? 1 : 0);
        if (!m_state->pulled())
            m_state->working << text;
        m_state->attempts << text;
    }
    std::shared_ptr<PullState> m_state;
    bool m_open = false;
};

} // namespace

class TstFailingPort : public QObject {
    Q_OBJECT
private slots:
    void pulledAdapter_data();
    void pulledAdapter();
};

enum class Action { Send, TuneHold, Exit };
Q_DECLARE_METATYPE(Action)

void TstFailingPort::pulledAdapter_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("keyingLine");
    QTest::addColumn<int>("workingCalls"); // line calls that reach the line before the pull
    QTest::newRow("send, pulled after 5 symbols") << Action::Send << "RTS" << 5;
    QTest::newRow("send, pulled before the first symbol") << Action::Send << "DTR" << 0;
    QTest::newRow("TUNE hold, pulled while held") << Action::TuneHold << "DTR" << 1;
    QTest::newRow("TUNE hold on RTS, pulled at once") << Action::TuneHold << "RTS" << 0;
    QTest::newRow("Exit, pulled before") << Action::Exit << "DTR" << 0;
}

void TstFailingPort::pulledAdapter() {
    QFETCH(Action, action);
    QFETCH(QString, keyingLine);
    QFETCH(int, workingCalls);

    OperatorFixture f;
    f.storeKeyingLine(keyingLine);
    settings::writeLines(f.path("TYLOcw.cfg"), {"PARIS", "B", "C", "D", "E", "F", "NA", "NB", "NC",
                                                "ND", "NE", "NF", "AB1CD", "20", "400"});
    auto state = std::make_shared<PullState>();
    OperatorServices seams = f.seams();
    seams.backend = std::make_unique<PullableBackend>(state);
    Program program(std::move(seams));
    TcwFm& w = program.cwFm();
    OperatorFixture::makeFast(w);
    w.show(); // runs the start's calibration
    QVERIFY(f.dialogs.shown.isEmpty());
    const int unitCount = parts(w).speed().Unit_Count;
    state->working.clear();
    state->attempts.clear();
    state->callsBeforePull = workingCalls;

    const QString line = keyingLine == QLatin1String("DTR") ? "D" : "R";
    switch (action) {
    case Action::Send: {
        parts(w).Memo3()->setText(QStringLiteral("PARIS"));
        parts(w).Button15Click();
        // Every symbol of " PARIS " was walked: one line call (and one unit) each.
        const QStringList all =
            expectedCalls(QStringLiteral(" PARIS "), line.at(0).toLatin1()).split(QLatin1Char(' '));
        QCOMPARE(state->attempts, all);
        QCOMPARE(state->working, all.mid(0, workingCalls));
        QCOMPARE(parts(w).speed().Unit_Count, unitCount);
        break;
    }
    case Action::TuneHold:
        parts(w).Button31Click();
        QVERIFY(parts(w).Tuning());
        parts(w).Button31Click();
        QVERIFY(!parts(w).Tuning());
        QCOMPARE(state->attempts.size(), 2);
        QCOMPARE(state->working.size(), std::min(workingCalls, 2));
        break;
    case Action::Exit:
        break;
    }
    QVERIFY(f.dialogs.shown.isEmpty());

    // The program runs on: a typed character is keyed (into nowhere) and Exit saves.
    const qsizetype before = state->attempts.size();
    parts(w).memo1()->setText(parts(w).memo1()->text() + QLatin1Char('E'));
    // After a hold's release the character keeps a character's gap: three key-up calls first.
    const qsizetype gap = action == Action::TuneHold ? 3 : 0;
    QCOMPARE(state->attempts.size(),
             before + gap + expectedCalls(QStringLiteral("E"), line.at(0).toLatin1()).count(' ') +
                 1);
    parts(w).Exit1()->trigger();
    QVERIFY(f.dialogs.shown.isEmpty());
    QVERIFY(!w.isVisible());
    QCOMPARE(readAll(f.path("TYLOcwport.cfg")), "one\r\none\r\n" + keyingLine.toLatin1() + "\r\n");
    QVERIFY(readAll(f.path("TYLOcw.cfg")).startsWith("PARIS\r\nB\r\n"));
    QVERIFY(readAll(f.path("dadUzada.ini")).contains("[ComPort1]\r\nPort=COM1\r\n"));
}

QTEST_MAIN(TstFailingPort)
#include "tst_failing_port.moc"
