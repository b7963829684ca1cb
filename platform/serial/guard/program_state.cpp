#include "platform/serial/guard/program_state.h"

#include <cerrno>
#include <cstddef>

#include <fcntl.h>
#include <unistd.h>

namespace platform::guard {
namespace {

// A path built in a fixed buffer. One that does not fit is marked cut and names no file.
class Path {
public:
    Path& add(const char* text) {
        while (*text)
            add(*text++);
        return *this;
    }
    Path& add(const char* text, std::size_t length) {
        for (std::size_t i = 0; i < length; ++i)
            add(text[i]);
        return *this;
    }
    Path& add(char c) {
        if (m_length + 1 < sizeof m_text)
            m_text[m_length++] = c;
        else
            m_cut = true;
        m_text[m_length] = '\0';
        return *this;
    }
    Path& addNumber(unsigned long v) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (n > 0)
            add(digits[--n]);
        return *this;
    }
    const char* text() const { return m_cut ? "" : m_text; }

private:
    char m_text[640] = {};
    std::size_t m_length = 0;
    bool m_cut = false;
};

bool same(const char* a, std::size_t length, const char* b) {
    std::size_t i = 0;
    for (; i < length; ++i)
        if (b[i] != a[i])
            return false;
    return b[i] == '\0';
}

bool startsWith(const char* text, std::size_t length, const char* head) {
    std::size_t i = 0;
    for (; head[i]; ++i)
        if (i >= length || text[i] != head[i])
            return false;
    return true;
}

// The lines of a file, read through a fixed buffer. A line longer than the line buffer is
// reported as cut; its fields are not to be trusted.
class Lines {
public:
    explicit Lines(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~Lines() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    // The next line, without its end, or false at the end of the file.
    bool next() {
        m_length = 0;
        m_cut = false;
        bool any = false;
        for (;;) {
            if (m_at == m_filled && !fill())
                return any;
            any = true;
            const char c = m_buffer[m_at++];
            if (c == '\n')
                return true;
            if (m_length < sizeof m_line)
                m_line[m_length++] = c;
            else
                m_cut = true;
        }
    }
    const char* line() const { return m_line; }
    std::size_t length() const { return m_length; }
    bool cut() const { return m_cut; }

private:
    bool fill() {
        if (m_fd < 0)
            return false;
        for (;;) {
            const ssize_t n = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_at = 0;
            m_filled = static_cast<std::size_t>(n);
            return true;
        }
    }

    int m_fd;
    char m_buffer[2048];
    std::size_t m_at = 0;
    std::size_t m_filled = 0;
    char m_line[1024];
    std::size_t m_length = 0;
    bool m_cut = false;
};

// The first bytes of a small file, or an empty text.
struct Head {
    char text[64] = {};
    explicit Head(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ssize_t n;
        do
            n = ::read(fd, text, sizeof text - 1);
        while (n < 0 && errno == EINTR);
        ::close(fd);
        text[n > 0 ? n : 0] = '\0';
    }
};

// Where a cgroup hierarchy is mounted: the mount point and the hierarchy's folder it shows.
struct Mount {
    char point[256] = {};
    char root[256] = {};
    bool found = false;
};

void copyField(char* out, std::size_t size, const char* from, std::size_t length) {
    const std::size_t n = length < size - 1 ? length : size - 1;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = from[i];
    out[n] = '\0';
}

// Whether the comma-separated list holds `word`.
bool listHolds(const char* list, std::size_t length, const char* word) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i == length || list[i] == ',') {
            if (same(list + start, i - start, word))
                return true;
            start = i + 1;
        }
    }
    return false;
}

// The cgroup v2 hierarchy and cgroup v1's freezer hierarchy, from /proc/self/mountinfo. Each
// line: ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS.
// Mount points with spaces (written escaped) are not looked for.
void findMounts(Mount& unified, Mount& freezer) {
    Lines lines("/proc/self/mountinfo");
    while (lines.next()) {
        if (lines.cut())
            continue;
        const char* l = lines.line();
        const std::size_t n = lines.length();
        const char* field[12];
        std::size_t length[12];
        int fields = 0;
        bool afterDash = false;
        int dashAt = -1;
        for (std::size_t i = 0; i < n && fields < 12;) {
            while (i < n && l[i] == ' ')
                ++i;
            if (i >= n)
                break;
            const std::size_t start = i;
            while (i < n && l[i] != ' ')
                ++i;
            field[fields] = l + start;
            length[fields] = i - start;
            if (!afterDash && same(field[fields], length[fields], "-")) {
                afterDash = true;
                dashAt = fields;
            }
            ++fields;
        }
        if (dashAt < 5 || fields < dashAt + 4)
            continue;
        const char* type = field[dashAt + 1];
        const std::size_t typeLength = length[dashAt + 1];
        Mount* target = nullptr;
        if (same(type, typeLength, "cgroup2"))
            target = &unified;
        else if (same(type, typeLength, "cgroup") &&
                 listHolds(field[dashAt + 3], length[dashAt + 3], "freezer"))
            target = &freezer;
        if (!target || target->found)
            continue;
        copyField(target->root, sizeof target->root, field[3], length[3]);
        copyField(target->point, sizeof target->point, field[4], length[4]);
        target->found = true;
    }
}

// The folder of the cgroup `path` (as /proc/<pid>/cgroup names it) under `mount`, or false when
// that mount does not show it.
bool cgroupFolder(const Mount& mount, const char* path, std::size_t length, Path& out) {
    const char* root = mount.root;
    std::size_t rootLength = 0;
    while (root[rootLength])
        ++rootLength;
    if (rootLength > 1) { // the mount shows a part of the hierarchy only
        if (!startsWith(path, length, root) || (length > rootLength && path[rootLength] != '/'))
            return false;
        path += rootLength;
        length -= rootLength;
    }
    out.add(mount.point);
    if (!(length == 1 && path[0] == '/'))
        out.add(path, length);
    return true;
}

bool frozenUnified(const Mount& mount, const char* path, std::size_t length) {
    // Frozen, or being frozen: its own request (cgroup.freeze), or one of an ancestor, which
    // cgroup.events tells once the freeze has taken.
    Path freeze;
    if (!cgroupFolder(mount, path, length, freeze))
        return false;
    Path events;
    events.add(freeze.text());
    freeze.add("/cgroup.freeze");
    if (Head(freeze.text()).text[0] == '1')
        return true;
    events.add("/cgroup.events");
    Lines lines(events.text());
    while (lines.next())
        if (!lines.cut() && same(lines.line(), lines.length(), "frozen 1"))
            return true;
    return false;
}

bool frozenV1(const Mount& mount, const char* path, std::size_t length) {
    Path state;
    if (!cgroupFolder(mount, path, length, state))
        return false;
    state.add("/freezer.state");
    const Head head(state.text());
    // FROZEN, or FREEZING: on its way there (a task of the group not frozen yet).
    return startsWith(head.text, sizeof head.text, "FROZEN") ||
           startsWith(head.text, sizeof head.text, "FREEZING");
}

bool frozen(pid_t pid) {
    // Found once; looked for again while not found.
    static Mount unified;
    static Mount freezer;
    if (!unified.found || !freezer.found)
        findMounts(unified, freezer);
    if (!unified.found && !freezer.found)
        return false;
    Path cgroups;
    cgroups.add("/proc/").addNumber(static_cast<unsigned long>(pid)).add("/cgroup");
    Lines lines(cgroups.text());
    // Lines: HIERARCHY-ID:CONTROLLERS:PATH; cgroup v2's is "0::PATH".
    while (lines.next()) {
        if (lines.cut())
            continue;
        const char* l = lines.line();
        const std::size_t n = lines.length();
        std::size_t first = 0;
        while (first < n && l[first] != ':')
            ++first;
        std::size_t second = first + 1;
        while (second < n && l[second] != ':')
            ++second;
        if (second >= n)
            continue;
        const char* controllers = l + first + 1;
        const std::size_t controllersLength = second - first - 1;
        const char* path = l + second + 1;
        const std::size_t pathLength = n - second - 1;
        if (controllersLength == 0 && same(l, first, "0")) {
            if (unified.found && frozenUnified(unified, path, pathLength))
                return true;
        } else if (freezer.found && listHolds(controllers, controllersLength, "freezer")) {
            if (frozenV1(freezer, path, pathLength))
                return true;
        }
    }
    return false;
}

// Stopped by a signal or by a tracer: the state field after the name, which is closed by the
// last ')' of the stat line.
bool stopped(pid_t pid) {
    Path path;
    path.add("/proc/").addNumber(static_cast<unsigned long>(pid)).add("/stat");
    const int fd = ::open(path.text(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[512];
    ssize_t n;
    do
        n = ::read(fd, buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0)
        return false;
    ssize_t close = -1;
    for (ssize_t i = 0; i < n; ++i)
        if (buf[i] == ')')
            close = i;
    if (close < 0 || close + 2 >= n)
        return false;
    const char state = buf[close + 2];
    return state == 'T' || state == 't';
}

} // namespace

bool cannotRun(pid_t pid) {
    return stopped(pid) || frozen(pid);
}

} // namespace platform::guard

namespace platform::guard {

ReleaseRule::Release ReleaseRule::look(long long nowUs, bool lineDown, bool stopped) {
    if (!lineDown) {
        // At rest: a tail that is over has been ended by the program, or by the guard.
        if (m_tailEndUs != 0 && nowUs >= m_tailEndUs)
            m_tailEndUs = 0;
        m_stoppedSinceUs = -1;
        m_released = false;
        return Release::None;
    }
    if (!stopped) {
        // The program runs and ends its own tail; one it has not ended well after its end is no
        // longer watched closely (the bound for a stop still holds).
        if (m_tailEndUs != 0 && nowUs >= m_tailEndUs + kTailWatchUs)
            m_tailEndUs = 0;
        m_stoppedSinceUs = -1;
        m_released = false;
        return Release::None;
    }
    if (m_released)
        return Release::None;
    if (m_stoppedSinceUs < 0)
        m_stoppedSinceUs = nowUs;
    const bool tailOver = m_tailEndUs != 0 && nowUs >= m_tailEndUs;
    const bool boundOver = nowUs - m_stoppedSinceUs >= m_boundUs;
    if (!tailOver && !boundOver)
        return Release::None;
    m_released = true;
    m_tailEndUs = 0;
    return boundOver ? Release::Stopped : Release::TailOver;
}

int ReleaseRule::nextLookMs(long long nowUs, int pollMs) const {
    if (m_tailEndUs == 0)
        return pollMs;
    if (nowUs >= m_tailEndUs)
        return kTailLookMs < pollMs ? kTailLookMs : pollMs;
    // Rounded up, so that the look falls at or just after the end.
    const long long left = (m_tailEndUs - nowUs + 999) / 1000;
    return left < pollMs ? static_cast<int>(left) : pollMs;
}

} // namespace platform::guard
