// The benchmark's live run in the game's own window: its title names it,
// with no crates its frame is the game's opening frame, with a crowd W A S D
// reach the player (the view moves), Escape ends it early with status 0, the
// clock ends it on time, and it prints a line each second and a summary.
#include <X11/keysym.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "window_harness.h"

namespace {

typedef std::map<std::string, std::string> Fields;

// The key=value fields of the lines of `text` that begin with `prefix`.
std::vector<Fields> lines_of(const std::string &text, const std::string &prefix)
{
    std::vector<Fields> found;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        Fields f;
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            size_t eq = w.find('=');
            if (eq != std::string::npos)
                f[w.substr(0, eq)] = w.substr(eq + 1);
        }
        found.push_back(f);
    }
    return found;
}

double number(const Fields &f, const char *name)
{
    auto it = f.find(name);
    if (it == f.end())
        return -1;
    char *end = nullptr;
    double v = strtod(it->second.c_str(), &end);
    return end && *end == '\0' && end != it->second.c_str() ? v : -1;
}

class LiveWindow : public GameWindow {
protected:
    // The benchmark's windowed live run with these arguments, from the
    // folder of the images.
    void launch_live(const std::string &args, bool wait_ready)
    {
        std::string wrapper = dir_ + "/bin/live";
        std::ofstream(wrapper) << "#!/bin/sh\nexec '" << TARVELLO_BENCH << "' --window " << args
                               << " .\n";
        chmod(wrapper.c_str(), 0755);
        command_ = wrapper;
        window_title_ = "Tarvello test: benchmark live run";
        launch(wait_ready);
    }
    std::string out() const { return read_file(dir_ + "/game.out"); }

    // Every per-second line well formed, numbered from 1, with these crates.
    void expect_second_lines(const std::vector<Fields> &seconds, int crates)
    {
        for (size_t i = 0; i < seconds.size(); i++) {
            const Fields &s = seconds[i];
            EXPECT_EQ(number(s, "second"), (double)(i + 1));
            EXPECT_EQ(number(s, "crates"), crates);
            EXPECT_GT(number(s, "ticks_per_s"), 0);
            EXPECT_GT(number(s, "tick_median_ms"), 0);
            EXPECT_GE(number(s, "tick_p95_ms"), number(s, "tick_median_ms"));
            EXPECT_GE(number(s, "max_backlog"), 0);
            double threads = number(s, "threads");
            EXPECT_TRUE(threads == 1 || threads == 2) << threads;
        }
    }
};

// A strip 20 pixels wide from screen column x0, rows 20 to 39: nothing but
// crowd crates while it shows the crowd (their piles run about 25 deep at the
// crowd's edges), nothing but the background once it shows the world beyond
// the crowd above the field (y below 0).
bool strip_is(const Picture &f, int x0, bool background)
{
    for (int y = 20; y < 40; y++)
        for (int x = x0; x < x0 + 20; x++)
            if ((f.at(x, y) == LIGHT_GREEN) != background)
                return false;
    return true;
}

TEST_F(LiveWindow, ACrowdWalksWithDAndEndsOnEscapeAfterItsSecondLines)
{
    launch_live("--live=60 --crates=100000", false);
    ASSERT_TRUE(poll_until([&] { return find_window() || game_.wait(0); }, 30.0) && window_)
        << "no live window; stderr:\n" << read_file(dir_ + "/game.err");
    // Aim down, away from the strip.
    move_pointer(400, 580);
    ASSERT_TRUE(wait_frame([](const Picture &f) { return strip_is(f, 780, false); }))
        << "the crowd never covered the screen's right edge";

    // Walking right: the right edge leaves the crowd while the left one is
    // still in it.
    key(XK_d, true);
    bool moved = wait_frame(
        [](const Picture &f) { return strip_is(f, 780, true) && strip_is(f, 0, false); });
    key(XK_d, false);
    EXPECT_TRUE(moved) << "holding D never moved the view off the crowd's right edge";

    // Three seconds of lines, then Escape.
    ASSERT_TRUE(poll_until([&] { return lines_of(out(), "live second=").size() >= 3; }, 30.0))
        << out();
    EXPECT_TRUE(escape_ends_with_status_0());

    std::string text = out();
    EXPECT_EQ(text.compare(0, 14, "bench version="), 0) << text;
    std::vector<Fields> seconds = lines_of(text, "live second=");
    ASSERT_GE(seconds.size(), 3u) << text;
    // The opening scene's four crates and the crowd's, before and after.
    expect_second_lines(seconds, 100004);
    std::vector<Fields> summary = lines_of(text, "live summary ");
    ASSERT_EQ(summary.size(), 1u) << text;
    EXPECT_EQ(number(summary[0], "crates"), 100004);
    EXPECT_EQ(number(summary[0], "records"), 100005);
    double s = number(summary[0], "seconds");
    EXPECT_TRUE(s >= 3 && s < 60) << "Escape did not end it early: " << s;
    EXPECT_GT(number(summary[0], "ticks"), 60);
    EXPECT_GT(number(summary[0], "rss_mb"), 0);
}

TEST_F(LiveWindow, WithNoCratesItShowsTheGamesOpeningFrameAndEndsOnTime)
{
    // launch() waits for the opening scene's frame and the cross-hair
    // following the pointer: the game's frame, nothing drawn over it.
    launch_live("--live=6 --crates=0", true);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(game_.wait(30.0)) << "still running long after its 6 seconds";
    ExitResult r = game_.result();
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.code, 0);
    std::string text = out();
    std::vector<Fields> seconds = lines_of(text, "live second=");
    EXPECT_GE(seconds.size(), 5u) << text;
    EXPECT_LE(seconds.size(), 6u) << text;
    expect_second_lines(seconds, 4);
    std::vector<Fields> summary = lines_of(text, "live summary ");
    ASSERT_EQ(summary.size(), 1u) << text;
    double s = number(summary[0], "seconds");
    EXPECT_TRUE(s >= 6 && s < 8) << s;
    EXPECT_EQ(number(summary[0], "records"), 5);
}

}  // namespace
