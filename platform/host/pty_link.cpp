#include "platform/host/pty_link.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The target of the symbolic link at `path`, or an empty string when it is none.
QByteArray linkTarget(const QByteArray& path) {
    char buf[4096];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 && static_cast<size_t>(n) < sizeof buf ? QByteArray(buf, n) : QByteArray();
}

// Why a link cannot be made in its folder, in the operator's words.
QString reasonFor(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("its folder does not exist");
    case EACCES:
    case EPERM:
    case EROFS:
        return QStringLiteral("its folder cannot be written to");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The link at `path` (to `target`) was left by an earlier run: what it points at is gone, or it
// is a pseudo-terminal's slave (a pseudo-terminal is never a keyer of the operator's, and its
// number is given out again). stat() follows the link as a host's open would, so a relative
// target is taken from the link's own folder.
bool isLeftOver(const QByteArray& path, const QByteArray& target) {
    struct stat st {};
    return target.startsWith("/dev/pts/") || ::stat(path.constData(), &st) != 0;
}

} // namespace

PtyLink::PtyLink(Callbacks callbacks, QObject* parent)
    : QObject(parent), m_callbacks(std::move(callbacks)) {}

PtyLink::~PtyLink() {
    close();
}

void PtyLink::fail(const QString& text) {
    m_error = text;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    m_slavePath.clear();
}

bool PtyLink::open(const QString& linkPath) {
    close();
    m_error.clear();
    m_linkPath = linkPath;
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        fail(QStringLiteral("No pseudo-terminal could be opened for the WinKeyer port: %1.")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    char name[128];
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        fail(QStringLiteral("No pseudo-terminal could be opened for the WinKeyer port: %1.")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // Raw: the host's command bytes (0x0A, 0x0D, 0x11, 0x13 among them) pass both ways as they
    // are. Settings made through the master are the slave's, and they outlast each host's open.
    termios t{};
    if (::tcgetattr(m_master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
    }
    // Open and close the slave once, so that the master polls as hung up until a host opens it:
    // before the first open it would look as if a host were there.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave >= 0)
        ::close(slave);
    if (!makeLink())
        return false;

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    m_notifier->setEnabled(false);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        // Opens and closes that came before these bytes are taken first: bytes are never
        // handed to a host that has already gone.
        if (m_notices >= 0)
            readNotices();
        readHost();
    });
    m_notices = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_notices >= 0 && ::inotify_add_watch(m_notices, name, IN_OPEN | IN_CLOSE) < 0) {
        ::close(m_notices);
        m_notices = -1;
    }
    if (m_notices >= 0) {
        m_noticeNotifier = new QSocketNotifier(m_notices, QSocketNotifier::Read, this);
        connect(m_noticeNotifier, &QSocketNotifier::activated, this, [this] { readNotices(); });
    }
    m_poll = new QTimer(this);
    m_poll->setInterval(m_notices >= 0 ? kHostPollFallbackMs : kHostPollMs);
    connect(m_poll, &QTimer::timeout, this, [this] { pollHost(); });
    m_poll->start();
    return true;
}

bool PtyLink::makeLink() {
    const QByteArray path = encoded(m_linkPath);
    const QByteArray slave = encoded(m_slavePath);
    struct stat st {};
    const QString cannot = QStringLiteral("The WinKeyer port's link cannot be made at %1: %2.");
    bool replace = false;
    if (::lstat(path.constData(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            fail(cannot.arg(m_linkPath, S_ISDIR(st.st_mode)
                                            ? QStringLiteral("a folder of that name is there")
                                            : QStringLiteral("a file of that name is there")) +
                 QStringLiteral(" It has been left as it is."));
            return false;
        }
        const QByteArray target = linkTarget(path);
        if (!isLeftOver(path, target)) {
            fail(cannot.arg(m_linkPath, QStringLiteral("it is a link to %1, which is in use")
                                            .arg(QString::fromLocal8Bit(target))) +
                 QStringLiteral(" It has been left as it is."));
            return false;
        }
        replace = true;
    } else if (errno != ENOENT) {
        fail(cannot.arg(m_linkPath, reasonFor(errno)));
        return false;
    }
    if (!replace) {
        if (::symlink(slave.constData(), path.constData()) != 0) {
            fail(cannot.arg(m_linkPath, reasonFor(errno)));
            return false;
        }
        return true;
    }
    // The left-over link is replaced in one step: a link made beside it is renamed over it.
    const QByteArray temporary = path + ".new-" + QByteArray::number(::getpid());
    ::unlink(temporary.constData()); // only ever a link of ours from an earlier failed attempt
    if (::symlink(slave.constData(), temporary.constData()) != 0) {
        fail(cannot.arg(m_linkPath, reasonFor(errno)));
        return false;
    }
    if (::rename(temporary.constData(), path.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        fail(cannot.arg(m_linkPath, reasonFor(error)));
        return false;
    }
    return true;
}

void PtyLink::close() {
    if (m_master < 0)
        return;
    if (m_hostOpen) {
        m_hostOpen = false;
        if (m_callbacks.hostClosed)
            m_callbacks.hostClosed();
    }
    // Possibly called from a callback inside the notifier's own signal: both go later.
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    m_poll->stop();
    m_poll->deleteLater();
    m_poll = nullptr;
    if (m_noticeNotifier) {
        m_noticeNotifier->setEnabled(false);
        m_noticeNotifier->deleteLater();
        m_noticeNotifier = nullptr;
    }
    if (m_notices >= 0)
        ::close(m_notices);
    m_notices = -1;
    m_slaveFiles = 0;
    const QByteArray path = encoded(m_linkPath);
    if (linkTarget(path) == encoded(m_slavePath))
        ::unlink(path.constData());
    ::close(m_master);
    m_master = -1;
    m_slavePath.clear();
}

void PtyLink::readNotices() {
    // Every open and every last close of a slave descriptor, in order. They tell a host that
    // closed and opened again while the message loop was busy (a character being keyed), which
    // the master alone cannot: by the time it is read it is no longer hung up.
    alignas(inotify_event) char buf[4096];
    bool sawOpen = false;
    bool wentToNone = false;
    for (;;) {
        const ssize_t n = ::read(m_notices, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->mask & IN_OPEN) {
                ++m_slaveFiles;
                sawOpen = true;
            }
            if ((e->mask & IN_CLOSE) && m_slaveFiles > 0 && --m_slaveFiles == 0)
                wentToNone = true;
            if (e->mask & IN_Q_OVERFLOW) {
                // Notices were lost: count again from what the master says.
                pollfd p{m_master, 0, 0};
                ::poll(&p, 1, 0);
                m_slaveFiles = (p.revents & POLLHUP) ? 0 : 1;
                wentToNone = wentToNone || m_slaveFiles == 0;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    const bool openNow = m_slaveFiles > 0;
    if (m_hostOpen && wentToNone) {
        if (!openNow) {
            // Gone for good: what it wrote last is its own, then its close.
            readHost();
            if (m_hostOpen)
                hostGone();
            return;
        }
        // Closed and opened again before this look: what waits on the master cannot be told
        // apart and goes to the new host (every host begins with a command sequence of its own).
        hostGone();
    }
    if (!m_hostOpen && (openNow || sawOpen))
        pollHost();
}

void PtyLink::pollHost() {
    if (m_master < 0 || m_hostOpen)
        return;
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return;
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN))
        return; // still no host
    // A host has opened the slave (or opened it, written and closed it again within one poll).
    m_hostOpen = true;
    m_poll->stop();
    m_notifier->setEnabled(true);
    if (m_callbacks.hostOpened)
        m_callbacks.hostOpened();
    readHost();
}

void PtyLink::readHost() {
    if (m_master < 0 || !m_hostOpen)
        return;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            if (m_callbacks.bytes)
                m_callbacks.bytes(QByteArray(buf, n));
            if (m_master < 0 || !m_hostOpen)
                return; // closed from the callback
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of file or EIO: every slave descriptor is closed.
        hostGone();
        return;
    }
}

void PtyLink::hostGone() {
    m_hostOpen = false;
    m_notifier->setEnabled(false);
    m_poll->start();
    if (m_callbacks.hostClosed)
        m_callbacks.hostClosed();
}

QByteArray PtyLink::readWaiting(std::size_t limit, bool* gone) {
    QByteArray out;
    if (gone)
        *gone = false;
    if (m_master < 0 || !m_hostOpen)
        return out;
    char buf[512];
    while (static_cast<std::size_t>(out.size()) < limit) {
        const std::size_t want = std::min(sizeof buf, limit - static_cast<std::size_t>(out.size()));
        const ssize_t n = ::read(m_master, buf, want);
        if (n > 0) {
            out.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // End of file or EIO: every slave descriptor is closed. Told by readHost() later.
        if (gone)
            *gone = true;
        break;
    }
    return out;
}

bool PtyLink::write(const QByteArray& bytes) {
    if (m_master < 0 || !m_hostOpen)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace platform
