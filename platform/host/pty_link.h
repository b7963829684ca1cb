#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>

class QSocketNotifier;
class QTimer;

namespace platform {

// A serial port for a host program that drives a keyer: a pseudo-terminal whose slave side the
// host opens as its port, through a symbolic link at a path of the operator's choice (Wine's
// dosdevices/com5, a name the logger's port list accepts). The master side is read on the
// message loop.
//
// The link: made at open; a link left by an earlier run (its target gone, or another
// pseudo-terminal's slave, whose number the system has given out again) is replaced; anything
// else at the path - a file, a folder, a link to something else that exists - is left as it is
// and the open fails with a plain sentence. At close the link is removed when it still points at
// this port's slave.
//
// The host: the slave is raw (no echo, no line-end translation, no flow-control characters), and
// stays so whatever rate and framing the host sets. Whether a host has the slave open is seen on
// the master: once every slave descriptor is closed (an ordered close or a host killed), the
// master reads end of file and polls as hung up until a slave is opened again. While no host is
// there, an open of the slave is seen at once through the file system's notices (inotify) and,
// should one be missed or the notices be unavailable, by checking the master every
// kHostPollMs (kHostPollFallbackMs with notices). The notices also tell a host that closed and
// opened again before the message loop could look (it was keying a character).
class PtyLink : public QObject {
public:
    static constexpr int kHostPollMs = 20;
    static constexpr int kHostPollFallbackMs = 250;

    struct Callbacks {
        std::function<void(const QByteArray&)> bytes; // the host wrote these
        std::function<void()> hostOpened;
        std::function<void()> hostClosed;
    };

    explicit PtyLink(Callbacks callbacks, QObject* parent = nullptr);
    ~PtyLink() override; // an ordered end: close()

    // Opens a pseudo-terminal and makes the link to its slave at `linkPath`. False when either
    // fails: errorText() says why, and nothing is left open or changed on the disk.
    bool open(const QString& linkPath);
    // Removes the link if it is still ours, and closes the pseudo-terminal (a host still there
    // reads end of file). A host seen open is told closed first.
    void close();

    bool isOpen() const { return m_master >= 0; }
    bool isHostOpen() const { return m_hostOpen; }
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }
    QString errorText() const { return m_error; }

    // Writes `bytes` to the host. False when no host has the port open (nothing is written: the
    // next host to open it must not read what was meant for the last) or the host reads too
    // little to take them.
    bool write(const QByteArray& bytes);

    // Reads what the host has written since the last look, without handing it to the callbacks:
    // a look between two elements of a character for a command that must act at once. The
    // caller handles the bytes later, in order, before any that arrive after them. `gone` is set
    // when the host has closed the port (its close is reported by the message loop as usual).
    // At most `limit` bytes are read; the rest stay waiting.
    QByteArray readWaiting(std::size_t limit, bool* gone = nullptr);

private:
    bool makeLink();
    void readHost();
    void pollHost();
    void readNotices();
    void hostGone();
    void fail(const QString& text);

    Callbacks m_callbacks;
    int m_master = -1;
    QString m_slavePath;
    QString m_linkPath;
    QString m_error;
    bool m_hostOpen = false;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_poll = nullptr;
    int m_notices = -1;   // inotify descriptor watching the slave's opens and closes, or -1
    int m_slaveFiles = 0; // slave descriptors open by the count of those notices
    QSocketNotifier* m_noticeNotifier = nullptr;
};

} // namespace platform
