#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `withBox` on the next modal box as soon as it is shown, then closes the box. A modal box
// runs an event loop of its own, and it may be shown some events after the call that opens it,
// so a timer looks for it every 10 ms until it is there.
inline void whenBoxOpens(QObject* context, std::function<void(QWidget*)> withBox) {
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, [timer, withBox] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        withBox(box);
        if (box->isVisible())
            box->close();
    });
    timer->start(10);
}
