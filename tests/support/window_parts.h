/*
 * Opens up a TcwFm to tests through a thin object that holds one reference to the window and keeps
 * no state of its own. A test calls parts() with the window or a pointer to it, then reaches
 * through the returned temporary to a member, to a function of the window, or to a widget looked
 * up by name. Whatever is returned by reference lies in the window and not in the temporary, so it
 * stays usable after the statement ends, for as long as the window lives. Nothing here checks,
 * locks or copies the window's state beforehand, so a change made through a reference takes effect
 * on the live window at once.
 */
#pragma once

#include "operator/morse.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <utility>

// The operator window's controls, state and handlers, for tests and benchmarks. The window keeps
// them to itself; this friend hands each out by its own name: a field as a reference
// (parts(w).Tuning() = true), a handler or helper called through (parts(w).Button31Click()).
class WindowParts {
public:
    // Stores the reference and does nothing else, so making one of these for a single call costs
    // next to nothing. Copies of the object all work on the same window.
    explicit WindowParts(TcwFm& w) : m_w(w) {}

    // A control by its designer name ("Button31", "memo1", "StatusBar1", ...); none for a name
    // the window does not have.
    QWidget* control(const QString& name) {
        // Built anew on each call, because the pointers belong to this one window. A static table
        // would keep handing out the widgets of the first window asked about, even for a second
        // window or after the first was destroyed.
        const QHash<QString, QWidget*> controls = {
            {"SpeedButton1", m_w.SpeedButton1},
            {"SpeedButton2", m_w.SpeedButton2},
            {"SpeedButton5", m_w.SpeedButton5},
            {"SpinEdit1", m_w.SpinEdit1},
            {"SpeedButton3", m_w.SpeedButton3},
            {"BitBtn1", m_w.BitBtn1},
            {"SpeedButton6", m_w.SpeedButton6},
            {"SpeedButton7", m_w.SpeedButton7},
            {"memo1", m_w.memo1},
            {"Memo3", m_w.Memo3},
            {"Button31", m_w.Button31},
            {"Button3", m_w.Button3},
            {"Button15", m_w.Button15},
            {"Button11", m_w.Button11},
            {"Edit2", m_w.Edit2},
            {"Button28", m_w.Button28},
            {"Button13", m_w.Button13},
            {"Edit3", m_w.Edit3},
            {"Button21", m_w.Button21},
            {"Button22", m_w.Button22},
            {"Button14", m_w.Button14},
            {"Edit4", m_w.Edit4},
            {"Button23", m_w.Button23},
            {"Button24", m_w.Button24},
            {"Button25", m_w.Button25},
            {"Button26", m_w.Button26},
            {"Label7", m_w.Label7},
            {"Label13", m_w.Label13},
            {"Label8", m_w.Label8},
            {"Edit6", m_w.Edit6},
            {"Button29", m_w.Button29},
            {"Edit5", m_w.Edit5},
            {"SpinEdit4", m_w.SpinEdit4},
            {"Button27", m_w.Button27},
            {"Edit1", m_w.Edit1},
            {"StatusBar1", m_w.StatusBar1},
        };
        // value() gives a null pointer for a key that is not in the table, so a caller must test
        // the result before using it. The match is exact, including case: "memo1" is found,
        // "Memo1" is not. The table is also shorter than the list of accessors below:
        // control("SpinEdit2") is null although SpinEdit2() exists.
        return controls.value(name);
    }

    // The auto& return type hands out the member itself, so an assignment writes into the window.
    // A caller who wants to keep the reference must write auto& as well; plain auto takes a copy
    // that no longer follows the window. For a control, the reference is to the window's own
    // pointer member, not to the widget.
    auto& speed() { return m_w.speed; }
    auto& Keying_Line() { return m_w.Keying_Line; }
    auto& Selected_Line() { return m_w.Selected_Line; }
    // A call into the window that returns a bool by value: it can be read here, not assigned.
    bool Tuning() { return m_w.Tuning(); }
    auto& Measured_WPM() { return m_w.Measured_WPM; }
    auto& memo1() { return m_w.memo1; }
    auto& Edit1() { return m_w.Edit1; }
    auto& Memo3() { return m_w.Memo3; }
    auto& Button3() { return m_w.Button3; }
    auto& Button15() { return m_w.Button15; }
    auto& Button28() { return m_w.Button28; }
    auto& SpinEdit1() { return m_w.SpinEdit1; }
    auto& SpinEdit2() { return m_w.SpinEdit2; }
    auto& SpinEdit3() { return m_w.SpinEdit3; }
    auto& SpeedButton5() { return m_w.SpeedButton5; }
    auto& SpeedButton3() { return m_w.SpeedButton3; }
    auto& Button2() { return m_w.Button2; }
    auto& Button18() { return m_w.Button18; }
    auto& Button19() { return m_w.Button19; }
    auto& Button4() { return m_w.Button4; }
    auto& Button10() { return m_w.Button10; }
    auto& Label4() { return m_w.Label4; }
    auto& Label5() { return m_w.Label5; }
    auto& Label6() { return m_w.Label6; }
    auto& Label7() { return m_w.Label7; }
    auto& Label8() { return m_w.Label8; }
    auto& Label9() { return m_w.Label9; }
    auto& Label10() { return m_w.Label10; }
    auto& Label11() { return m_w.Label11; }
    auto& Label12() { return m_w.Label12; }
    auto& Label13() { return m_w.Label13; }
    auto& StatusBar1() { return m_w.StatusBar1; }
    auto& Edit2() { return m_w.Edit2; }
    auto& Edit3() { return m_w.Edit3; }
    auto& Edit4() { return m_w.Edit4; }
    auto& Edit5() { return m_w.Edit5; }
    auto& Edit6() { return m_w.Edit6; }
    auto& SpinEdit4() { return m_w.SpinEdit4; }
    auto& Button11() { return m_w.Button11; }
    auto& Button13() { return m_w.Button13; }
    auto& Button14() { return m_w.Button14; }
    auto& Button21() { return m_w.Button21; }
    auto& Button22() { return m_w.Button22; }
    auto& Button23() { return m_w.Button23; }
    auto& Button24() { return m_w.Button24; }
    auto& Button25() { return m_w.Button25; }
    auto& Button26() { return m_w.Button26; }
    auto& Button27() { return m_w.Button27; }
    auto& Button29() { return m_w.Button29; }
    auto& Button31() { return m_w.Button31; }
    auto& SpeedButton1() { return m_w.SpeedButton1; }
    auto& SpeedButton2() { return m_w.SpeedButton2; }
    auto& BitBtn1() { return m_w.BitBtn1; }
    auto& SpeedButton6() { return m_w.SpeedButton6; }
    auto& SpeedButton7() { return m_w.SpeedButton7; }
    auto& Exit1() { return m_w.Exit1; }
    auto& Calibratewpm1() { return m_w.Calibratewpm1; }
    auto& Calibrate2() { return m_w.Calibrate2; }
    auto& SendMsg11() { return m_w.SendMsg11; }
    auto& StopSending1() { return m_w.StopSending1; }
    auto& StopButton() { return m_w.StopButton; }
    // Runs the handler, while StopSending1() above hands out the member of that name. The same
    // split holds for the other names ending in Click.
    void StopSending1Click() { m_w.StopSending1Click(); }
    bool calibrating() const { return m_w.calibrating(); }
    // The queue itself, not a snapshot: entries added or removed through this reference change
    // what the window holds.
    auto& sendQueue() { return m_w.m_sendQueue; }
    bool holdsBackUpdateOf(const QObject* source) const { return m_w.holdsBackUpdateOf(source); }
    auto& SendMsg21() { return m_w.SendMsg21; }
    auto& SendMsg31() { return m_w.SendMsg31; }
    auto& SendMsg41() { return m_w.SendMsg41; }
    auto& SendMsg51() { return m_w.SendMsg51; }
    auto& SendMsg61() { return m_w.SendMsg61; }
    auto& SendCallsign1() { return m_w.SendCallsign1; }
    auto& Configure2() { return m_w.Configure2; }
    auto& setup1() { return m_w.setup1; }
    auto& SaveMessagesandSettings1() { return m_w.SaveMessagesandSettings1; }
    auto& ShowMemorySlots1() { return m_w.ShowMemorySlots1; }
    auto& ClearCWKeyboard1() { return m_w.ClearCWKeyboard1; }
    auto& ClearTypeAhead1() { return m_w.ClearTypeAhead1; }
    auto& Help1() { return m_w.Help1; }
    auto& Help2() { return m_w.Help2; }
    auto& About2() { return m_w.About2; }
    auto& ComPort1() { return m_w.ComPort1; }
    auto& memoryDText() { return m_w.memoryDText; }
    auto& saveKeyerSettings() { return m_w.saveKeyerSettings; }
    auto& NetworkKeying1() { return m_w.NetworkKeying1; }
    auto& WinKeyerPort1() { return m_w.WinKeyerPort1; }
    auto& winKeyerSettings() { return m_w.winKeyerSettings; }
    auto& networkKeying() { return m_w.networkKeying; }
    auto& networkKeyer() { return m_w.networkKeyer; }
    auto& PaddleText() { return m_w.PaddleText; }
    settings::KeyDownLevel keyDownLevel() { return m_w.keyDownLevel(); }
    settings::PaddleSettings paddleSettings() { return m_w.paddleSettings(); }
    auto& winKeyer() { return m_w.winKeyer; }
    auto& TransmitOff1() { return m_w.TransmitOff1; }
    auto& TransmitOffButton() { return m_w.TransmitOffButton; }
    // Writing through this reference changes the field alone. setSidetoneSettings() below goes
    // through the window's own function instead, so the two are not interchangeable in a test.
    auto& sidetoneSettings() { return m_w.sidetoneSettings; }
    auto& sidetone() { return m_w.sidetone; }
    auto& Timing1() { return m_w.Timing1; }
    auto& timing() { return m_w.m_timing; }
    // Returned by value, so the number does not move on after the call. To count the steps of one
    // action, read it before and after: 40 and then 52 means 12 steps.
    std::int64_t stepsKeyed() const { return m_w.m_stepsKeyed; }
    // This and the wrappers below pass their arguments on unchanged, so the window's own overloads
    // and default arguments apply, and decltype(auto) keeps a void or reference result as it is. A
    // bare braced list cannot be deduced for A, so a caller has to name the type of such an
    // argument.
    template <typename... A> decltype(auto) setTiming(A&&... a) {
        return m_w.setTiming(std::forward<A>(a)...);
    }

    template <typename... A> decltype(auto) Send_Character(A&&... a) {
        return m_w.Send_Character(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) init_CW(A&&... a) {
        return m_w.init_CW(std::forward<A>(a)...);
    }
    // Calling a handler this way sends no mouse event and no signal, so it is entered even when
    // its control is disabled or hidden. To test the path from the user's click, act on the widget
    // instead.
    template <typename... A> decltype(auto) Button2Click(A&&... a) {
        return m_w.Button2Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) memo1Change(A&&... a) {
        return m_w.memo1Change(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button15Click(A&&... a) {
        return m_w.Button15Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button18Click(A&&... a) {
        return m_w.Button18Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button4Click(A&&... a) {
        return m_w.Button4Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button10Click(A&&... a) {
        return m_w.Button10Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Calibrate2Click(A&&... a) {
        return m_w.Calibrate2Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) FormShow(A&&... a) {
        return m_w.FormShow(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button11Click(A&&... a) {
        return m_w.Button11Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button27Click(A&&... a) {
        return m_w.Button27Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Button31Click(A&&... a) {
        return m_w.Button31Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Configure2Click(A&&... a) {
        return m_w.Configure2Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) BitBtn1Click(A&&... a) {
        return m_w.BitBtn1Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) Exit1Click(A&&... a) {
        return m_w.Exit1Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) storeKeyingLineChoice(A&&... a) {
        return m_w.storeKeyingLineChoice(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) KeyingPolarity1Click(A&&... a) {
        return m_w.KeyingPolarity1Click(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) setTransmitOff(A&&... a) {
        return m_w.setTransmitOff(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) transmitOff(A&&... a) {
        return m_w.transmitOff(std::forward<A>(a)...);
    }
    template <typename... A> decltype(auto) setSidetoneSettings(A&&... a) {
        return m_w.setSidetoneSettings(std::forward<A>(a)...);
    }

private:
    // Not owned. The window must outlive this object and the references taken through it.
    TcwFm& m_w;
};

// Chosen for a plain window object, since the template below would have to add const to match it.
inline WindowParts parts(TcwFm& w) {
    return WindowParts(w);
}
// The pointer must not be null, as it is dereferenced without a check. For a TcwFm* this fits as
// well as the template does, and the non-template wins.
inline WindowParts parts(TcwFm* w) {
    return WindowParts(*w);
}
// Takes whatever yields a window through *, such as a std::unique_ptr, or a pointer to a subclass.
// It is passed by const reference, so ownership stays with the caller, and an empty smart pointer
// must not be passed.
template <typename Pointer> WindowParts parts(const Pointer& w) {
    return WindowParts(*w);
}
