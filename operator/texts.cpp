/*
 * Builds the message box texts from fixed literals. The multi-line ones go through boxText(),
 * which supplies the line breaks, so the literals carry none.
 */
#include "operator/texts.h"

namespace texts {

// The separator goes only between entries, so an empty entry becomes a blank line: "a", "", "b"
// gives "a\n\r\n\rb". An empty list gives an empty string.
QString boxText(const QStringList& lines) {
    return lines.join(QStringLiteral("\n\r"));
}

QString setupText() {
    return boxText({
        QStringLiteral("This tool can be used to key many transceivers.  Either the DTR or RTS pin "
                       "is switched based "),
        QString(),
        QStringLiteral("on software selection on a second com port   "),
        QStringLiteral("using simple circuits available on the web."),
        QStringLiteral("Use the circuit to replace the rig hand CW key."),
    });
}

QString helpText() {
    return boxText({
        QStringLiteral(
            "This tool can be used to key many transceivers.  Either the DTR or RTS pin "),
        QStringLiteral(
            "of a COM (Serial) port is switched based on software selection on a second "),
        QStringLiteral("com port using simple circuits available on the web. Use the circuit to"),
        QStringLiteral("replace the rig hand CW key. Use Configure to select the port."),
    });
}

QString aboutText() {
    // The 34 leading spaces push the name to the right above the text below it.
    return boxText({
        QString(34, QLatin1Char(' ')) + QStringLiteral("vuzAZ"),
        QString(),
        QStringLiteral(" At present, this is a simple memory keyer/keyboard."),
    });
}

QString featureNotAvailableText() {
    return QStringLiteral(" Feature not available yet.");
}

} // namespace texts
