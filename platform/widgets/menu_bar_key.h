#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QMainWindow;
class QWidget;

namespace platform {

// The key that opens a window's menu bar at its first menu, from every window of the program.
//
// While its menus are open the menu bar holds the keyboard focus. Without this, the toolkit
// hands the focus back to the window's focused control for a moment each time Left or Right
// closes one menu and opens the next, and a screen reader reads that control ("Keyboard line
// text") instead of the menu. Once the menus are closed (an item run, or Escape) the focus goes
// back to the control that had it when the key was pressed, unless the item moved it elsewhere;
// a box opened by an item is closed first.
class MenuBarKey : public QObject {
public:
    // `fallback` takes the focus when the control that had it is gone or hidden.
    MenuBarKey(QMainWindow* window, const QKeySequence& key, QWidget* fallback);

    void open();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handBackLater();
    void handBack();

    QMainWindow* m_window;
    QWidget* m_fallback;
    QPointer<QWidget> m_before; // had the focus when the key was pressed
    bool m_itemRan = false;     // an item ran since the key was pressed
};

} // namespace platform
