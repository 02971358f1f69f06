// The real-window tests' X server: one Xvfb on a display number it chooses
// itself, with this side's connection to it; killed under its clients' feet
// and replaced on the same number.
#include "window_harness.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

static int ignore_x_error(Display *, XErrorEvent *)
{
    // A window that has just gone away answers BadWindow/BadMatch; the
    // polling callers see an empty grab and carry on.
    return 0;
}

bool VirtualDisplay::start(const std::string &log_file, const std::vector<std::string> &as_user)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // -displayfd: the server takes the first free display number and writes
    // it here once it accepts connections.
    std::vector<std::string> argv = as_user;
    for (const char *a : {"Xvfb", "-displayfd", "", "-screen", "0", "1024x768x24", "-nolisten", "tcp"})
        argv.push_back(*a ? a : std::to_string(fds[1]));
    server_ = spawn(argv, "", {}, log_file, log_file);
    close(fds[1]);
    std::string text;
    double deadline = now_seconds() + 20;
    while (text.find('\n') == std::string::npos && now_seconds() < deadline) {
        pollfd p = {fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, (size_t)n);
        }
    }
    close(fds[0]);
    if (text.find('\n') == std::string::npos) {
        stop();
        return false;
    }
    number_ = atoi(text.c_str());
    XSetErrorHandler(ignore_x_error);
    poll_until([&] { return (dpy_ = XOpenDisplay(name().c_str())) != nullptr; }, 10);
    return dpy_ != nullptr;
}

void VirtualDisplay::kill_server(int sig)
{
    // Closing the display would meet the dead connection: Xlib would end this
    // process. Only the socket is closed.
    if (dpy_) {
        close(ConnectionNumber(dpy_));
        dpy_ = nullptr;
    }
    if (server_.pid > 0 && !server_.reaped) {
        kill(-server_.pid, sig);
        if (!server_.wait(10)) {
            kill(-server_.pid, SIGKILL);
            server_.wait(10);
        }
    }
}

bool VirtualDisplay::replace(int sig, const std::string &log_file)
{
    kill_server(sig);
    // The old server's lock file, left by SIGKILL, is taken for stale.
    server_ = spawn({"Xvfb", name(), "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, "", {},
                    log_file, log_file);
    poll_until([&] { return (dpy_ = XOpenDisplay(name().c_str())) != nullptr || server_.wait(0); },
               20);
    return dpy_ != nullptr;
}

void VirtualDisplay::stop()
{
    if (dpy_) {
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
    }
    server_.stop();
}
