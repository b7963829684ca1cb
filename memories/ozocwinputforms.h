#pragma once

#include "platform/widgets/controls.h"
#include "platform/widgets/radio_group.h"

#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QTabWidget;
class TcwFm;

// The keyer memory window "Keyer Management": the memory names and texts A to H, the own call
// sign and the keying line choice. A tool window created hidden at start (its creation runs
// LOAD) and shown or hidden from the operator window. It reaches the operator window only for
// LOAD, SAVE and the line choice.
class TkeyerControl : public QWidget {
public:
    explicit TkeyerControl(TcwFm& cwFm, QWidget* parent = nullptr);
    ~TkeyerControl() override;

    // Message fields of memories A to H and their name fields (designer names).
    platform::Edit* Edit1;
    platform::Edit* Edit2;
    platform::Edit* Edit3;
    platform::Edit* Edit4;
    platform::Edit* Edit5;
    platform::Edit* Edit6;
    platform::Edit* Edit16; // G
    platform::Edit* Edit17; // H
    platform::Edit* Edit7;
    platform::Edit* Edit8;
    platform::Edit* Edit9;
    platform::Edit* Edit10;
    platform::Edit* Edit11;
    platform::Edit* Edit12;
    platform::Edit* Edit14; // G
    platform::Edit* Edit15; // H
    platform::Edit* Edit13; // own call sign

    QTabWidget* PageControl1;
    QWidget* TabSheet1; // "Keyer Memories"
    QWidget* TabSheet2; // "Other"
    QLabel* LabelName;
    QLabel* LabelMessage;
    QLabel* Panel1;
    QLabel* Panel2;
    platform::Button* Button6; // LOAD
    platform::Button* Button7; // SAVE
    platform::RadioGroup* RadioGroup1;
    platform::Button* Button1; // "< Save"
    platform::Button* BitBtn1; // "Close"

    // The creation step: LOAD.
    void FormCreate();
    // The show step: the radio item that matches the selected line.
    void FormShow();
    // The 24-character rule of message fields A to F; Edit6Change also serves fields G and H.
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void Edit5Change();
    void Edit6Change();
    // The line choice of "CW Output Port".
    void RadioGroup1Click();
    // "< Save": stores the keying line choice. Throws settings::FileError.
    void Button1Click();
    // LOAD of the keyer settings file. Throws keyer::ConvertError at a speed or factor line that
    // is not a number; the steps before it stay done.
    void Button6Click();
    // SAVE of the keyer settings file. Throws settings::FileError.
    void Button7Click();
    // "Close": hides the window.
    void BitBtn1Click();

    // Message fields A to F and name fields A to F, in file order.
    std::array<platform::Edit*, 6> messageFields() const;
    std::array<platform::Edit*, 6> nameFields() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int kClientWidth = 443;
    static constexpr int kClientHeight = 277;
    // The length of message fields A to F, whatever the header above them says.
    static constexpr int kMessageLimit = 24;

    void buildLayout();
    // Screen-reader names and the order of Tab moves.
    void nameControls();
    void orderTabMoves();
    void bindHandlers();
    void holdMessageLimit(platform::Edit* field);

    TcwFm& m_cwFm;
};
