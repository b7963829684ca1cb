#include "operator/morse.h"

#include "keyer/character_keyer.h"
#include "keyer/clock_text.h"
#include "keyer/converge.h"
#include "keyer/conversions.h"
#include "keyer/element_table.h"
#include "keyer/unit_wait.h"
#include "platform/line_backend.h"
#include "settings/port_choice_file.h"
#include "settings/serial_settings.h"
#include "settings/text_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMenuBar>
#include <QStyle>

namespace {

constexpr int kClientWidth = 420;
constexpr int kClientHeight = 260;

QString std2q(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

TcwFm::TcwFm(OperatorSeams seams, QWidget* parent)
    : QMainWindow(parent), ComPort1(std::make_unique<platform::TComPort>(std::move(seams.backend))),
      m_settingsFolder(seams.settingsFolder), m_clock(std::move(seams.clock)),
      m_dialogs(seams.dialogs) {
    buildLayout();
    buildMenu();
    // Fixed size: the client area below the menu bar is 420 x 260.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // Errors of the creation steps are shown; the rest of the steps is then skipped.
    platform::runGuarded([this] { FormCreate(); });
}

TcwFm::~TcwFm() = default;

// --- layout -----------------------------------------------------------------------------------

void TcwFm::buildLayout() {
    setWindowTitle(QStringLiteral("vuzAZ"));
    QFont small = font(); // stands in for "MS Sans Serif" 8 point
    small.setPixelSize(11);
    setFont(small);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    auto* client = new QWidget(this);
    client->setFixedSize(kClientWidth, kClientHeight);
    setCentralWidget(client);

    QFont terminal = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    terminal.setPixelSize(12);
    const QString lineColours = QStringLiteral("background-color: black; color: lime;");

    // Toolbar: 25 pixels high, controls 22 high, left to right.
    auto* toolbar = new QWidget(client);
    toolbar->setGeometry(0, 0, kClientWidth, 25);
    SpeedButton5 = new platform::SpeedButton(QStringLiteral("Set Up"), toolbar);
    SpeedButton5->setGeometry(57, 1, 64, 22);
    SpinEdit1 = new platform::SpinEdit(toolbar);
    SpinEdit1->setGeometry(121, 1, 40, 22);
    SpinEdit1->setRange(5, 70);
    SpinEdit1->setToolTip(QStringLiteral("Desired code speed in wpm"));
    SpinEdit2 = new platform::SpinEdit(toolbar);
    SpinEdit2->setRange(20, 1100);
    SpinEdit2->setToolTip(QStringLiteral(
        "Calibration Factor - Increase calibrate constant to reduce C wpm; Decrease to increase "
        "until the desired and actual wpm converge."));
    SpinEdit2->hide();
    SpeedButton3 = new platform::SpeedButton(QStringLiteral("Calibrate"), toolbar);
    SpeedButton3->setGeometry(161, 1, 65, 22);
    SpeedButton3->setToolTip(QStringLiteral("Calibrate the code speed for your PC"));
    SpeedButton3->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    SpeedButton3->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton5->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    SpeedButton5->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButton5->setIconSize(QSize(12, 12));
    SpeedButton3->setIconSize(QSize(12, 12));
    for (QWidget* w : {static_cast<QWidget*>(SpeedButton5), static_cast<QWidget*>(SpeedButton3)})
        w->setFocusPolicy(Qt::NoFocus);

    memo1 = new platform::Memo(client);
    memo1->setGeometry(0, 24, 417, 49);
    memo1->setFont(terminal);
    memo1->setStyleSheet(lineColours);
    memo1->setUpperCase(true);
    memo1->setDropEnter(true);
    memo1->setTabChangesFocus(true);

    Memo3 = new platform::Memo(client);
    Memo3->setGeometry(0, 72, 329, 41);
    Memo3->setFont(terminal);
    Memo3->setUpperCase(true);

    Button3 = new platform::Button(QStringLiteral("Clear"), client);
    Button3->setGeometry(384, 72, 33, 17);
    Button15 = new platform::Button(QStringLiteral("< Type Ahead"), client);
    Button15->setGeometry(336, 92, 73, 17);
    Button28 = new platform::Button(QStringLiteral("Clear"), client);
    Button28->setGeometry(336, 112, 33, 17);

    Label7 = new QLabel(QStringLiteral("20"), client);
    Label7->move(240, 184);
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);
    Label13 = new QLabel(QStringLiteral("wpm"), client);
    Label13->move(264, 184);
    Label8 = new QLabel(QStringLiteral("not calibrated"), client);
    Label8->setGeometry(240, 200, 100, 13);
    for (QLabel* l : {Label7, Label13})
        l->adjustSize();

    Edit1 = new platform::Edit(client);
    Edit1->setGeometry(384, 216, 25, 21);
    Edit1->setStyleSheet(lineColours);
    Edit1->setUpperCase(true);
    Edit1->setText(QStringLiteral("C"));

    StatusBar1 = new platform::StatusBar({110, 100, 130, 100}, client);
    StatusBar1->setGeometry(0, 241, kClientWidth, 19);
    StatusBar1->setPanelText(0, QStringLiteral("Version 0.91"));
    StatusBar1->setPanelText(1, QStringLiteral("w.p.m."));
    StatusBar1->setPanelText(2, QStringLiteral("Not Calibrated"));

    // Hidden controls that hold values or carry procedures.
    SpinEdit3 = new platform::SpinEdit(client);
    SpinEdit3->setRange(10000, 90000000);
    SpinEdit3->setIncrement(10000);
    SpinEdit3->setText(QStringLiteral("1700000"));
    SpinEdit3->hide();
    Button2 = new platform::Button(QStringLiteral("Set Up"), client);
    Button18 = new platform::Button(QStringLiteral("Calibrate"), client);
    Button19 = new platform::Button(QStringLiteral("TimeDiff"), client);
    Button4 = new platform::Button(QStringLiteral("Is Cal?"), client);
    Button10 = new platform::Button(QStringLiteral("Converge"), client);
    for (QWidget* b : {Button2, Button18, Button19, Button4, Button10})
        b->hide();
    for (QLabel** l : {&Label4, &Label5, &Label6, &Label9, &Label10, &Label11, &Label12}) {
        *l = new QLabel(client);
        (*l)->hide();
    }

    // Start values set before the handlers are bound: they run no handler.
    SpinEdit1->setText(QStringLiteral("20"));
    SpinEdit2->setText(QStringLiteral("400"));

    // Only the controls reached by mouse or shortcut: none of these take part in Tab moves.
    for (QWidget* w : {static_cast<QWidget*>(memo1), static_cast<QWidget*>(Memo3),
                       static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Button3),
                       static_cast<QWidget*>(Button15), static_cast<QWidget*>(Button28)})
        w->setFocusPolicy(Qt::ClickFocus);

    memo1->onChange = [this] { memo1Change(); };
    Button3->onClick = [this] { Button3Click(); };
    Button15->onClick = [this] { Button15Click(); };
    Button28->onClick = [this] { Button28Click(); };
    Button2->onClick = [this] { Button2Click(); };
    SpeedButton5->onClick = [this] { Button2Click(); };
    SpinEdit1->onChange = [this] { SpinEdit1Change(); };
    Button18->onClick = [this] { Button18Click(); };
    Button19->onClick = [this] { Button19Click(); };
    Button4->onClick = [this] { Button4Click(); };
    Button10->onClick = [this] { Button10Click(); };
    SpeedButton3->onClick = [this] { SpeedButton3Click(); };

    move(167, 124);
}

void TcwFm::buildMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
    Exit1 = file->addAction(QStringLiteral("Exit"));
    QMenu* calibrate = menuBar()->addMenu(QStringLiteral("Calibrate"));
    Calibratewpm1 = calibrate->addAction(QStringLiteral("Calibrate wpm"));
    QMenu* shortCuts = menuBar()->addMenu(QStringLiteral("Short-Cuts"));
    Calibrate2 = shortCuts->addAction(QStringLiteral("Calibrate"));
    Calibrate2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));

    for (QAction* a : {Exit1, Calibratewpm1, Calibrate2}) {
        a->setShortcutContext(Qt::ApplicationShortcut);
        platform::registerMenuShortcut(a->shortcut());
    }
    connect(Exit1, &QAction::triggered, this,
            [this] { platform::runGuarded([this] { Exit1Click(); }); });
    connect(Calibratewpm1, &QAction::triggered, this,
            [this] { platform::runGuarded([this] { Calibratewpm1Click(); }); });
    connect(Calibrate2, &QAction::triggered, this,
            [this] { platform::runGuarded([this] { Calibrate2Click(); }); });
}

// --- character keyer and speed model ----------------------------------------------------------

void TcwFm::Send_Character(char /*ch*/) {
    // The box's first character is keyed, whatever the caller passes; an empty box gives code 0.
    const QByteArray bytes = Edit1->text().toLatin1();
    const unsigned char code = bytes.isEmpty() ? 0 : static_cast<unsigned char>(bytes.at(0));
    const keyer::KeyLine line = keyer::keyLineFromText(Keying_Line.toStdString());
    keyer::keyElements(keyer::elementString(code), line, *ComPort1, [this] {
        keyer::waitUnit(speed.Unit_Count, [this] { return SpinEdit3->value(); });
    });
}

void TcwFm::Set_Timing_Adjust(std::int32_t x) {
    speed.Set_Timing_Adjust(x);
}

void TcwFm::set_speed(std::int32_t wpm) {
    speed.set_speed(wpm);
}

void TcwFm::init_CW() {
    // The factor first: the division for the speed already uses it.
    speed.init_CW(SpinEdit2->value(), SpinEdit1->value());
}

void TcwFm::Button2Click() {
    keyer::keyUp(keyer::keyLineFromText(Keying_Line.toStdString()), *ComPort1);
    init_CW();
}

void TcwFm::SpinEdit1Change() {
    init_CW();
}

// --- keyboard line ----------------------------------------------------------------------------

void TcwFm::memo1Change() {
    const QString text = memo1->text();
    const QString last = text.isEmpty() ? QString() : platform::upperAsciiLetters(text.right(1));
    Edit1->setText(last);
    try {
        Send_Character(last.isEmpty() ? '\0' : last.at(0).toLatin1());
    } catch (...) {
        // Whatever goes wrong while a character is keyed is dropped; the send goes on.
    }
}

void TcwFm::Button3Click() {
    memo1->clear();
    memo1->setText(QStringLiteral(" "));
    memo1->setFocus();
}

void TcwFm::sendTextThroughKeyboardLine(const QString& text) {
    for (QChar c : text) {
        memo1->setText(memo1->text() + c);
        // Other commands may run here, between two characters; they nest inside this send.
        QCoreApplication::processEvents();
    }
}

void TcwFm::Button15Click() {
    memo1->clear();
    const QString s = QLatin1Char(' ') + Memo3->text() + QLatin1Char(' ');
    sendTextThroughKeyboardLine(s);
}

void TcwFm::Button28Click() {
    Memo3->clear();
    Memo3->setText(QStringLiteral(" "));
    Memo3->setFocus();
}

// --- speed calibration ------------------------------------------------------------------------

void TcwFm::Button18Click() {
    Button2Click();
    Label4->setText(m_clock());
    sendTextThroughKeyboardLine(QString::fromLatin1(keyer::kCalibrationText));
    memo1->clear();
    memo1->setFocus();
    Label5->setText(m_clock());
    Button19Click();
}

void TcwFm::Button19Click() {
    const std::string start = keyer::clockStamp(Label4->text().toStdString());
    const std::string end = keyer::clockStamp(Label5->text().toStdString());
    const std::int32_t d = keyer::Time_Diff_Seconds(start, end);
    Label6->setText(QString::number(d));
    if (d == 0)
        return;
    Measured_WPM = keyer::measuredWpm(d);
    const QString w = QString::number(keyer::truncToInt(Measured_WPM));
    Label7->setText(w);
    Label7->adjustSize();
    StatusBar1->setPanelText(1, w + QStringLiteral(" w.p.m."));
    Button4Click();
}

void TcwFm::Button4Click() {
    if (keyer::truncToInt(Measured_WPM) == SpinEdit1->value()) {
        Label8->setText(QStringLiteral("calibrated"));
        StatusBar1->setPanelText(2, QStringLiteral("Calibrated"));
    }
}

void TcwFm::Button10Click() {
    SpinEdit2->setValue(keyer::kFirstTestFactor);
    Button2Click();
    Button18Click();
    const double v1 = keyer::strToFloat(Label7->text().toStdString());

    SpinEdit2->setValue(keyer::kSecondTestFactor);
    Button2Click();
    Button18Click();
    const double v2 = keyer::strToFloat(Label7->text().toStdString());

    Label9->setText(std2q(keyer::floatToStr(v1)) + QStringLiteral("  ") +
                    std2q(keyer::floatToStr(v2)));
    const std::int32_t s = SpinEdit1->value();
    const keyer::ConvergeFactors f = keyer::convergeFactors(v1, v2, s);
    Label10->setText(std2q(keyer::floatToStr(f.b)));
    Label11->setText(std2q(keyer::floatToStr(f.dv)));
    Label12->setText(std2q(keyer::floatToStr(f.mean)));
    SpinEdit2->setValue(keyer::truncToInt(f.mean)); // the box holds it within 20..1100

    Label7->setText(QString::number(s));
    Label7->adjustSize();
    Label8->setText(QStringLiteral("Calibrated"));
    StatusBar1->setPanelText(1, QString::number(s) + QStringLiteral(" WPM"));
    StatusBar1->setPanelText(2, QStringLiteral("Calibrated"));
    Button2Click();
}

void TcwFm::Calibratewpm1Click() {
    Button10Click();
}

void TcwFm::SpeedButton3Click() {
    Button10->Click();
}

void TcwFm::Calibrate2Click() {
    Button10->Click();
}

void TcwFm::FormShow() {
    SpeedButton3->Click();
}

void TcwFm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The calibration runs before the window appears on the screen.
    platform::runGuarded([this] { FormShow(); });
}

// --- lifecycle --------------------------------------------------------------------------------

void TcwFm::FormCreate() {
    Tuning = false;

    const QString ini =
        settings::findFileIgnoringCase(m_settingsFolder, settings::kSerialSettingsFileName);
    if (!ini.isEmpty())
        ComPort1->LoadSettings(ini);

    if (!ComPort1->Open()) {
        m_dialogs->plainMessage(QStringLiteral(
            "The Comport you are attempting to access is in use or is not available."));
        m_dialogs->plainMessage(QStringLiteral(
            "vuzAZ will load but the software will NOT send messages. Use Configure> Configure "
            "Serial Port to change the serial port settings."));
    }

    settings::PortChoice choice{Port_Field_1, Port_Field_2, Keying_Line};
    settings::readPortChoiceFile(m_settingsFolder, choice);
    Port_Field_1 = choice.Port_Field_1;
    Port_Field_2 = choice.Port_Field_2;
    Keying_Line = choice.Keying_Line;
    // Opening the port left RTS cleared, which is key down on the RTS line: release the key now.
    keyer::keyUp(keyer::keyLineFromText(Keying_Line.toStdString()), *ComPort1);

    Selected_Line = Keying_Line;
    StatusBar1->setPanelText(3, Keying_Line);
    init_CW();
}

void TcwFm::storeKeyingLineChoice() {
    Port_Field_1 = QStringLiteral("one");
    Port_Field_2 = QStringLiteral("one");
    Keying_Line = Selected_Line;
    settings::writePortChoiceFile(m_settingsFolder, {Port_Field_1, Port_Field_2, Keying_Line});
}

void TcwFm::Exit1Click() {
    // Releases a key held down on DTR before the program ends.
    ComPort1->setControlDTR(settings::DtrControl::Enable);
    close();
}

void TcwFm::FormClose() {
    ComPort1->StoreSettings(settings::serialSettingsPath(m_settingsFolder));
    storeKeyingLineChoice();
}

void TcwFm::closeEvent(QCloseEvent* event) {
    if (!platform::runGuarded([this] { FormClose(); })) {
        event->ignore(); // the window stays open and the program keeps running
        return;
    }
    event->accept();
    QCoreApplication::quit();
}
