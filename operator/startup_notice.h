#pragma once

#include <QDialog>

// A small window that stands in for the operator window while the start-up calibration keys the
// line, so that the operator (and a screen reader, which has no window to read before) knows why
// nothing shows yet and that the transmitter is being keyed. It takes no key of its own: Escape
// reaches the window's Stop, which ends the calibration.
class StartupNotice : public QDialog {
public:
    StartupNotice(int seconds, QWidget* parent);

    const QString& text() const { return m_text; }

private:
    QString m_text;
};
