#pragma once

#include "keyer/paddle.h"

#include <QList>
#include <QString>
#include <QStringList>

// A paddle's contacts as a timeline of closings: "i0-3" the Dit input closed from 0 up to 3,
// "a2.5-3" the Dah input from 2.5 up to 3, in units (or whatever the test counts).
struct Closing {
    bool dah;
    double from;
    double to;
};

inline QList<Closing> parseTimeline(const QString& text) {
    QList<Closing> out;
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList range = part.mid(1).split(QLatin1Char('-'));
        out.append(
            {part.at(0) == QLatin1Char('a'), range.at(0).toDouble(), range.at(1).toDouble()});
    }
    return out;
}

// The contacts closed at `t`.
inline keyer::Contacts contactsAt(const QList<Closing>& timeline, double t) {
    keyer::Contacts c;
    for (const Closing& k : timeline)
        if (k.from <= t && t < k.to)
            (k.dah ? c.dah : c.dit) = true;
    return c;
}
