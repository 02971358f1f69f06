// Real-window harness: each test starts its own Xvfb and the built game in a
// scratch folder holding copies of the four images, drives the game with
// XTest and reads its window back with XGetImage. Everything is torn down in
// TearDown, even when a check failed.
#ifndef TARVELLO_WINDOW_HARNESS_H
#define TARVELLO_WINDOW_HARNESS_H

#include <gtest/gtest.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Xlib's macros (None, Bool, Status) clash with GoogleTest: only the
// harness's own sources include it, after GoogleTest.
typedef struct _XDisplay Display;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb &o) const { return !(*this == o); }
};
std::ostream &operator<<(std::ostream &os, const Rgb &c);

const Rgb LIGHT_GREEN = {150, 255, 150};
const Rgb BLACK = {0, 0, 0};
const Rgb MAGENTA = {255, 0, 255};

// A bullet's streak and a spark: the glow lines' yellow over the field.
inline bool is_yellow(Rgb c) { return c.r >= 200 && c.g >= 200 && c.b <= 100; }

// A picture: an image file, or a rectangle of the window at (x0, y0).
struct Picture {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<Rgb> px;
    bool empty() const { return w == 0 || h == 0; }
    bool contains(int x, int y) const { return x >= x0 && y >= y0 && x < x0 + w && y < y0 + h; }
    // In the picture's own coordinates (window coordinates for a grab).
    Rgb at(int x, int y) const { return px[(size_t)(y - y0) * w + (x - x0)]; }
};

// Uncompressed 24-bit BMP, the format of the game's images.
Picture load_bmp24(const std::string &path);
std::string asset_path(const char *name);

// Black-pixel mask of a rectangle, row by row: compares text placement.
std::vector<bool> black_mask(const Picture &pic, int x, int y, int w, int h);

// Polls cond every few milliseconds until it holds or the deadline passes.
bool poll_until(const std::function<bool()> &cond, double seconds = 10.0);
double now_seconds();

// How many times a test repeats each of its cases: TARVELLO_PROCESS_RUNS, a
// whole number from 1 to 10000, or by_default when it is unset. A bad value
// stops the program before any test runs.
int process_runs(int by_default);

struct ExitResult {
    bool exited = false;   // ended on its own before the deadline
    bool signalled = false;
    int code = -1;         // exit status, or the signal's number
};

// A child process in its own process group.
struct Child {
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    // Waits for the child; false if it is still running at the deadline.
    bool wait(double seconds);
    ExitResult result() const;
    // SIGTERM to the group, then SIGKILL after the deadline.
    void stop(double grace = 2.0);
};

// Starts argv[0] (looked up on PATH) with the given working directory and
// environment changes ("NAME=value" sets, "NAME" alone unsets); stdout and
// stderr go to the given files (empty: inherited).
Child spawn(const std::vector<std::string> &argv, const std::string &dir,
            const std::vector<std::string> &env, const std::string &out_file,
            const std::string &err_file);

std::string read_file(const std::string &path);

// The SysV shared-memory segments of the system (as `ipcs -m -p` lists them):
// each one's id and the pid of the process that created it.
std::map<int, pid_t> shm_segments();
// Every pid that spawn() has started in this test process.
const std::vector<pid_t> &spawned_pids();

// One Xvfb on a display number it chooses itself.
class VirtualDisplay {
public:
    // as_user: the command that the server is started under (setpriv with
    // its options, say), or none.
    bool start(const std::string &log_file, const std::vector<std::string> &as_user = {});
    void stop();
    // Kills the server with sig, under the feet of its clients; this side's
    // connection is dropped unused. start() may follow.
    void kill_server(int sig);
    // The server killed with sig and a new one started on the same number.
    bool replace(int sig, const std::string &log_file);
    std::string name() const { return ":" + std::to_string(number_); }
    pid_t pid() const { return server_.pid; }
    Display *dpy() const { return dpy_; }

private:
    Child server_;
    int number_ = -1;
    Display *dpy_ = nullptr;
};

// A fixture with a scratch folder (the game's working directory, with the
// four images and a stub xmessage on PATH) and a virtual display. Its
// teardown fails the test if a process it started, or the test process
// itself, left a shared-memory segment behind.
class GameWindow : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the game with the given environment changes; with wait_ready,
    // also finds its window and waits for the first frames of the opening
    // scene.
    void launch(bool wait_ready = true, const std::vector<std::string> &env = {});
    // Runs the game to its end with the given environment changes.
    ExitResult run_to_exit(const std::vector<std::string> &env, double seconds = 15.0);

    // Window coordinates.
    void move_pointer(int x, int y);
    void key(unsigned long keysym, bool down);
    void button(int number, bool down);
    // Holds Escape until the game ends or `seconds` pass: success when it
    // ended with status 0, not by a signal.
    ::testing::AssertionResult escape_ends_with_status_0(double seconds = 10.0);
    // Every non-magenta pixel of the cross-hair image, centred on (x, y).
    bool cross_at(const Picture &f, int x, int y) const;
    // The wall image centred on (x, y), wherever the cross-hair (drawn over
    // it) leaves it uncovered.
    bool crate_at(const Picture &f, int x, int y) const;
    // The field's pixel under screen (x, y) while the view is at (-200, -100).
    Rgb field_at(int x, int y) const { return grass_.at((x - 200) % 340, (y - 100) % 340); }
    Picture grab(int x = 0, int y = 0, int w = 800, int h = 600);
    // Polls grabs of a rectangle until cond holds for one of them.
    bool wait_frame(const std::function<bool(const Picture &)> &cond, double seconds = 10.0,
                    int x = 0, int y = 0, int w = 800, int h = 600);
    // True if every grab for the given time satisfies cond.
    bool frames_hold(const std::function<bool(const Picture &)> &cond, double seconds);

    // Success when no segment made by these processes since SetUp is left
    // once `seconds` have passed; a leftover is removed, so that no test
    // leaves one. Other processes' segments are not counted: the machine may
    // be shared.
    ::testing::AssertionResult no_segment_left_by(const std::vector<pid_t> &pids,
                                                  double seconds = 5.0);

    bool want_display_ = true;  // false: no Xvfb, for the no-display cases
    std::string command_;       // what launch() starts: the built game by default
    std::string window_title_ = "Tarvello test";  // the title find_window() looks for
    std::string dir_;           // scratch root
    std::string run_dir_;       // the game's working directory
    std::string xmessage_log_;
    VirtualDisplay display_;
    Child game_;
    unsigned long window_ = 0;  // an X Window id
    int win_root_x_ = 0, win_root_y_ = 0;
    Picture grass_, wall_, player_, cross_;
    std::map<int, pid_t> segments_at_start_;

    // Finds the game's mapped 800x600 window titled window_title_ and sets
    // window_ and its position on the root window; false while there is none.
    bool find_window();
    // The opening scene's first frame: the field's top-left corner on screen
    // (200, 100).
    bool opening_frame(const Picture &f) const;
};

// Collision-map colour to index: red + 255 * green over blue 255; -1 for
// any other colour.
int decode_id(Rgb c);
// Under F: the index of a crate's whole 15 x 15 square centred on (x, y), with
// black just outside it on all four sides; -1 if there is no such square.
int square_id(const Picture &f, int x, int y);

// Each argument of each xmessage call, in order.
std::vector<std::vector<std::string>> xmessage_calls(const std::string &log);

#endif
