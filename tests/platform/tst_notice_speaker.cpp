// The messages for the screen reader on an accessibility bus of the test's own (a private
// dbus-daemon named by AT_SPI_BUS_ADDRESS): each is told as a notification that is shown, and a
// screen reader's questions about it are answered while the main thread is busy, as it is while
// a send keys a character. Skipped where dbus-daemon is not installed.

#include "platform/widgets/notice_speaker.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// Records the notifications shown on the bus: the sender and the path of each.
class ShownWatch : public QObject {
    Q_OBJECT
public:
    QList<QPair<QString, QString>> shown;
public slots:
    void stateChanged(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        if (args.size() >= 2 && args.at(0).toString() == QLatin1String("showing") &&
            args.at(1).toInt() == 1)
            shown.append({message.service(), message.path()});
    }
};

} // namespace

class TstNoticeSpeaker : public QObject {
    Q_OBJECT
private slots:
    void toldAndAnsweredWhileTheMainThreadIsBusy();
};

void TstNoticeSpeaker::toldAndAnsweredWhileTheMainThreadIsBusy() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
        QSKIP("dbus-daemon is not installed");
    QProcess bus;
    bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
    QVERIFY(bus.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine(), 10000);
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    const auto endBus = qScopeGuard([&bus] {
        bus.kill();
        bus.waitForFinished();
    });
    qputenv("AT_SPI_BUS_ADDRESS", address.toUtf8());

    QDBusConnection reader = QDBusConnection::connectToBus(address, QStringLiteral("reader"));
    QVERIFY(reader.isConnected());
    ShownWatch watch;
    QVERIFY(reader.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                           QStringLiteral("StateChanged"), &watch,
                           SLOT(stateChanged(QDBusMessage))));

    platform::NoticeSpeaker::instance().tell(QStringLiteral("Sending message 1"));
    platform::NoticeSpeaker::instance().tell(QString()); // nothing to tell: nothing shown
    platform::NoticeSpeaker::instance().tell(QStringLiteral("Transmit off"));
    QTRY_COMPARE_WITH_TIMEOUT(watch.shown.size(), 2, 10000);
    QCOMPARE(watch.shown.at(0).first, watch.shown.at(1).first);
    QVERIFY(watch.shown.at(0).second != watch.shown.at(1).second); // one object per message

    // The questions a screen reader asks of a notification, from a thread of its own, while this
    // thread runs no events, as while a character is keyed.
    const auto [service, first] = watch.shown.at(0);
    std::atomic<bool> done{false};
    QStringList answers;
    std::thread screenReader([&, service = service, first = first] {
        const auto ask = [&](const QString& interface, const QString& member,
                             const QVariantList& args) {
            QDBusMessage call = QDBusMessage::createMethodCall(service, first, interface, member);
            call.setArguments(args);
            const QDBusMessage reply = reader.call(call, QDBus::Block, 3000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                       ? reply.arguments().first()
                       : QVariant();
        };
        answers << ask(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                       {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")})
                       .value<QDBusVariant>()
                       .variant()
                       .toString();
        answers << QString::number(
            ask(QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRole"), {})
                .toUInt());
        done = true;
    });
    const QDeadlineTimer limit(10000);
    while (!done && !limit.hasExpired()) {
        // busy, as the keying loop is: no events run here
    }
    screenReader.join();
    // The message's own text, and AT-SPI's role "notification" (101).
    QCOMPARE(answers, (QStringList{QStringLiteral("Sending message 1"), QStringLiteral("101")}));
    platform::NoticeSpeaker::instance().stop();
}

QTEST_GUILESS_MAIN(TstNoticeSpeaker)
#include "tst_notice_speaker.moc"
