/*
 * Builds the notice in one pass: the text, with the seconds filled in, is made once before the
 * body runs and then serves both the visible label and its accessible name, so the two cannot
 * differ.
 */
#include "operator/startup_notice.h"

#include <QLabel>
#include <QVBoxLayout>

StartupNotice::StartupNotice(int seconds, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      m_text(QStringLiteral("vuzAZ is calibrating its keying speed: the transmitter is keyed for "
                            "about %1 seconds. The vuzAZ window comes when it ends; Escape "
                            "stops the calibration.")
                 .arg(seconds)) {
    setWindowTitle(QStringLiteral("Calibrating the keying speed - vuzAZ"));
    // Not modal, so the program's other windows keep taking input.
    setModal(false);
    auto* label = new QLabel(m_text, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    // Read as the dialog's own text when it opens.
    label->setAccessibleName(m_text);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    setFixedWidth(320);
}
