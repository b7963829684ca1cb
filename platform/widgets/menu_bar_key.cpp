#include "platform/widgets/menu_bar_key.h"

#include "platform/widgets/controls.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>

namespace platform {

MenuBarKey::MenuBarKey(QMainWindow* window, const QKeySequence& key, QWidget* fallback)
    : QObject(window), m_window(window), m_fallback(fallback) {
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::ApplicationShortcut);
    registerMenuShortcut(key);
    connect(shortcut, &QShortcut::activated, this, [this] { open(); });

    QMenuBar* bar = window->menuBar();
    for (QAction* title : bar->actions()) {
        if (QMenu* menu = title->menu()) {
            connect(menu, &QMenu::triggered, this, [this] { m_itemRan = true; });
            connect(menu, &QMenu::aboutToHide, this, [this] { handBackLater(); });
        }
    }
    // The bar takes the focus back when a menu closes and when a box opened from a menu closes.
    bar->installEventFilter(this);
}

void MenuBarKey::open() {
    QMenuBar* bar = m_window->menuBar();
    const QList<QAction*> titles = bar->actions();
    if (titles.isEmpty())
        return;
    QWidget* focused = QApplication::focusWidget();
    if (focused != bar)
        m_before = focused;
    // A control of another window gives up the focus too, else that window hands it back to the
    // control between two menus as this one would.
    if (focused && focused->window() != m_window)
        focused->clearFocus();
    m_itemRan = false;
    m_window->activateWindow();
    bar->setFocus(Qt::MenuBarFocusReason);
    bar->setActiveAction(titles.first());
}

bool MenuBarKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        handBackLater();
    return QObject::eventFilter(watched, event);
}

// After the events of the moment: Left and Right close one menu before they open the next.
void MenuBarKey::handBackLater() {
    QTimer::singleShot(0, this, [this] { handBack(); });
}

void MenuBarKey::handBack() {
    QMenuBar* bar = m_window->menuBar();
    if (QApplication::activePopupWidget() || m_window->focusWidget() != bar)
        return; // a menu is open, or the focus is elsewhere already
    if (QApplication::activeModalWidget())
        return; // a box of an item: the bar takes the focus again when it closes
    QWidget* back = m_before && m_before->isVisible() ? m_before.data() : nullptr;
    const bool otherWindow = back && back->window() != m_window;
    (back && !otherWindow ? back : m_fallback)->setFocus(Qt::OtherFocusReason);
    // Closed without running an item: back to the other window where the key was pressed.
    if (otherWindow && !m_itemRan) {
        back->activateWindow();
        back->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace platform
