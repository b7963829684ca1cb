#include "memories/ozocwinputforms.h"

#include "operator/morse.h"
#include "platform/error_guard.h"

TkeyerControl::TkeyerControl(TcwFm& cwFm, QWidget* parent) : QWidget(parent), m_cwFm(cwFm) {
    setWindowTitle(QStringLiteral("Keyer Management"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(443, 277);
    platform::runGuarded([this] { FormCreate(); });
}

void TkeyerControl::FormCreate() {
    // The memory fields and the keyer settings file load are not part of this window yet; its
    // creation step is the place where they are read at start.
}
