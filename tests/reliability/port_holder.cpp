// A child for the reliability tests: holds a serial device open the way another program would
// (through QSerialPort, which locks it), prints "held" or "failed", and keeps it until its
// standard input closes.
//
//   port_holder DEVICE

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: port_holder DEVICE\n", stderr);
        return 2;
    }
    QSerialPort port(QString::fromLocal8Bit(argv[1]));
    const bool held = port.open(QIODevice::ReadWrite);
    std::puts(held ? "held" : "failed");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return held ? 0 : 1;
}
