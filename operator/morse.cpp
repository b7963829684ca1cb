#include "operator/morse.h"

#include "operator/paddle_sender.h"

#include "platform/widgets/accessibility.h"
#include "platform/widgets/exception_catcher.h"
#include "platform/widgets/stop_key_watch.h"

#include <QMenuBar>

TcwFm::TcwFm(OperatorServices seams, QWidget* parent)
    : QMainWindow(parent), ComPort1(std::make_unique<platform::TComPort>(std::move(seams.backend))),
      m_settingsFolder(seams.settingsFolder), m_clock(std::move(seams.clock)),
      m_dialogs(seams.dialogs), m_sender(ComPort1->lines(), std::move(seams.monotonic)) {
    m_sender.onSendMeasured(
        [this](const std::optional<keyer::KeyedSpeed>& speed) { sendMeasured(speed); });
    ComPort1->setGuardReport([this](platform::GuardEvent event) { guardEvent(event); });
    sidetone = std::make_unique<sidetone::Sidetone>(
        seams.tone ? std::move(seams.tone) : std::make_unique<sidetone::NoTone>());
    // The sidetone hears of every key down and key up where the port turns them into a level.
    ComPort1->setKeyListener([this](bool down) { sidetone->follow(down); });
    buildLayout();
    buildMenu();
    buildSidetoneControls();
    buildStopControls();
    nameControls();
    orderTabMoves();
    buildMenuKey();
    // Fixed size: the client area below the menu bar is 420 x 260.
    setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // Errors of the creation steps are shown; the rest of the steps is then skipped.
    platform::runGuarded([this] { FormCreate(); });
    setUpNetworkKeying();
    setUpWinKeyer();
}

TcwFm::~TcwFm() {
    // The paddle's watch reads the port's descriptor: it ends first.
    m_paddle.reset();
    // The port outlives the window's parts: its close at destruction tells neither the key
    // listener nor the window (captions, status bar) of the holds it ends.
    ComPort1->setKeyListener(nullptr);
    ComPort1->lines().setOnChange(nullptr);
    platform::holdBackUpdates(nullptr);
    if (sidetone)
        sidetone->follow(false);
}
