#include "operator/morse.h"

#include "platform/error_guard.h"

#include <QMenuBar>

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
