// Xvfb, the game process, XTest input and XGetImage read-back for the
// real-window tests; and their main().
#include "window_harness.h"
#include "../support/test_options.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

std::ostream &operator<<(std::ostream &os, const Rgb &c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

double now_seconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

static NumberSetting process_runs_setting("TARVELLO_PROCESS_RUNS", 1, 10000);

int process_runs(int by_default)
{
    return (int)setting_value(process_runs_setting, by_default);
}

bool poll_until(const std::function<bool()> &cond, double seconds)
{
    double deadline = now_seconds() + seconds;
    for (;;) {
        if (cond())
            return true;
        if (now_seconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string asset_path(const char *name)
{
    return std::string(TARVELLO_ASSETS) + "/" + name;
}

static uint32_t le32(const std::string &d, size_t at)
{
    return (uint32_t)(unsigned char)d[at] | (uint32_t)(unsigned char)d[at + 1] << 8 |
           (uint32_t)(unsigned char)d[at + 2] << 16 | (uint32_t)(unsigned char)d[at + 3] << 24;
}

Picture load_bmp24(const std::string &path)
{
    Picture pic;
    std::string d = read_file(path);
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M')
        return pic;
    uint32_t off = le32(d, 10);
    int w = (int32_t)le32(d, 18);
    int h = (int32_t)le32(d, 22);
    int bpp = (unsigned char)d[28] | (unsigned char)d[29] << 8;
    if (bpp != 24 || w <= 0 || h == 0 || w > 4096 || h > 4096 || h < -4096)
        return pic;
    bool bottom_up = h > 0;
    h = h < 0 ? -h : h;
    size_t stride = ((size_t)w * 3 + 3) / 4 * 4;
    if (off + stride * h > d.size())
        return pic;
    pic.w = w;
    pic.h = h;
    pic.px.resize((size_t)w * h);
    for (int y = 0; y < h; y++) {
        size_t row = off + stride * (bottom_up ? h - 1 - y : y);
        for (int x = 0; x < w; x++) {
            const unsigned char *p = (const unsigned char *)d.data() + row + 3 * x;
            pic.px[(size_t)y * w + x] = {p[2], p[1], p[0]};
        }
    }
    return pic;
}

std::vector<bool> black_mask(const Picture &pic, int x, int y, int w, int h)
{
    std::vector<bool> m;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            m.push_back(pic.contains(i, j) && pic.at(i, j) == BLACK);
    return m;
}

int decode_id(Rgb c)
{
    return c.b == 255 ? c.r + 255 * c.g : -1;
}

int square_id(const Picture &f, int x, int y)
{
    if (!f.contains(x - 8, y - 8) || !f.contains(x + 8, y + 8))
        return -1;
    int n = decode_id(f.at(x, y));
    for (int j = y - 7; j <= y + 7; j++)
        for (int i = x - 7; i <= x + 7; i++)
            if (decode_id(f.at(i, j)) != n)
                return -1;
    if (f.at(x - 8, y) != BLACK || f.at(x + 8, y) != BLACK || f.at(x, y - 8) != BLACK ||
        f.at(x, y + 8) != BLACK)
        return -1;
    return n;
}

// ---------------------------------------------------------------- processes

bool Child::wait(double seconds)
{
    if (pid <= 0 || reaped)
        return true;
    double deadline = now_seconds() + seconds;
    for (;;) {
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) {
            reaped = true;
            return true;
        }
        if (now_seconds() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ExitResult Child::result() const
{
    ExitResult r;
    if (!reaped)
        return r;
    if (WIFEXITED(status)) {
        r.exited = true;
        r.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.exited = true;
        r.signalled = true;
        r.code = WTERMSIG(status);
    }
    return r;
}

void Child::stop(double grace)
{
    if (pid <= 0 || reaped)
        return;
    // The game ends by SIGTERM after its running tick; SIGKILL if that hangs.
    kill(-pid, SIGTERM);
    if (!wait(grace)) {
        kill(-pid, SIGKILL);
        wait(10);
    }
}

static void apply_env(const std::vector<std::string> &env)
{
    for (const std::string &e : env) {
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            unsetenv(e.c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
}

static void redirect(int fd, const std::string &file)
{
    if (file.empty())
        return;
    int f = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f >= 0) {
        dup2(f, fd);
        close(f);
    }
}

static std::vector<pid_t> started_pids;

const std::vector<pid_t> &spawned_pids()
{
    return started_pids;
}

std::map<int, pid_t> shm_segments()
{
    // Columns: key shmid perms size cpid lpid nattch ...; a header line first.
    std::map<int, pid_t> found;
    std::istringstream in(read_file("/proc/sysvipc/shm"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream row(line);
        long long key, id, perms, size, cpid;
        if (row >> key >> id >> perms >> size >> cpid)
            found[(int)id] = (pid_t)cpid;
    }
    return found;
}

// The test process is single-threaded, so the usual calls are safe between
// fork and exec.
Child spawn(const std::vector<std::string> &argv, const std::string &dir,
            const std::vector<std::string> &env, const std::string &out_file,
            const std::string &err_file)
{
    Child c;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        // Should the test process die without its teardown, take the server
        // and the game with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!dir.empty() && chdir(dir.c_str()) != 0)
            _exit(126);
        apply_env(env);
        // Every signal at its default action and none blocked, as from an
        // interactive shell, whatever this process inherited: this process
        // ignores SIGPIPE.
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) {
            dup2(devnull, 0);
            close(devnull);
        }
        redirect(1, out_file);
        redirect(2, err_file);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid > 0) {
        setpgid(pid, pid);  // either side may win the race; both set the same
        started_pids.push_back(pid);
    }
    c.pid = pid;
    return c;
}

// ------------------------------------------------------------------ display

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

// ------------------------------------------------------------------ fixture

std::vector<std::vector<std::string>> xmessage_calls(const std::string &log)
{
    // The stub ends every argument with \037 and every call with \036.
    std::vector<std::vector<std::string>> calls;
    std::string d = read_file(log);
    std::vector<std::string> cur;
    std::string arg;
    for (char c : d) {
        if (c == '\037') {
            cur.push_back(arg);
            arg.clear();
        } else if (c == '\036') {
            calls.push_back(cur);
            cur.clear();
        } else {
            arg += c;
        }
    }
    return calls;
}

void GameWindow::SetUp()
{
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tarvello-window-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr) << strerror(errno);
    dir_ = buf.data();
    segments_at_start_ = shm_segments();
    command_ = TARVELLO_GAME;
    run_dir_ = dir_ + "/run";
    xmessage_log_ = dir_ + "/xmessage.log";
    fs::create_directories(run_dir_);
    fs::create_directories(dir_ + "/bin");

    for (const char *name : {"wall.bmp", "player.bmp", "cross.bmp", "grass.bmp"})
        fs::copy_file(asset_path(name), run_dir_ + "/" + name);
    grass_ = load_bmp24(asset_path("grass.bmp"));
    wall_ = load_bmp24(asset_path("wall.bmp"));
    player_ = load_bmp24(asset_path("player.bmp"));
    cross_ = load_bmp24(asset_path("cross.bmp"));
    ASSERT_FALSE(grass_.empty() || wall_.empty() || player_.empty() || cross_.empty())
        << "the images in " << TARVELLO_ASSETS << " must be 24-bit BMPs";

    // Stands in for the message box: records its arguments and answers as if
    // OK had been clicked (the library treats any other status as a failure
    // to show the box).
    std::string stub = dir_ + "/bin/xmessage";
    {
        std::ofstream s(stub);
        s << "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s\\037' \"$a\"; done >> '"
          << xmessage_log_ << "'\n"
             "printf '\\036' >> '"
          << xmessage_log_ << "'\n"
             "exit 101\n";
    }
    fs::permissions(stub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);

    if (!want_display_)
        return;
    ASSERT_TRUE(display_.start(dir_ + "/xvfb.log")) << "Xvfb did not start:\n"
                                                    << read_file(dir_ + "/xvfb.log");
}

::testing::AssertionResult GameWindow::no_segment_left_by(const std::vector<pid_t> &pids,
                                                      double seconds)
{
    // A segment marked for removal goes once the server has dropped the
    // dead client's attachment too: give it that moment.
    std::vector<int> left;
    auto find = [&] {
        left.clear();
        for (const auto &[id, creator] : shm_segments())
            if (std::find(pids.begin(), pids.end(), creator) != pids.end() &&
                !segments_at_start_.count(id))
                left.push_back(id);
        return left.empty();
    };
    if (poll_until(find, seconds))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    failure << left.size() << " shared-memory segment(s) left:";
    for (int id : left) {
        failure << " " << id << " (by process " << shm_segments()[id] << ")";
        shmctl(id, IPC_RMID, nullptr);
    }
    return failure;
}

void GameWindow::TearDown()
{
    game_.stop();
    display_.stop();
    std::vector<pid_t> ours = spawned_pids();
    ours.push_back(getpid());
    EXPECT_TRUE(no_segment_left_by(ours, 2.0));
    if (!dir_.empty()) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

static std::vector<std::string> game_env(const std::string &display, const std::string &bin)
{
    const char *path = getenv("PATH");
    return {"DISPLAY=" + display, "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin")};
}

bool GameWindow::find_window()
{
    Display *dpy = display_.dpy();
    Window root = DefaultRootWindow(dpy), parent, *kids = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &kids, &n))
        return false;
    Window found = 0;
    for (unsigned int i = 0; i < n && !found; i++) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable ||
            a.width != 800 || a.height != 600)
            continue;
        char *title = nullptr;
        if (XFetchName(dpy, kids[i], &title) && title) {
            if (title == window_title_)
                found = kids[i];
            XFree(title);
        }
    }
    if (kids)
        XFree(kids);
    if (!found)
        return false;
    Window child;
    XTranslateCoordinates(dpy, found, root, 0, 0, &win_root_x_, &win_root_y_, &child);
    window_ = found;
    return true;
}

void GameWindow::launch(bool wait_ready, const std::vector<std::string> &env)
{
    window_ = 0;
    std::vector<std::string> all = game_env(display_.name(), dir_ + "/bin");
    all.insert(all.end(), env.begin(), env.end());
    game_ = spawn({command_}, run_dir_, all, dir_ + "/game.out", dir_ + "/game.err");
    ASSERT_GT(game_.pid, 0);
    if (!wait_ready)
        return;
    ASSERT_TRUE(poll_until([&] { return find_window() || game_.wait(0); }) && window_)
        << "no mapped 800x600 window titled \"" << window_title_ << "\"; game stderr:\n"
        << read_file(dir_ + "/game.err");

    XImage *img = XGetImage(display_.dpy(), window_, 0, 0, 1, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr) << "the window cannot be read back";
    unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
    XDestroyImage(img);
    ASSERT_EQ(masks[0], 0xFF0000ul);
    ASSERT_EQ(masks[1], 0x00FF00ul);
    ASSERT_EQ(masks[2], 0x0000FFul);

    ASSERT_TRUE(wait_frame([&](const Picture &f) { return opening_frame(f); }))
        << "the opening frame never appeared";

    // The library follows the pointer by its movements and, shortly after
    // start-up, warps it to the middle of the window; a move made before that
    // would leave the cross-hair off the real pointer. Wait for the warp, then
    // check that the cross-hair follows a move exactly.
    poll_until(
        [&] {
            Window root, child;
            int rx, ry, wx, wy;
            unsigned int m;
            return XQueryPointer(display_.dpy(), window_, &root, &child, &rx, &ry, &wx, &wy, &m) &&
                   wx == 400 && wy == 300;
        },
        3.0);
    move_pointer(100, 500);
    ASSERT_TRUE(wait_frame([&](const Picture &f) { return cross_at(f, 100, 500); }))
        << "the cross-hair does not follow the pointer";
}

bool GameWindow::opening_frame(const Picture &f) const
{
    // The player's first step puts the view at (-200, -100).
    return f.at(199, 150) == LIGHT_GREEN && f.at(200, 150) == grass_.at(0, 50) &&
           f.at(250, 99) == LIGHT_GREEN && f.at(250, 100) == grass_.at(50, 0);
}

bool GameWindow::crate_at(const Picture &f, int x, int y) const
{
    for (int j = 0; j < wall_.h; j++)
        for (int i = 0; i < wall_.w; i++) {
            int sx = x - 8 + i, sy = y - 8 + j;  // the image is 16 x 16
            int cx = sx - (x - cross_.w / 2), cy = sy - (y - cross_.h / 2);
            if (cx >= 0 && cy >= 0 && cx < cross_.w && cy < cross_.h &&
                cross_.at(cx, cy) != MAGENTA)
                continue;
            if (!f.contains(sx, sy) || f.at(sx, sy) != wall_.at(i, j))
                return false;
        }
    return true;
}

bool GameWindow::cross_at(const Picture &f, int x, int y) const
{
    for (int j = 0; j < cross_.h; j++)
        for (int i = 0; i < cross_.w; i++) {
            Rgb c = cross_.at(i, j);
            int sx = x - cross_.w / 2 + i, sy = y - cross_.h / 2 + j;
            if (c != MAGENTA && (!f.contains(sx, sy) || f.at(sx, sy) != c))
                return false;
        }
    return true;
}

ExitResult GameWindow::run_to_exit(const std::vector<std::string> &env, double seconds)
{
    std::vector<std::string> all = game_env(display_.name(), dir_ + "/bin");
    all.insert(all.end(), env.begin(), env.end());
    game_ = spawn({command_}, run_dir_, all, dir_ + "/game.out", dir_ + "/game.err");
    if (!game_.wait(seconds)) {
        game_.stop();
        return ExitResult();
    }
    return game_.result();
}

void GameWindow::move_pointer(int x, int y)
{
    XTestFakeMotionEvent(display_.dpy(), -1, win_root_x_ + x, win_root_y_ + y, CurrentTime);
    XSync(display_.dpy(), False);
}

void GameWindow::key(unsigned long keysym, bool down)
{
    KeyCode code = XKeysymToKeycode(display_.dpy(), keysym);
    ASSERT_NE(code, 0) << "no key code for keysym " << keysym;
    XTestFakeKeyEvent(display_.dpy(), code, down, CurrentTime);
    XSync(display_.dpy(), False);
}

::testing::AssertionResult GameWindow::escape_ends_with_status_0(double seconds)
{
    key(XK_Escape, true);
    bool ended = game_.wait(seconds);
    key(XK_Escape, false);
    if (!ended)
        return ::testing::AssertionFailure() << "still running " << seconds << " s after Escape";
    ExitResult r = game_.result();
    if (r.signalled)
        return ::testing::AssertionFailure() << "killed by signal " << r.code;
    if (r.code != 0)
        return ::testing::AssertionFailure() << "exit status " << r.code;
    return ::testing::AssertionSuccess();
}

void GameWindow::button(int number, bool down)
{
    XTestFakeButtonEvent(display_.dpy(), number, down, CurrentTime);
    XSync(display_.dpy(), False);
}

static int mask_shift(unsigned long mask)
{
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

Picture GameWindow::grab(int x, int y, int w, int h)
{
    Picture pic;
    XImage *img = XGetImage(display_.dpy(), window_, x, y, (unsigned)w, (unsigned)h, AllPlanes,
                            ZPixmap);
    if (!img)
        return pic;
    // 24-bit TrueColor: 8 bits a channel, red in the top byte of the three.
    int rs = mask_shift(img->red_mask), gs = mask_shift(img->green_mask),
        bs = mask_shift(img->blue_mask);
    pic.x0 = x;
    pic.y0 = y;
    pic.w = w;
    pic.h = h;
    pic.px.resize((size_t)w * h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
            unsigned long v = XGetPixel(img, i, j);
            pic.px[(size_t)j * w + i] = {(int)((v & img->red_mask) >> rs),
                                         (int)((v & img->green_mask) >> gs),
                                         (int)((v & img->blue_mask) >> bs)};
        }
    XDestroyImage(img);
    return pic;
}

bool GameWindow::wait_frame(const std::function<bool(const Picture &)> &cond, double seconds,
                            int x, int y, int w, int h)
{
    return poll_until(
        [&] {
            Picture f = grab(x, y, w, h);
            return !f.empty() && cond(f);
        },
        seconds);
}

bool GameWindow::frames_hold(const std::function<bool(const Picture &)> &cond, double seconds)
{
    return !poll_until(
        [&] {
            Picture f = grab();
            return !f.empty() && !cond(f);
        },
        seconds);
}

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    if (refuse_unknown_arguments(argc, argv) || refuse_bad_settings())
        return 2;
    return RUN_ALL_TESTS();
}
