/*
 * Paints the toolbar pictures with vector calls instead of loading image files. Each public
 * function hands drawn() a lambda with its own strokes; drawn() supplies a transparent canvas and
 * an antialiased painter, and turns the result into an icon. The disc pictures build on disc(),
 * and the two arrows differ only in the direction given to discArrow().
 */
#include "operator/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>

namespace pictures {
namespace {

// The coordinates below are fixed numbers for a side of 16 and do not follow this constant.
constexpr int kSize = 16;

QIcon drawn(const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Ends the painting before the icon is made; otherwise p would stay active on the pixmap until
    // the return.
    p.end();
    return QIcon(pixmap);
}

void disc(QPainter& p, const QColor& colour) {
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    // The 1 pixel pen is centred on the edge, so the outline covers 1 to 15 and leaves one clear
    // pixel on each side.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

// A white arrow across the disc; `direction` is -1 for left, +1 for right.
void discArrow(QPainter& p, int direction) {
    const qreal tip = direction < 0 ? 4 : 12;
    const qreal base = 8; // where the head meets the shaft
    const qreal tail = direction < 0 ? 12 : 4;
    QPainterPath head;
    head.moveTo(tip, 8);
    head.lineTo(base, 4.5);
    head.lineTo(base, 11.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(head);
    // The minimum and the absolute value keep the width positive both ways: the shaft spans 8 to
    // 12 for a left arrow and 4 to 8 for a right one.
    p.fillRect(QRectF(std::min(base, tail), 6.8, std::abs(tail - base), 2.4), Qt::white);
}

} // namespace

QIcon yellowPicture() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(150, 120, 0), 1));
        p.setBrush(QColor(255, 220, 40));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setPen(QPen(QColor(150, 120, 0), 1));
        // Gives lines at 5.5, 8.5 and 11.5; the half pixel centres each on one row, which keeps it
        // sharp.
        for (int y = 5; y <= 11; y += 3)
            p.drawLine(QPointF(5, y + 0.5), QPointF(11, y + 0.5));
    });
}

QIcon greenDiscLeftArrow() {
    return drawn([](QPainter& p) {
        disc(p, QColor(30, 160, 40));
        discArrow(p, -1);
    });
}

QIcon greenDiscRightArrow() {
    return drawn([](QPainter& p) {
        disc(p, QColor(30, 160, 40));
        discArrow(p, +1);
    });
}

QIcon arrowsPointingApart() {
    return drawn([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 60, 160));
        QPainterPath left;
        left.moveTo(0.5, 8);
        left.lineTo(5, 3.5);
        left.lineTo(5, 12.5);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(15.5, 8);
        right.lineTo(11, 3.5);
        right.lineTo(11, 12.5);
        right.closeSubpath();
        p.drawPath(left);
        p.drawPath(right);
        // The bar runs from 5 to 11, exactly between the bases of the two heads.
        p.drawRect(QRectF(5, 7, 6, 2));
    });
}

QIcon floppyDisk() {
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(10, 10, 60), 1));
        p.setBrush(QColor(40, 60, 140));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5)); // label
        p.setBrush(QColor(190, 190, 200));
        p.drawRect(QRectF(5, 10, 6, 4.5)); // shutter
    });
}

QIcon redDiscCross() {
    return drawn([](QPainter& p) {
        disc(p, QColor(200, 30, 30));
        // Set after disc(), which leaves its own outline pen on the painter.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
        p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    });
}

} // namespace pictures
