#include "operator/morse.h"

#include "platform/widgets/exception_catcher.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <functional>

namespace {

// One item of the main menu, in menu order. An item runs either a handler of the window or the
// click of one of its buttons (so a shortcut and a mouse click run the same handler); an item
// with neither does nothing. A row without a caption is a separator.
struct MenuRow {
    const char* menu;
    const char* caption;
    QKeyCombination key;
    QAction* TcwFm::*action;
    void (TcwFm::*handler)();
    platform::Button* TcwFm::*button;
};

constexpr QKeyCombination kNoKey{};

// Opening the "Help" menu shows the help text: a click on its title, a screen reader's "show
// menu" on it, a key that opens it from the bar. Left and Right, while a menu is open, move across
// the menu bar and open every menu they pass: the Help menu they pass opens as a menu only, so
// that the box does not stop a keyboard user on the way to "About"; its item "Help" then shows
// the text.
class HelpMenuOpening : public QObject {
public:
    HelpMenuOpening(QMenuBar* bar, QMenu* help, QAction* item, std::function<void()> showHelp)
        : QObject(help), m_showHelp(std::move(showHelp)) {
        // While a menu is open its keys go to that menu; with none open, to the bar.
        bar->installEventFilter(this);
        for (QAction* title : bar->actions())
            if (QMenu* menu = title->menu())
                menu->installEventFilter(this);
        connect(help, &QMenu::aboutToShow, this, [this] {
            ++m_openings;
            m_passedBy = m_arrowing;
            if (!m_passedBy)
                m_showHelp();
        });
        // An item chosen closes the menu before it runs: what the opening was is forgotten only
        // after that, unless the menu has opened again meanwhile.
        connect(help, &QMenu::aboutToHide, this, [this] {
            QTimer::singleShot(0, this, [this, opening = m_openings] {
                if (m_openings == opening)
                    m_passedBy = false;
            });
        });
        connect(item, &QAction::triggered, this, [this] {
            if (m_passedBy)
                m_showHelp();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            // The menu such a key opens, if any, opens while the key is handled.
            const int key = static_cast<QKeyEvent*>(event)->key();
            m_arrowing = key == Qt::Key_Left || key == Qt::Key_Right;
            if (m_arrowing)
                QTimer::singleShot(0, this, [this] { m_arrowing = false; });
            break;
        }
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            m_arrowing = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_showHelp;
    bool m_arrowing = false; // a Left or Right key is being handled
    bool m_passedBy = false; // the open Help menu was opened by Left or Right
    int m_openings = 0;
};

} // namespace

void TcwFm::buildMenu() {
    static const MenuRow kMenu[] = {
        {"File", "Exit", kNoKey, &TcwFm::Exit1, &TcwFm::Exit1Click, nullptr},
        {"Configure", "Configure Serial Port", kNoKey, &TcwFm::Configure2, &TcwFm::Configure2Click,
         nullptr},
        {"Configure", "Setup", kNoKey, &TcwFm::setup1, &TcwFm::setup1Click, nullptr},
        {"Configure", "Network Keying", kNoKey, &TcwFm::NetworkKeying1, &TcwFm::NetworkKeying1Click,
         nullptr},
        {"Configure", "WinKeyer Port", kNoKey, &TcwFm::WinKeyerPort1, &TcwFm::WinKeyerPort1Click,
         nullptr},
        {"Configure", "Keying Polarity", kNoKey, &TcwFm::KeyingPolarity1,
         &TcwFm::KeyingPolarity1Click, nullptr},
        {"Configure", "Timing", kNoKey, &TcwFm::Timing1, &TcwFm::Timing1Click, nullptr},
        {"Configure", "Sidetone", kNoKey, &TcwFm::Sidetone1, &TcwFm::Sidetone1Click, nullptr},
        {"Configure", "Transmit Off", Qt::CTRL | Qt::Key_T, &TcwFm::TransmitOff1,
         &TcwFm::TransmitOff1Click, nullptr},
        {"Calibrate", "Calibrate wpm", kNoKey, &TcwFm::Calibratewpm1, &TcwFm::Calibratewpm1Click,
         nullptr},
        {"Short-Cuts", "Stop Sending", Qt::Key_Escape, &TcwFm::StopSending1,
         &TcwFm::StopSending1Click, nullptr},
        {"Short-Cuts", nullptr, kNoKey, nullptr, nullptr, nullptr},
        {"Short-Cuts", "Send Msg #1", Qt::Key_F1, &TcwFm::SendMsg11, nullptr, &TcwFm::Button11},
        {"Short-Cuts", "Send Msg #2", Qt::Key_F2, &TcwFm::SendMsg21, nullptr, &TcwFm::Button13},
        {"Short-Cuts", "Send Msg #3", Qt::Key_F3, &TcwFm::SendMsg31, nullptr, &TcwFm::Button14},
        {"Short-Cuts", "Send Msg #4", Qt::Key_F4, &TcwFm::SendMsg41, nullptr, &TcwFm::Button21},
        {"Short-Cuts", "Send Msg #5", Qt::Key_F5, &TcwFm::SendMsg51, nullptr, &TcwFm::Button22},
        {"Short-Cuts", "Send Msg #6", Qt::Key_F6, &TcwFm::SendMsg61, nullptr, &TcwFm::Button23},
        {"Short-Cuts", "Send Callsign", Qt::Key_F7, &TcwFm::SendCallsign1, nullptr,
         &TcwFm::Button24},
        {"Short-Cuts", nullptr, kNoKey, nullptr, nullptr, nullptr},
        {"Short-Cuts", "Calibrate", Qt::CTRL | Qt::Key_C, &TcwFm::Calibrate2,
         &TcwFm::Calibrate2Click, nullptr},
        {"Short-Cuts", nullptr, kNoKey, nullptr, nullptr, nullptr},
        {"Short-Cuts", "Save Messages and Settings", Qt::CTRL | Qt::Key_S,
         &TcwFm::SaveMessagesandSettings1, &TcwFm::SaveMessagesandSettings1Click, nullptr},
        {"Short-Cuts", nullptr, kNoKey, nullptr, nullptr, nullptr},
        {"Short-Cuts", "Show Memory Slots", Qt::CTRL | Qt::Key_M, &TcwFm::ShowMemorySlots1,
         &TcwFm::ShowMemorySlots1Click, nullptr},
        {"Short-Cuts", nullptr, kNoKey, nullptr, nullptr, nullptr},
        {"Short-Cuts", "Clear CW Keyboard", kNoKey, &TcwFm::ClearCWKeyboard1, nullptr, nullptr},
        {"Short-Cuts", "Clear Type Ahead", kNoKey, &TcwFm::ClearTypeAhead1, nullptr, nullptr},
        {"Help", "Help", kNoKey, &TcwFm::Help2, nullptr, nullptr},
        {"About", "About", kNoKey, &TcwFm::About2, &TcwFm::About2Click, nullptr},
    };

    // No caption carries an accelerator letter: none has an ampersand.
    QMenu* menu = nullptr;
    for (const MenuRow& row : kMenu) {
        const QString title = QString::fromLatin1(row.menu);
        if (!menu || menu->title() != title)
            menu = menuBar()->addMenu(title);
        if (!row.caption) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromLatin1(row.caption));
        this->*row.action = a;
        if (row.key != kNoKey) {
            // The shortcuts act from either window and before the focused text box.
            a->setShortcut(QKeySequence(row.key));
            a->setShortcutContext(Qt::ApplicationShortcut);
            platform::registerMenuShortcut(a->shortcut());
        }
        if (row.handler) {
            const auto handler = row.handler;
            connect(a, &QAction::triggered, this, [this, handler] {
                platform::runGuarded([this, handler] { (this->*handler)(); });
            });
        } else if (row.button) {
            platform::Button* button = this->*row.button;
            connect(a, &QAction::triggered, this,
                    [button] { platform::runGuarded([button] { button->Click(); }); });
        }
        if (title == QLatin1String("Help"))
            Help1 = menu;
    }
    // Opening the "Help" menu shows the help text at once; its item does nothing, unless the
    // menu was only passed on the way across the menu bar.
    new HelpMenuOpening(menuBar(), Help1, Help2,
                        [this] { platform::runGuarded([this] { Help1Click(); }); });
}
