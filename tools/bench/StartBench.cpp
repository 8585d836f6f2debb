// tagablage-start-bench: how soon a program's window is there, and how long
// its event loop stops answering while drives change, both measured from
// outside, on the X display named by DISPLAY (Xvfb, without a window
// manager).
//
//   tagablage-start-bench --runs N PROGRAM [ARG...]
//       starts PROGRAM N times and prints one line per start, the time
//       from the start to the map of its first top-level window (that of
//       its own process) in milliseconds; the program is killed then.
//   tagablage-start-bench --freeze CHANGES PROGRAM [ARG...]
//       starts PROGRAM once, waits for its window and runs the command
//       CHANGES (through sh) meanwhile asking the window "are you there?"
//       (_NET_WM_PING, which the toolkit answers from its event loop, as
//       window managers ask to find hung programs), one question at a
//       time; prints the longest wait for an answer and the number of
//       answers once CHANGES has ended and a second more has passed.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

pid_t Start(char** argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[0], argv);
        std::perror(argv[0]);
        ::_exit(127);
    }
    return pid;
}

void Kill(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

long WindowPid(Display* display, Window window) {
    static const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

// Waits for the first top-level window of `pid` to be mapped; None when the
// program ended first or `limit` passed.
Window WaitForMap(Display* display, pid_t pid, Clock::duration limit) {
    const Clock::time_point end = Clock::now() + limit;
    while (Clock::now() < end) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && WindowPid(display, event.xmap.window) == pid) return event.xmap.window;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return None;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, 1);
    }
    return None;
}

int Starts(Display* display, int runs, char** argv) {
    for (int i = 0; i < runs; ++i) {
        const Clock::time_point started = Clock::now();
        const pid_t pid = Start(argv);
        const Window window = WaitForMap(display, pid, std::chrono::seconds(20));
        const Clock::time_point mapped = Clock::now();
        Kill(pid);
        if (window == None) {
            std::fprintf(stderr, "tagablage-start-bench: %s showed no window\n", argv[0]);
            return 1;
        }
        std::printf("%.1f\n", Ms(mapped - started));
        std::fflush(stdout);
        ::usleep(200000);  // the server forgets the last one
    }
    return 0;
}

int Freeze(Display* display, const char* changes, char** argv) {
    const pid_t pid = Start(argv);
    const Window window = WaitForMap(display, pid, std::chrono::seconds(20));
    if (window == None) {
        std::fprintf(stderr, "tagablage-start-bench: %s showed no window\n", argv[0]);
        Kill(pid);
        return 1;
    }
    ::usleep(1000000);  // the start's own work is not what is measured
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const Window root = DefaultRootWindow(display);

    char* shell[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(changes), nullptr};
    const pid_t changer = Start(shell);
    bool changing = true;
    Clock::time_point changesEnded{};
    double longest = 0;
    long answers = 0;
    long stamp = 0;
    while (true) {
        if (changing && ::waitpid(changer, nullptr, WNOHANG) == changer) {
            changing = false;
            changesEnded = Clock::now();
        }
        if (!changing && Clock::now() - changesEnded > std::chrono::seconds(1)) break;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = ++stamp;
        event.xclient.data.l[2] = static_cast<long>(window);
        const Clock::time_point asked = Clock::now();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        bool answered = false;
        while (!answered) {
            while (XPending(display)) {
                XEvent reply;
                XNextEvent(display, &reply);
                if (reply.type == ClientMessage && reply.xclient.window == root &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == stamp)
                    answered = true;
            }
            if (answered) break;
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fprintf(stderr, "tagablage-start-bench: %s ended\n", argv[0]);
                return 1;
            }
            if (Clock::now() - asked > std::chrono::seconds(30)) {
                std::fprintf(stderr, "tagablage-start-bench: no answer for 30 s\n");
                Kill(pid);
                return 1;
            }
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            ::poll(&fd, 1, 1);
        }
        longest = std::max(longest, Ms(Clock::now() - asked));
        ++answers;
        ::usleep(2000);
    }
    Kill(pid);
    std::printf("%.1f %ld\n", longest, answers);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (std::strcmp(argv[1], "--runs") != 0 && std::strcmp(argv[1], "--freeze") != 0)) {
        std::fprintf(stderr,
                     "Aufruf: tagablage-start-bench --runs N PROGRAMM [ARG...]\n"
                     "        tagablage-start-bench --freeze AENDERUNGEN PROGRAMM [ARG...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tagablage-start-bench: no X display (DISPLAY)\n");
        return 1;
    }
    // Maps of top-level windows, and the answers to the pings, which Qt
    // sends to the root window for those selecting its structure events.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask | StructureNotifyMask);
    XSync(display, False);
    if (std::strcmp(argv[1], "--runs") == 0) return Starts(display, std::atoi(argv[2]), argv + 3);
    return Freeze(display, argv[2], argv + 3);
}
