/*
 * Feeds a paddle decoder a keyed line one time unit at a time and checks the text it gives back,
 * then checks the lookup from a dot-and-dash pattern to a character by itself. Each slot runs once
 * per row of the _data slot that shares its name. In the decoder rows a 1 is a unit with the key
 * down and a 0 a unit with it up; text comes either from the units themselves or from the flush
 * that follows them.
 */
#include "keyer/paddle_decoder.h"

#include <QtTest>

using namespace keyer;

class TstPaddleDecoder : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void characters_data();
    void characters();
};

void TstPaddleDecoder::decode_data() {
    QTest::addColumn<QString>("units");   // the keyed line, one symbol per unit
    QTest::addColumn<QString>("text");    // what the units complete
    QTest::addColumn<QString>("flushed"); // what a flush then adds
    QTest::newRow("A, two units up end it") << "1011100"
                                            << "A"
                                            << "";
    // A single unit up may be the gap between two elements of one character, so the units give
    // nothing yet and only the flush releases the A.
    QTest::newRow("A, one unit up: still open") << "101110"
                                                << ""
                                                << "A";
    // The trailing run is seven units up: the character ends early in the run and the space
    // follows later in it. With the four-unit row below, this puts the start of a word space at
    // five to seven units.
    QTest::newRow("A and a word space") << "101110000000"
                                        << "A "
                                        << "";
    QTest::newRow("four units up: no space") << "101110000"
                                             << "A"
                                             << "";
    QTest::newRow("C") << "1110101110100"
                       << "C"
                       << "";
    // The last run is ten units up, yet it adds one space, not one per further unit.
    QTest::newRow("E E, a space after each word") << "1000000010000000000"
                                                  << "E E "
                                                  << "";
    QTest::newRow("EE, a character gap") << "100100"
                                         << "EE"
                                         << "";
    // Seven units up would be a word space after a character; with no character before them they
    // give nothing.
    QTest::newRow("silence first: no space") << "0000000100"
                                             << "E"
                                             << "";
    QTest::newRow("straight dash of five") << "1111100"
                                           << "T"
                                           << "";
    // Together with the E rows this sets the boundary: one unit down is a dot, two or more are a
    // dash, with no upper limit up to the five tested above.
    QTest::newRow("two units down is a dash") << "1100"
                                              << "T"
                                              << "";
    QTest::newRow("0") << "11101110111011101110"
                       << ""
                       << "0";
    // The units read as -...-, which the decoder shows as a plain hyphen.
    QTest::newRow("double hyphen") << "1110101010111000"
                                   << "-"
                                   << "";
    QTest::newRow("question mark") << "101011101110101000"
                                   << "?"
                                   << "";
    // The units read as .-.-., a complete pattern without a character of its own; it comes out as
    // one * instead of vanishing.
    QTest::newRow("AR: no row, marked") << "1011101011101000"
                                        << "*"
                                        << "";
    QTest::newRow("eight dots: marked") << "101010101010101000"
                                        << "*"
                                        << "";
    // The units stop with the key still down after two units, so the flush must close the open
    // dash as well as the character.
    QTest::newRow("held at the end") << "1011"
                                     << ""
                                     << "A";
    QTest::newRow("nothing") << "0000000000"
                             << ""
                             << "";
}

void TstPaddleDecoder::decode() {
    QFETCH(QString, units);
    QFETCH(QString, text);
    QFETCH(QString, flushed);
    PaddleDecoder decoder;
    std::string out;
    for (QChar u : units)
        out += decoder.unit(u == QLatin1Char('1'));
    QCOMPARE(QString::fromStdString(out), text);
    QCOMPARE(QString::fromStdString(decoder.flush()), flushed);
    // The first flush must leave nothing behind, or the last character would appear twice.
    QCOMPARE(QString::fromStdString(decoder.flush()), QString());
}

void TstPaddleDecoder::characters_data() {
    QTest::addColumn<QString>("morse");
    QTest::addColumn<QString>("character");
    QTest::newRow("E") << "."
                       << "E";
    QTest::newRow("T") << "-"
                       << "T";
    QTest::newRow("K") << "-.-"
                       << "K";
    QTest::newRow("Q") << "--.-"
                       << "Q";
    QTest::newRow("5") << "....."
                       << "5";
    QTest::newRow("slash") << "-..-."
                           << "/";
    QTest::newRow("comma") << "--..--"
                           << ",";
    QTest::newRow("period") << ".-.-.-"
                            << ".";
    QTest::newRow("SK") << "...-.-"
                        << "*";
    // An empty pattern gives the same mark as an unknown one, so a caller with nothing keyed has
    // to skip the lookup, as the all-up row of decode_data expects.
    QTest::newRow("empty") << ""
                           << "*";
}

void TstPaddleDecoder::characters() {
    QFETCH(QString, morse);
    QFETCH(QString, character);
    QCOMPARE(QString(QLatin1Char(characterOfMorse(morse.toStdString()))), character);
}

QTEST_APPLESS_MAIN(TstPaddleDecoder)
#include "tst_paddle_decoder.moc"
