/*
 * Checks the texts sent for a message and the step from one serial number to the next. The rows
 * hold QStrings, which are turned into UTF-16 strings for the call and back for the comparison. A
 * send text is the message with one space added in front and one behind; the serial form also puts
 * the number in place of the percent signs.
 */
#include "keyer/message_text.h"

#include <QtTest>

#include <limits>

using namespace keyer;

class TstMessageText : public QObject {
    Q_OBJECT
private slots:
    void sendText_data();
    void sendText();
    void serialText_data();
    void serialText();
    void nextSerial_data();
    void nextSerial();
};

void TstMessageText::sendText_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("sent");
    QTest::newRow("call sign") << "DE QZ5XUV"
                               << " DE QZ5XUV ";
    QTest::newRow("empty: two spaces") << ""
                                       << "  ";
    QTest::newRow("percent kept") << "TU NR % NR %"
                                  << " TU NR % NR % ";
    QTest::newRow("lower case kept") << "tu"
                                     << " tu ";
    QTest::newRow("spaces kept") << " A "
                                 << "  A  ";
}

void TstMessageText::sendText() {
    QFETCH(QString, source);
    QFETCH(QString, sent);
    QCOMPARE(QString::fromStdU16String(messageSendText(source.toStdU16String())), sent);
}

// A percent sign is replaced wherever it stands, without padding or separators: "%%" with 12 gives
// 1212, and -4 keeps its minus. The lowest int is a case of its own because its positive
// counterpart does not fit an int.
void TstMessageText::serialText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("sent");
    QTest::newRow("every percent") << "TU NR % NR %" << 1 << " TU NR 1 NR 1 ";
    QTest::newRow("no leading zeros") << "%" << 7 << " 7 ";
    QTest::newRow("several digits") << "5NN %" << 1234 << " 5NN 1234 ";
    QTest::newRow("negative") << "NR %" << -4 << " NR -4 ";
    QTest::newRow("zero") << "NR %" << 0 << " NR 0 ";
    QTest::newRow("adjacent percents") << "%%" << 12 << " 1212 ";
    QTest::newRow("without percent") << "TU 73" << 5 << " TU 73 ";
    QTest::newRow("empty") << "" << 5 << "  ";
    QTest::newRow("lowest") << "%" << std::numeric_limits<int>::min() << " -2147483648 ";
}

void TstMessageText::serialText() {
    QFETCH(QString, message);
    QFETCH(int, number);
    QFETCH(QString, sent);
    QCOMPARE(QString::fromStdU16String(serialSendText(message.toStdU16String(), number)), sent);
}

// The counter runs on through negative numbers and 0, and after the largest int comes the lowest.
// A plain signed increment is undefined there, so the wrap has to be made on purpose.
void TstMessageText::nextSerial_data() {
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("next");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("-5") << -5 << -4;
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("largest wraps")
        << std::numeric_limits<int>::max() << std::numeric_limits<int>::min();
}

void TstMessageText::nextSerial() {
    QFETCH(int, counter);
    QFETCH(int, next);
    QCOMPARE(nextSerialNumber(counter), next);
}

QTEST_APPLESS_MAIN(TstMessageText)
#include "tst_message_text.moc"
