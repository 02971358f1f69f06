// The real-window tests' fixture: a scratch folder with the four images and
// a stub xmessage, the game started on the virtual display and its window
// found, XTest input and XGetImage read-back; and their main().
#include "window_harness.h"
#include "../support/test_options.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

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
