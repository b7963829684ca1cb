#include "platform/widgets/notice_speaker.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMap>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>

// An object on the accessibility bus is named by the bus name of its connection and a path; the
// AT-SPI types below are those the bus's interfaces name ("(so)", "a(so)", "a(ua(so))").
namespace {

struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};

struct Relation {
    quint32 type = 0;
    QList<ObjectRef> targets;
};

} // namespace

Q_DECLARE_METATYPE(ObjectRef)
Q_DECLARE_METATYPE(Relation)

namespace {

QDBusArgument& operator<<(QDBusArgument& out, const ObjectRef& ref) {
    out.beginStructure();
    out << ref.service << ref.path;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, ObjectRef& ref) {
    in.beginStructure();
    in >> ref.service >> ref.path;
    in.endStructure();
    return in;
}

QDBusArgument& operator<<(QDBusArgument& out, const Relation& relation) {
    out.beginStructure();
    out << relation.type << relation.targets;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, Relation& relation) {
    in.beginStructure();
    in >> relation.type >> relation.targets;
    in.endStructure();
    return in;
}

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kApplication = QStringLiteral("org.a11y.atspi.Application");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString kNoticePath = QStringLiteral("/org/a11y/atspi/accessible/notice/");
const QString kNullPath = QStringLiteral("/org/a11y/atspi/null");

// AT-SPI's numbers for the roles and states used here.
constexpr quint32 kRoleApplication = 75;
constexpr quint32 kRoleNotification = 101;
constexpr quint32 kStateEnabled = 8;
constexpr quint32 kStateSensitive = 24;
constexpr quint32 kStateShowing = 25;
constexpr quint32 kStateVisible = 30;

// The messages still answered for: a screen reader reads a message some time after it was told,
// and a newer one may have come meanwhile.
constexpr std::size_t kKeptNotices = 16;

} // namespace

namespace platform {

// Lives in a thread of its own and owns the connection to the accessibility bus: an application
// ("vuzAZ messages") whose one child is the newest notification. Each message is a notification
// of its own, with a path of its own, so that no screen reader's copy of an older one's name is
// read for it.
class NoticeSpeaker::Worker : public QDBusVirtualObject {
public:
    void begin() { m_started = start(); }
    bool started() const { return m_started; }

    bool start() {
        QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
        if (address.isEmpty()) {
            QDBusMessage ask = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 500);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return false;
            address = reply.arguments().first().toString();
        }
        if (address.isEmpty())
            return false;
        m_bus = QDBusConnection::connectToBus(address, QStringLiteral("vuzaz-notices"));
        if (!m_bus.isConnected())
            return false;
        if (!m_bus.registerVirtualObject(QStringLiteral("/org/a11y/atspi"), this,
                                         QDBusConnection::SubPath))
            return false;
        m_desktop = {QStringLiteral("org.a11y.atspi.Registry"), QDBusObjectPath(kRootPath)};
        QDBusMessage embed = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), kRootPath,
            QStringLiteral("org.a11y.atspi.Socket"), QStringLiteral("Embed"));
        embed << QVariant::fromValue(ObjectRef{m_bus.baseService(), QDBusObjectPath(kRootPath)});
        const QDBusMessage reply = m_bus.call(embed, QDBus::Block, 500);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_desktop = qdbus_cast<ObjectRef>(reply.arguments().first());
        return true;
    }

    void leave() {
        if (!m_bus.isConnected())
            return;
        m_bus.unregisterObject(QStringLiteral("/org/a11y/atspi"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("vuzaz-notices"));
    }

    // The message becomes the newest notification, shown; from any thread (the connection sends
    // from any thread, the kept messages are locked).
    void tell(const QString& text) {
        if (!m_started)
            return;
        quint64 id = 0;
        {
            QMutexLocker lock(&m_mutex);
            id = ++m_lastId;
            m_notices.emplace_back(id, text);
            while (m_notices.size() > kKeptNotices)
                m_notices.pop_front();
        }
        QDBusMessage shown = QDBusMessage::createSignal(
            noticePath(id), QStringLiteral("org.a11y.atspi.Event.Object"),
            QStringLiteral("StateChanged"));
        shown << QStringLiteral("showing") << 1 << 0 << QVariant::fromValue(QDBusVariant(0))
              << QVariantMap();
        m_bus.send(shown);
    }

    // Waits, at most `limit`, until a screen reader has asked about message `id` and then asked
    // nothing more for a moment (it asks in two rounds: when the event comes, and when it reads
    // it), where it asked about the one before (it keeps up); returns at once where it did not
    // (it is behind, or none listens).
    void awaitRead(quint64 id, std::chrono::milliseconds limit) {
        constexpr qint64 kQuietMs = 40;
        QMutexLocker lock(&m_mutex);
        if (m_readId + 1 < id)
            return;
        const QDeadlineTimer deadline(limit.count());
        while (!deadline.hasExpired()) {
            if (m_readId >= id && m_askedAt.elapsed() >= kQuietMs)
                return;
            if (m_readId >= id)
                m_read.wait(&m_mutex, QDeadlineTimer(kQuietMs - m_askedAt.elapsed()));
            else
                m_read.wait(&m_mutex, deadline);
        }
    }
    quint64 lastId() const {
        QMutexLocker lock(&m_mutex);
        return m_lastId;
    }

    QString introspect(const QString&) const override { return QString(); }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString path = message.path();
        std::optional<QString> notice; // the text of the notification asked about
        bool root = path == kRootPath;
        if (!root) {
            if (!path.startsWith(kNoticePath))
                return false;
            bool ok = false;
            const quint64 id = QStringView(path).mid(kNoticePath.size()).toULongLong(&ok);
            if (!ok)
                return false;
            QMutexLocker lock(&m_mutex);
            for (const auto& [kept, text] : m_notices)
                if (kept == id)
                    notice = text;
            if (!notice)
                return false;
            if (id >= m_readId) {
                m_readId = id;
                m_askedAt.start();
                m_read.wakeAll();
            }
        }
        const QString member = message.member();
        QVariantList out;
        if (message.interface() == kProperties) {
            const QVariantList args = message.arguments();
            if (member == QLatin1String("Get") && args.size() == 2) {
                const QVariant value = property(args.at(1).toString(), root, notice);
                if (!value.isValid())
                    return false;
                out << QVariant::fromValue(QDBusVariant(value));
            } else if (member == QLatin1String("GetAll")) {
                QVariantMap all;
                for (const char* name : {"Name", "Description", "ChildCount", "Locale",
                                         "AccessibleId", "ToolkitName", "Version"})
                    all.insert(QLatin1String(name), property(QLatin1String(name), root, notice));
                out << all;
            } else if (member == QLatin1String("Set")) {
                // The registry numbers the application (property "Id"): taken, not kept.
            } else {
                return false;
            }
        } else if (member == QLatin1String("GetRole")) {
            out << (root ? kRoleApplication : kRoleNotification);
        } else if (member == QLatin1String("GetRoleName") ||
                   member == QLatin1String("GetLocalizedRoleName")) {
            out << (root ? QStringLiteral("application") : QStringLiteral("notification"));
        } else if (member == QLatin1String("GetState")) {
            quint32 low = 0;
            if (!root)
                low = (1u << kStateEnabled) | (1u << kStateSensitive) | (1u << kStateShowing) |
                      (1u << kStateVisible);
            out << QVariant::fromValue(QList<quint32>{low, 0});
        } else if (member == QLatin1String("GetChildren")) {
            QList<ObjectRef> children;
            if (root && newestId() != 0)
                children << newestRef();
            out << QVariant::fromValue(children);
        } else if (member == QLatin1String("GetChildAtIndex")) {
            out << QVariant::fromValue(root ? newestRef() : nullRef());
        } else if (member == QLatin1String("GetIndexInParent")) {
            out << (root ? -1 : 0);
        } else if (member == QLatin1String("GetRelationSet")) {
            out << QVariant::fromValue(QList<Relation>());
        } else if (member == QLatin1String("GetAttributes")) {
            out << QVariant::fromValue(QMap<QString, QString>());
        } else if (member == QLatin1String("GetApplication")) {
            out << QVariant::fromValue(ObjectRef{m_bus.baseService(), QDBusObjectPath(kRootPath)});
        } else if (member == QLatin1String("GetInterfaces")) {
            out << QStringList{kAccessible} + (root ? QStringList{kApplication} : QStringList());
        } else if (member == QLatin1String("GetLocale")) {
            out << QStringLiteral("en");
        } else {
            return false;
        }
        connection.send(message.createReply(out));
        return true;
    }

private:
    QVariant property(const QString& name, bool root, const std::optional<QString>& notice) const {
        if (name == QLatin1String("Name"))
            return root ? QStringLiteral("vuzAZ messages") : notice.value_or(QString());
        if (name == QLatin1String("Description") || name == QLatin1String("AccessibleId") ||
            name == QLatin1String("Version"))
            return QString();
        if (name == QLatin1String("Parent"))
            return QVariant::fromValue(
                root ? m_desktop : ObjectRef{m_bus.baseService(), QDBusObjectPath(kRootPath)});
        if (name == QLatin1String("ChildCount"))
            return root && newestId() != 0 ? 1 : 0;
        if (name == QLatin1String("Locale"))
            return QStringLiteral("en");
        if (name == QLatin1String("ToolkitName"))
            return QStringLiteral("Qt");
        if (name == QLatin1String("AtspiVersion"))
            return QStringLiteral("2.1");
        if (name == QLatin1String("Id"))
            return 0;
        return QVariant();
    }

    static QString noticePath(quint64 id) { return kNoticePath + QString::number(id); }
    quint64 newestId() const {
        QMutexLocker lock(&m_mutex);
        return m_lastId;
    }
    ObjectRef newestRef() const {
        const quint64 id = newestId();
        return id ? ObjectRef{m_bus.baseService(), QDBusObjectPath(noticePath(id))} : nullRef();
    }
    ObjectRef nullRef() const { return {m_bus.baseService(), QDBusObjectPath(kNullPath)}; }

    QDBusConnection m_bus{QString()};
    ObjectRef m_desktop;
    mutable QMutex m_mutex;
    std::deque<std::pair<quint64, QString>> m_notices;
    quint64 m_lastId = 0;
    quint64 m_readId = 0; // the newest message a screen reader has asked about
    QWaitCondition m_read;
    QElapsedTimer m_askedAt; // since the last question about the newest message asked about
    bool m_started = false;  // on the bus; set once, before the first message
};

NoticeSpeaker& NoticeSpeaker::instance() {
    static NoticeSpeaker speaker;
    return speaker;
}

// Ended at the program's end (aboutToQuit) or by stop(): at the static objects' end a thread is
// no longer waited for.
NoticeSpeaker::~NoticeSpeaker() = default;

void NoticeSpeaker::tell(const QString& text, bool waitForReading) {
    if (text.isEmpty() || m_failed || !QCoreApplication::instance())
        return;
    if (!m_worker) {
        qDBusRegisterMetaType<ObjectRef>();
        qDBusRegisterMetaType<QList<ObjectRef>>();
        qDBusRegisterMetaType<Relation>();
        qDBusRegisterMetaType<QList<Relation>>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("screen reader messages"));
        auto* worker = new Worker;
        worker->moveToThread(thread);
        thread->start();
        // Connected from its own thread, so that the bus calls on it are answered there. Waited
        // for once, with short time limits: the first message comes before anything is keyed.
        QMetaObject::invokeMethod(
            worker, [worker] { worker->begin(); }, Qt::BlockingQueuedConnection);
        if (!worker->started()) {
            m_failed = true; // no accessibility bus: nothing more is tried
            thread->quit();
            thread->wait();
            delete worker;
            delete thread;
            return;
        }
        m_worker = worker;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         [this] { stop(); });
    }
    // Sent from here, at once: the screen reader gets the message before the changes of the
    // window that follow it. A screen reader that keeps up is given a moment to read it before
    // the window changes again: once a send keys, each change of the window is a question that
    // the window answers only between two characters, and the screen reader reads nothing else
    // meanwhile, the message included.
    m_worker->tell(text);
    if (waitForReading)
        m_worker->awaitRead(m_worker->lastId(), std::chrono::milliseconds(200));
}

void NoticeSpeaker::stop() {
    Worker* worker = std::exchange(m_worker, nullptr);
    if (!worker)
        return;
    QThread* thread = worker->thread();
    QMetaObject::invokeMethod(
        worker, [worker] { worker->leave(); }, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete worker;
    delete thread;
}

} // namespace platform
