#pragma once

#include <QWidget>

class TcwFm;

// The keyer memory window: a tool window created hidden at start and shown or hidden from the
// operator window.
class TkeyerControl : public QWidget {
public:
    explicit TkeyerControl(TcwFm& cwFm, QWidget* parent = nullptr);

    // The creation step of the window.
    void FormCreate();

private:
    TcwFm& m_cwFm;
};
