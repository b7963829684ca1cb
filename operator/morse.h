#pragma once

#include "keyer/keyed_speed.h"
#include "keyer/speed_model.h"
#include "keyer/timing.h"
#include "operator/cwdaemon_keyer.h"
#include "operator/host_keyer.h"
#include "operator/host_keyer_window.h"
#include "operator/send_queue.h"
#include "operator/sender.h"
#include "operator/winkeyer_keyer.h"
#include "platform/process/time_source.h"
#include "platform/serial/com_port.h"
#include "platform/widgets/controls.h"
#include "platform/widgets/dialog_presenter.h"
#include "platform/widgets/spin_edit.h"
#include "platform/widgets/status_bar.h"
#include "settings/keyer_settings_file.h"
#include "settings/keying_interface_settings.h"
#include "settings/network_settings.h"
#include "settings/paddle_settings.h"
#include "settings/sidetone_settings.h"
#include "settings/winkeyer_settings.h"
#include "sidetone/sidetone.h"

#include <QLabel>
#include <QMainWindow>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class PaddleSender;

namespace platform {
class LineBackend;
class StopKeyWatch;
class ValueLabel;
} // namespace platform

// What the operator window is built with: production passes the executable's folder, the real
// serial port, the local clock and modal boxes; tests pass their own.
struct OperatorServices {
    QString settingsFolder;
    std::unique_ptr<platform::LineBackend> backend;
    platform::TimeSource clock;
    platform::DialogPresenter* dialogs = nullptr;
    // The monotonic clock that times each keyed character from outside its element loop, for
    // the speed a send was keyed at; none: the keyed speed is not measured.
    std::function<std::chrono::steady_clock::time_point()> monotonic = [] {
        return std::chrono::steady_clock::now();
    };
    // The sound of the sidetone; none (silence) when not given.
    std::unique_ptr<sidetone::ToneOutput> tone;
};

// The operator window: keyboard line, type-ahead, speed, calibration and the serial port.
//
// Its controls, state and handlers keep the designer's names and are its own: the keyer memory
// window and the program talk to it through the methods below. Tests and benchmarks reach the
// rest through their WindowParts, a friend.
class TcwFm : public QMainWindow, public HostKeyerWindow {
    friend class WindowParts;

public:
    explicit TcwFm(OperatorServices seams, QWidget* parent = nullptr);
    ~TcwFm() override;

    // The keyer memory window: shown and hidden by "Mem" and Ctrl+M; `memoryDText` gives its
    // memory D text (read at every Message 4 send), `save` runs its SAVE (Exit, toolbar).
    // Detached when it is destroyed.
    void attachMemoryWindow(QWidget* window, std::function<QString()> memoryDText,
                            std::function<void()> save);
    void detachMemoryWindow();
    // The operator window's part of the keyer settings file: the message and call-sign button
    // captions, the speed and factor boxes (the speed first: its change recomputes the speed
    // model with the factor it finds), and the first three messages whole in the message boxes.
    void showKeyerSettings(const settings::KeyerSettings& file);
    // The speed and factor boxes as SAVE stores them.
    int speedBoxValue() const;
    int factorBoxValue() const;

    // The keying line: the one chosen in the memory window (selectedLine) and the one in force
    // (keyingLine). chooseKeyingLine() stores the selection as the keying line (port choice file
    // rewritten; throws settings::FileError) and puts a line that becomes the keying line at key
    // up, also when the write fails.
    const QString& selectedLine() const { return Selected_Line; }
    void selectKeyingLine(const QString& line) { Selected_Line = line; }
    const QString& keyingLine() const { return Keying_Line; }
    void chooseKeyingLine();
    // The fourth status-bar panel: the keying line, marked when key down is the line asserted,
    // and the PTT line with whether PTT is on.
    void showKeyingLine();

    const QString& settingsFolder() const { return m_settingsFolder; }
    // Where the boxes and the beep of both windows go.
    platform::DialogPresenter& dialogs() const { return *m_dialogs; }

    // The end the system asks for (SIGTERM, SIGINT, SIGHUP, SIGQUIT): a TUNE hold ends, the
    // keying line goes to key up and the closing steps run as for the close button; the program
    // ends even when a file cannot be written (the error goes to standard error).
    void endOnRequest();
    // Before the program is stopped on request (Ctrl+Z): every hold ends and the keying line
    // goes to key up, so that nothing stays keyed while the program cannot run.
    void keyUpForStop();
    // True once the window has closed for good: sends and calibration runs stop keying.
    bool ended() const { return m_ended; }

    // The speed the last send was keyed at (keyed_speed.cpp), measured outside the element loops:
    // shown on the speed panel's hint; a send of 20 units or more keyed more than 10 % off the
    // set speed is told in a box that offers a calibration. Calibration runs are not judged.
    const std::optional<keyer::KeyedSpeed>& lastKeyedSpeed() const { return m_lastKeyedSpeed; }

    // The paddle on the serial port's inputs (paddle.cpp), for the interface dialog: its
    // contacts now (also with transmit off), its problem text, its decoded text as it comes
    // (onDecoded). Null until the window's creation steps have run.
    PaddleSender* paddle() const { return m_paddle.get(); }
    // New paddle settings: in force at once (the port re-opened or re-attached) and stored in
    // section Paddle of the serial settings file.
    void setPaddleSettings(const settings::PaddleSettings& s);

private:
    // Keying state shared with the settings files.
    keyer::SpeedModel speed; // Timing_Adjust and Unit_Count
    QString Keying_Line;
    QString Selected_Line;
    QString Port_Field_1;
    QString Port_Field_2;
    double Measured_WPM = 0;

    // Controls (designer names).
    platform::Memo* memo1;
    platform::Edit* Edit1;
    platform::Memo* Memo3;
    platform::Button* Button3;
    platform::Button* Button15;
    platform::Button* Button28;
    platform::SpinEdit* SpinEdit1;
    platform::SpinEdit* SpinEdit2;
    platform::SpinEdit* SpinEdit3;
    platform::SpeedButton* SpeedButton5;
    platform::SpeedButton* SpeedButton3;
    platform::Button* Button2;
    platform::Button* Button18;
    platform::Button* Button19;
    platform::Button* Button4;
    platform::Button* Button10;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label11;
    QLabel* Label12;
    QLabel* Label13;
    platform::StatusBar* StatusBar1;

    // Stored-message sending and TUNE (placed by the layout; handlers in messages.cpp, tune.cpp).
    platform::Edit* Edit2;         // message 1 box
    platform::Edit* Edit3;         // message 2 box
    platform::Edit* Edit4;         // message 3 box
    platform::Edit* Edit5;         // serial-message box
    platform::Edit* Edit6;         // call entry box
    platform::SpinEdit* SpinEdit4; // serial counter
    platform::Button* Button11;
    platform::Button* Button13;
    platform::Button* Button14;
    platform::Button* Button21;
    platform::Button* Button22;
    platform::Button* Button23;
    platform::Button* Button24;
    platform::Button* Button25;
    platform::Button* Button26;
    platform::Button* Button27;
    platform::Button* Button29;
    platform::Button* Button31; // TUNE

    // Toolbar buttons of this window's own commands (commands.cpp).
    platform::SpeedButton* SpeedButton1; // yellow picture: not available yet
    platform::SpeedButton* SpeedButton2; // left arrow: not available yet
    platform::Button* BitBtn1;           // "Mem": shows or hides the keyer memory window
    platform::SpeedButton* SpeedButton6; // floppy disk: saves the keyer settings
    platform::SpeedButton* SpeedButton7; // "EXIT": not available yet, does not exit

    // Main menu items (menus.cpp).
    QAction* Exit1;
    QAction* Calibratewpm1;
    QAction* Calibrate2;
    QAction* SendMsg11; // F1 .. F6: the clicks of Message 1 .. Message 6
    QAction* SendMsg21;
    QAction* SendMsg31;
    QAction* SendMsg41;
    QAction* SendMsg51;
    QAction* SendMsg61;
    QAction* SendCallsign1; // F7: the click of Message 7
    QAction* Configure2;
    QAction* setup1;
    QAction* SaveMessagesandSettings1; // Ctrl+S
    QAction* ShowMemorySlots1;         // Ctrl+M
    QAction* ClearCWKeyboard1;         // no handler
    QAction* ClearTypeAhead1;          // no handler
    QMenu* Help1;                      // opening it shows the help text
    QAction* Help2;                    // no handler
    QAction* About2;

    std::unique_ptr<platform::TComPort> ComPort1;

    // The keyer memory window and what the operator window needs of it (attachMemoryWindow).
    std::function<QString()> memoryDText;
    std::function<void()> saveKeyerSettings;
    QWidget* memoryWindow = nullptr;

    // Character keyer and speed model.
    void Send_Character(char ch);
    void init_CW();
    void Button2Click();
    void SpinEdit1Change();
    // The inner loop count box's value, parsed at every change of its text, so that the read in
    // every pass of a unit is a plain load; followInnerLoopCount() starts the following.
    std::int32_t innerLoopCount() const { return m_innerLoopCount; }
    void followInnerLoopCount();

    // Keyboard line, type-ahead.
    void memo1Change();
    void Button3Click();
    void Button15Click();
    void Button28Click();

    // Speed calibration.
    void Button18Click();
    void Button19Click();
    void Button4Click();
    void Button10Click();
    void Calibratewpm1Click();
    void SpeedButton3Click();
    void Calibrate2Click();
    void FormShow();
    // True while a converge run or a test run is under way (nested ones included).
    bool calibrating() const { return m_calibrations > 0; }

    // Stored-message sending and the serial number (messages.cpp).
    void Button11Click();
    void Button13Click();
    void Button14Click();
    void Button21Click();
    void Button22Click();
    void Button23Click();
    void Button24Click();
    void Button29Click();
    void Button27Click();

    // TUNE hold (tune.cpp).
    void Button31Click();

    // Stopping what is keyed (stop.cpp): Escape from either window, "Short-Cuts" > "Stop
    // Sending" and the toolbar's "Stop" end every send in progress after the element under way,
    // the sends waiting, a calibration, the network's text and tune, and TUNE; both lines go to
    // rest, PTT off after its tail. What was stopped is said to the screen reader.
    QAction* StopSending1 = nullptr;
    platform::SpeedButton* StopButton = nullptr;
    void StopSending1Click();
    void buildStopControls();
    // Whether a change event of `source` for the screen reader is held back now (stop.cpp).
    bool holdsBackUpdateOf(const QObject* source) const;
    // Sees Escape pressed while a character is keyed, so that the character stops after its unit.
    std::unique_ptr<platform::StopKeyWatch> m_stopKeyWatch;
    // The sends of the operator's commands, one at a time; they wait for a calibration too.
    SendQueue m_sendQueue{[this] { return calibrating(); }};
    // A command's send (`name` as the screen reader says it: "message 1"): started at once when
    // nothing is being sent, else queued behind what is; its start and end are said.
    void requestSend(const QString& name, std::function<void()> send);
    // The sends that waited for a calibration start, from the message loop.
    void runWaitingSends();

    // Help, about, setup and toolbar commands (commands.cpp).
    void setup1Click();
    void Help1Click();
    void About2Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton7Click();
    void Configure2Click();
    void BitBtn1Click();
    void ShowMemorySlots1Click();
    void SpeedButton6Click();
    void SaveMessagesandSettings1Click();
    void StatusBar1Resize();

    // Lifecycle.
    void FormCreate();
    void Exit1Click();
    // Ends the tune holds (a network tune, and the operator's TUNE, whose caption follows), so
    // that nothing keys the line beyond a character.
    void endTuneHolds();
    // Whether the operator's TUNE hold is on (the lines' owner has it from its first moment to
    // its last), and its caption from that.
    bool Tuning() const {
        return ComPort1->lines().heldLine(platform::KeyingLines::kOperator) != keyer::KeyLine::None;
    }
    void showTune();
    bool m_tuneEndDueAtClose = false; // Exit released the hold's DTR; the TUNE press is still due
    // Ends every hold: the tune holds, then a logger's PTT and a send's tail, both lines at rest.
    void endEveryHold();
    // The closing steps; throws when the port choice file cannot be written.
    void FormClose();

    // What the process that guards the keying lines reports (see platform::GuardEvent): a guard
    // that could not be replaced, or one that put the key up while the program was stopped, is
    // told to the operator.
    void guardEvent(platform::GuardEvent event);

    // Stores the keying line choice: both port fields "one", the keying line from the selection,
    // and the port choice file rewritten. Throws settings::FileError.
    void storeKeyingLineChoice();

    // Network keying (network_setup.cpp): programs on this computer key through the keyboard
    // line over UDP. The settings are read at creation and stored by the closing steps; the
    // keyer listens from the end of the start-up calibration to the end of the program.
    QAction* NetworkKeying1 = nullptr; // "Configure" > "Network Keying"
    void NetworkKeying1Click();
    void setUpNetworkKeying();
    void startNetworkKeying();
    void stopNetworkKeying();
    void listenOnNetwork();
    settings::NetworkKeyingSettings networkKeying; // in force
    // The programs that key through this window (host_keyers.cpp); the UDP logger's is one.
    std::vector<std::unique_ptr<HostKeyer>> m_hostKeyers;
    CwdaemonKeyer* networkKeyer = nullptr; // the UDP logger's, owned by m_hostKeyers
    // The WinKeyer port (winkeyer_setup.cpp): a host that drives a hardware keyer keys through
    // a pseudo-terminal; its settings (section WinKeyer) are read at creation and the port is
    // opened when the start-up calibration has ended, with the network keying.
    void setUpWinKeyer();
    QAction* WinKeyerPort1 = nullptr; // "Configure" > "WinKeyer Port" (winkeyer_port.cpp)
    void WinKeyerPort1Click();
    void startWinKeyer();
    // Puts `chosen` in force: the port opened (made when it was not there), moved or closed; a
    // port that cannot be opened is told in a box. Before the start-up calibration has ended it
    // is only kept, to be applied then.
    void applyWinKeyerSettings(const settings::WinKeyerSettings& chosen);
    settings::WinKeyerSettings winKeyerSettings; // in force
    WinKeyerKeyer* winKeyer = nullptr;           // owned by m_hostKeyers
    enum class NetworkPhase { BeforeCalibration, Running, Ended };
    NetworkPhase networkPhase = NetworkPhase::BeforeCalibration;

    // Keying polarity (keying_interface.cpp): which level of the keying line is key down. Read
    // from the serial settings file before the port opens; "Configure" > "Keying Polarity"
    // changes it at once (a hold ends first) and stores it.
    QAction* KeyingPolarity1 = nullptr;
    void KeyingPolarity1Click();
    void setKeyDownLevel(settings::KeyDownLevel level);
    void loadKeyDownLevel();
    void storeKeyDownLevel();
    // In force in the lines' owner, which the file's value is read into before the port opens.
    settings::KeyDownLevel keyDownLevel() const { return ComPort1->keyDownLevel(); }
    // The PTT line, its lead and its tail (section KeyingLine too), chosen in the same dialog;
    // in force in the lines' owner too.
    settings::PttSettings ptt() const;
    void setPtt(const settings::PttSettings& chosen);
    void loadPtt();
    void storePtt();
    // The paddle's settings in force (section Paddle), chosen in the same dialog; the dialog's
    // indicator reads the contacts as wired there.
    settings::PaddleSettings paddleSettings() const;
    std::optional<keyer::Contacts> paddleContactsHeld(const settings::PaddleSettings& s);
    // What the lines' owner reports after a change: the panel, the TUNE caption and network
    // text that waited for a hold to end.
    void linesChanged();

    // Sidetone and transmit off (sidetone.cpp): a tone on the sound card that follows the key,
    // and a switch that keeps both lines at rest while everything else runs, so that the operator
    // practises by the sidetone alone. Read from section Sidetone of the serial settings file
    // before the port opens; stored at every change.
    QAction* Sidetone1 = nullptr;                       // "Configure" > "Sidetone"
    QAction* TransmitOff1 = nullptr;                    // "Configure" > "Transmit Off" (Ctrl+T)
    platform::SpeedButton* TransmitOffButton = nullptr; // its toolbar button
    void Sidetone1Click();
    void TransmitOff1Click();
    void setTransmitOff(bool off);
    bool transmitOff() const { return ComPort1->transmitOff(); }
    // Pitch, volume and the operator's switch, from the dialog: in force at once and stored.
    void setSidetoneSettings(int pitch, int volume, bool enabled);
    settings::SidetoneSettings sidetoneSettings; // the operator's, in force
    std::unique_ptr<sidetone::Sidetone> sidetone;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Three units at key up when a hold has ended since the last character.
    void keyGapAfterHold();

    // Timing (timing.cpp): spacing, holding the set speed and the shaping of the elements, kept
    // in section Timing of the serial settings file; "Configure" > "Timing" sets them.
    keyer::TimingSettings m_timing;      // the operator's, in force
    std::int64_t m_keyUpUnits = 1 << 20; // units at key up since the last key-down
    std::chrono::steady_clock::time_point m_lastCharacterEnd{};
    // Busy-loop steps waited by the keyer since the start: the work its units were made of.
    std::int64_t m_stepsKeyed = 0;
    // The shaping of a character: the operator's, or the one of the host whose text it is.
    keyer::TimingSettings timingInForce(const HostKeyer* host) const;
    bool pausedForAWord(const keyer::TimingSettings& timing) const;
    // Busy-loop steps of one unit of a character keyed with `spacing` at the set speed.
    std::int64_t unitStepsFor(keyer::Spacing spacing) const;
    keyer::CharacterPlan planCharacter(const std::string& elements,
                                       const keyer::TimingSettings& timing,
                                       bool firstAfterPause) const;
    QAction* Timing1 = nullptr; // "Configure" > "Timing"
    void Timing1Click();
    // The timing chosen: in force from the next character, and stored. A change of spacing
    // rescales the calibration factor to the new word's units.
    void setTiming(const keyer::TimingSettings& chosen);
    void loadTimingSettings();
    void storeTimingSettings();
    // At the end of the program: no TUNE hold left active.
    void releaseLinesAtEnd();
    // Closes the boxes and dialogs that wait for an answer.
    void closeModalWindows();

    static constexpr int kClientWidth = 420;
    static constexpr int kClientHeight = 260;

    void buildLayout();
    // The transmit-off switch in the toolbar and the menu, the sidetone's failure report.
    void buildSidetoneControls();
    void loadSidetoneSettings();
    void storeSidetoneSettings();
    // The caption and the switch's check mark and screen-reader name follow transmit off.
    void showTransmitOff();
    void buildToolbar(QWidget* client);
    void buildMenu();
    // Screen-reader names, the order of Tab moves and the key that opens the menu bar.
    void nameControls();
    void describeKeyboardLine();
    // What decides whether the rig transmits (port, keying line, transmit off, a held key, PTT,
    // the guard, the sidetone, the speed keyed) in the title, the status bar's reading and the
    // keyboard line's description; run after every change of one of them (accessibility.cpp).
    void showOperatingState();
    QString operatingStateSummary() const;
    QString nothingKeyedReason() const; // empty where letters key the rig
    bool m_keyingUnprotected = false;   // the line guard has ended for good or never started
    QString m_sidetoneProblem;          // why the sidetone does not sound; empty: it works
    void orderTabMoves();
    void buildMenuKey();
    // What the keyboard line holds after each character of a send.
    enum class SentCharacters { Kept, Cleared };
    // Each character appended to the line and keyed by its echo with the context `each` (a
    // character of this text); `measure`: a send of its own, or part of its caller's.
    void sendTextThroughKeyboardLine(
        const QString& text, SentCharacters sent = SentCharacters::Kept,
        Sender::Measure measure = Sender::Measure::OwnSend,
        Sender::Context each = Sender::by(Sender::Context::By::OperatorSend));
    void sendMessage(const QString& source, SentCharacters sent = SentCharacters::Kept);
    void sendSerialNumber();
    void sendTypeAhead();

    // What the sender measured of a send that ended (keyed_speed.cpp).
    void sendMeasured(const std::optional<keyer::KeyedSpeed>& speed);
    void showKeyedSpeed(const keyer::KeyedSpeed& speed);
    void offerCalibration(const keyer::KeyedSpeed& speed);
    // "Hold the set speed": the factor refined from a send's measured speed.
    void holdTheSetSpeed(const keyer::KeyedSpeed& keyed);
    std::optional<std::int32_t> m_heldFrom; // the factor before the last move
    // The speed panel's hint: the keying priority and, once measured, the last send's speed.
    void showSpeedPanelHint();

    QString m_settingsFolder;
    platform::TimeSource m_clock;
    std::optional<keyer::KeyedSpeed> m_lastKeyedSpeed;
    // The last send measured during a calibration, and the last test run as measured.
    std::optional<keyer::KeyedSpeed> m_testRunMeasure;
    std::optional<keyer::TestRun> m_lastTestRun;
    // A calibration was offered for a send off the set speed: not again until a send is keyed
    // within the tolerance or a calibration has run.
    bool m_calibrationOffered = false;
    platform::DialogPresenter* m_dialogs;
    bool m_shown = false;
    bool m_ended = false;        // closed for good
    bool m_endRequested = false; // closing on a signal
    std::int32_t m_innerLoopCount = 0;
    // Calibration runs under way; see calibrating(). CalibrationRun counts them.
    int m_calibrations = 0;
    friend class CalibrationRun;
    // What a send is: each character's context, the stop sources, the PTT bracket, nesting,
    // the stop count and the keyed speed (operator/sender.h). Made after the port, whose lines
    // it brackets; its stop sources are added by buildStopControls().
    Sender m_sender;

    // The paddle (paddle.cpp): one more sender, built once the port is open; destroyed before
    // the port, whose descriptor its watch reads.
    std::unique_ptr<PaddleSender> m_paddle;
    platform::ValueLabel* PaddleText = nullptr; // what the paddle sent, decoded
    QString m_paddleSent;                       // its last characters
    QString m_paddleWord;                       // the word under way, said when it ends
    bool m_paddleBreakInDue = false;            // a break-in waits for the paddle's send
    void buildPaddle();
    void tellPaddleProblem();
    void runPaddle();
    // A contact closed while another send keys: every send stopped after its element, then
    // paddleTakesOver(); the paddle's send follows from the message loop when `runFollows`
    // (else it is under way already).
    void paddleBreaksIn(bool runFollows);
    // The sends waiting and the hosts' text dropped (the type-ahead box keeps its text).
    void paddleTakesOver();
    void sayFactorKeptAfterCalibration();
    void showPaddleText(const QString& text);
    // Around a change of the keying port (its descriptor), and of its lines (the supply check).
    void paddlePortClosing();
    void paddlePortOpened();

    // What a host keyer asks of the window (host_keyers.cpp).
    void hostTextStarts(HostKeyer& host) override;
    void hostSendBegins(HostKeyer& host) override;
    void hostSendEnds(HostKeyer& host) override;
    void keyHostCharacter(HostKeyer& host, char c, std::function<void()> atLastKeyUp) override;
    int hostSpeed() const override;
    void setHostSpeed(int wpm) override;
    bool hostMayKey() const override;
    platform::KeyingLines& hostLines() override;
    bool operatorTuning() const override;
    void setHostSidetonePitch(int hz) override;
    void setHostSidetoneVolume(int percent) override;
};
