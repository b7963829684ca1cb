/*
 * Runs pulseaudio, pactl and parec as child processes and turns the raw bytes parec writes into
 * samples with times. PulseServer::start returns once the daemon answers, and its address and
 * monitor name are what MonitorRecorder::start needs. A reader thread then fills the samples under
 * a mutex until stop() ends it. toneRuns works on the finished recording, and its runs can be read
 * as text by decodeMorse or laid against keyed elements by compare. Times are steady-clock seconds
 * throughout, so they can be subtracted directly.
 */
#include "tone_capture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tonecapture {

namespace {

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string all = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= all.size()) {
        // The last entry has no colon after it: find gives npos, which min turns into the end of
        // the string. With "/usr/bin:/bin" the entries are 0-8 and 9-13, then `from` is 14 and the
        // loop ends.
        const std::size_t to = std::min(all.find(':', from), all.size());
        const std::string candidate = all.substr(from, to - from) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// Runs `argv` with `env` added; its output to `outFd` (or /dev/null when -1). Returns the pid.
// The sound server and the recorder run as a desktop's sound server does, ahead of other
// programs (a session of their own at the best nice value granted): the measurement is of the
// sidetone, not of a sound server starved by a parallel build.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd) {
    const int pid = ::fork();
    if (pid != 0)
        return pid;
    ::setsid();
    raisePriority();
    // putenv keeps the pointer instead of copying, so the strings must live until the exec; `env`
    // does, in the child's own copy of memory.
    for (const std::string& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(outFd >= 0 ? outFd : null, 1);
    ::dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

int waitStatus(int pid) {
    int status = 0;
    // A signal may interrupt the wait; without the retry the child would stay unreaped and the
    // status would read 0, as if it had succeeded.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

void raisePriority() {
    // Refusals are fine: the process then runs at its normal priority.
    if (::setpriority(PRIO_PROCESS, 0, -20) != 0) {
    }
    // Only a session of its own: never the session of whoever started it.
    if (::getsid(0) != ::getpid())
        return;
    // With autogrouping the kernel weighs whole sessions against each other, so the nice value
    // alone would count only within this one. Where the file is absent, the open fails and nothing
    // changes.
    if (FILE* f = std::fopen("/proc/self/autogroup", "w")) {
        std::fputs("-20", f);
        std::fclose(f);
    }
}

double now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

PulseServer::~PulseServer() {
    stop();
}

bool PulseServer::start(std::string& why) {
    if (!onPath("pulseaudio") || !onPath("pactl") || !onPath("parec")) {
        why = "pulseaudio, pactl or parec missing (packages pulseaudio, pulseaudio-utils)";
        return false;
    }
    char folder[] = "/tmp/vuzaz-pulse-XXXXXX";
    if (!::mkdtemp(folder)) {
        why = "no temporary folder";
        return false;
    }
    m_folder = folder;
    // A daemon of its own: no default script, no other modules, reached only through its socket,
    // never ended for being idle. Root is allowed (CI runs as root); it warns and goes on.
    const std::vector<std::string> env = {"PULSE_RUNTIME_PATH=" + m_folder,
                                          "PULSE_STATE_PATH=" + m_folder, "HOME=" + m_folder};
    m_pid = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                   "--use-pid-file=no", "--system=false", "-L",
                   "module-native-protocol-unix socket=" + m_folder + "/native auth-anonymous=1",
                   "-L", "module-null-sink sink_name=vuzaz rate=48000 channels=1",
                   "--log-target=file:" + m_folder + "/log"},
                  env, -1);
    // 100 tries with a sleep of 0.1 s each make the 10 s, plus whatever time the probes take.
    for (int tries = 0; tries < 100; ++tries) {
        ::usleep(100000);
        int status = 0;
        // This also reaps a daemon that ended early. Clearing m_pid then keeps stop() from
        // signalling a pid that may since belong to another process.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            why = "pulseaudio ended at start (log in " + m_folder + "/log)";
            return false;
        }
        // pactl exits with 0 only after it has talked to the server, so success here means that
        // clients can connect, not merely that the daemon runs.
        const int probe = spawn({"pactl", "--server=" + address(), "info"}, {}, -1);
        const int st = waitStatus(probe);
        if (WIFEXITED(st) && WEXITSTATUS(st) == 0)
            return true;
    }
    why = "pulseaudio did not answer within 10 s";
    stop();
    return false;
}

// May be called repeatedly: the pid and the folder are each cleared once dealt with. The daemon is
// waited for before its folder is removed, since it still has its socket and log there.
void PulseServer::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        waitStatus(m_pid);
        m_pid = -1;
    }
    if (!m_folder.empty()) {
        const std::string rm = "rm -rf '" + m_folder + "'";
        if (std::system(rm.c_str()) != 0) {
        }
        m_folder.clear();
    }
}

MonitorRecorder::~MonitorRecorder() {
    stop();
}

bool MonitorRecorder::start(const std::string& server, const std::string& source,
                            std::string& why) {
    int fds[2];
    if (::pipe(fds) != 0) {
        why = "no pipe";
        return false;
    }
    // parec gets the pipe's write end as its standard output. The parent closes its own copy right
    // after, since otherwise the reader would not see end of file when parec exits.
    m_pid = spawn({"parec", "--server=" + server, "-d", source, "--raw", "--format=s16le",
                   "--rate=" + std::to_string(kRate), "--channels=1", "--latency-msec=2"},
                  {}, fds[1]);
    ::close(fds[1]);
    m_fd = fds[0];
    m_reader = std::thread([this] { read(); });
    return true;
}

// A block may end in the middle of a sample, so the first byte of a pair is carried over in `odd`:
// blocks of 3 and 5 bytes give 1 and then 3 samples.
void MonitorRecorder::read() {
    std::vector<char> buffer(4096);
    std::size_t bytes = 0; // all bytes read so far
    char odd = 0;
    bool haveOdd = false;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        // Taken before the lock, so that waiting for the mutex does not make the block look later
        // than it was.
        const double arrived = now();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (ssize_t i = 0; i < n; ++i) {
            if (!haveOdd) {
                odd = buffer[i];
                haveOdd = true;
                continue;
            }
            // Low byte first, both unsigned so that no sign bits spill into the other half: 0x34,
            // 0x12 gives 0x1234.
            const auto lo = static_cast<unsigned char>(odd);
            const auto hi = static_cast<unsigned char>(buffer[i]);
            m_samples.push_back(static_cast<std::int16_t>(lo | (hi << 8)));
            haveOdd = false;
        }
        bytes += static_cast<std::size_t>(n);
        // The last sample of this block was captured no later than now.
        const double origin = arrived - double(bytes / 2) / kRate;
        // Delays only push the estimate later, so the smallest is the closest. With 4800 bytes
        // (0.05 s) read by 10.060 sample 0 falls at 10.010; 9600 bytes by 10.105 move it to
        // 10.005.
        m_origin = std::min(m_origin, origin);
    }
}

std::size_t MonitorRecorder::sampleCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples.size();
}

// The order matters: parec's end closes the pipe, which lets the reader drain it and return; only
// then can the join finish, and only after that is the descriptor no longer in use.
void MonitorRecorder::stop() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        waitStatus(m_pid);
        m_pid = -1;
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// Call it after stop(): the samples and their origin are read here without the lock.
std::vector<Element> toneRuns(const MonitorRecorder& recording) {
    const std::vector<std::int16_t>& s = recording.samples();
    int peak = 0;
    for (std::int16_t v : s)
        peak = std::max(peak, std::abs(int(v)));
    std::vector<Element> runs;
    if (peak < 300) // silence (and the dither of a null sink)
        return runs;
    const int threshold = peak / 2;
    // 144 samples. A wave passes through zero twice a period, so quiet samples inside a tone are
    // normal: after a loud sample 1000, one at 1144 continues the run and one at 1145 starts
    // another.
    const std::size_t bridge = MonitorRecorder::kRate * 3 / 1000;
    std::size_t first = 0, last = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) < threshold)
            continue;
        if (inRun && i - last <= bridge) {
            last = i;
            continue;
        }
        if (inRun)
            runs.push_back({recording.sampleTime(first), recording.sampleTime(last)});
        first = last = i;
        inRun = true;
    }
    if (inRun)
        runs.push_back({recording.sampleTime(first), recording.sampleTime(last)});
    return runs;
}

std::string decodeMorse(const std::vector<Element>& runs, double dot) {
    static const char* const kCodes[][2] = {
        {".-", "A"},    {"-...", "B"},   {"-.-.", "C"},  {"-..", "D"},   {".", "E"},
        {"..-.", "F"},  {"--.", "G"},    {"....", "H"},  {"..", "I"},    {".---", "J"},
        {"-.-", "K"},   {".-..", "L"},   {"--", "M"},    {"-.", "N"},    {"---", "O"},
        {".--.", "P"},  {"--.-", "Q"},   {".-.", "R"},   {"...", "S"},   {"-", "T"},
        {"..-", "U"},   {"...-", "V"},   {".--", "W"},   {"-..-", "X"},  {"-.--", "Y"},
        {"--..", "Z"},  {"-----", "0"},  {".----", "1"}, {"..---", "2"}, {"...--", "3"},
        {"....-", "4"}, {".....", "5"},  {"-....", "6"}, {"--...", "7"}, {"---..", "8"},
        {"----.", "9"}, {"..--..", "?"}, {"-..-.", "/"}};
    std::string out, code;
    const auto flush = [&] {
        if (code.empty())
            return;
        // A code that is not in the table shows up as "#", so the text keeps its place for the
        // letter.
        std::string letter = "#";
        for (const auto& row : kCodes)
            if (code == row[0])
                letter = row[1];
        out += letter;
        code.clear();
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) {
            // With a dot of 0.06 s, a gap of 0.18 s passes 0.12 and ends the letter; one of 0.42 s
            // also passes 0.36 and adds the space, which must follow the flush to land after the
            // letter.
            const double gap = runs[i].down - runs[i - 1].up;
            if (gap > 2 * dot)
                flush();
            if (gap > 6 * dot)
                out += ' ';
        }
        code += runs[i].length() > 2 * dot ? '-' : '.';
    }
    flush();
    return out;
}

Comparison compare(const std::vector<Element>& keyed, const std::vector<Element>& runs,
                   double window) {
    Comparison c;
    c.elements = static_cast<int>(keyed.size());
    std::vector<bool> used(runs.size(), false);
    for (const Element& e : keyed) {
        for (std::size_t r = 0; r < runs.size(); ++r) {
            // A run is taken at most once, and the first free one in order wins. The 5 ms allow
            // for a run placed slightly early: a key-down at 1.000 with a window of 0.15 accepts
            // starts from 0.995 to 1.150, so a delay can be negative.
            if (used[r] || runs[r].down < e.down - 0.005 || runs[r].down > e.down + window)
                continue;
            used[r] = true;
            ++c.matched;
            c.onsetDelays.push_back(runs[r].down - e.down);
            c.lengthErrorsPct.push_back(std::abs(runs[r].length() - e.length()) / e.length() *
                                        100.0);
            c.pairs.push_back({e, runs[r]});
            break;
        }
    }
    c.extraRuns = static_cast<int>(std::count(used.begin(), used.end(), false));
    return c;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For an even count this is the upper of the two middle values: {1, 2, 3, 4} gives 3.
    return v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    double w = 0;
    for (double x : v)
        w = std::max(w, std::abs(x));
    return w;
}

} // namespace tonecapture
