// The real game under address-space limits (ulimit -v) and with a library
// configuration it cannot start with: at every limit it either plays or ends
// with status 1 and a message on standard error that names the cause; never
// a signal, never the dynamic loader's status 127.
#include <stdint.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "image_writer.h"
#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

class MemoryLimits : public GameWindow {
protected:
    // Starts the game under an address-space limit of limit_kb. True when it
    // plays (its window shows a frame of the opening scene, as scene tells
    // one, and Escape ends it with status 0); otherwise checks that it ended
    // with status 1 and a message naming memory on standard error.
    bool plays_or_names_memory(long long limit_kb,
                               const std::function<bool(const Picture &)> &scene)
    {
        std::string limited = dir_ + "/bin/limited";
        write_file(limited, "#!/bin/sh\nulimit -v " + std::to_string(limit_kb) +
                                " || exit 99\nexec '" + TARVELLO_GAME + "'\n");
        fs::permissions(limited, fs::perms::owner_all);
        command_ = limited;
        launch(false);
        // The window opens before the images load: only the opening scene
        // in it says the game plays.
        bool playing = false;
        poll_until(
            [&] {
                if (game_.wait(0))
                    return true;
                if (!window_ && !find_window())
                    return false;
                // Empty once the window has gone again.
                Picture f = grab();
                playing = !f.empty() && scene(f);
                return playing;
            },
            60.0);
        if (playing) {
            EXPECT_TRUE(escape_ends_with_status_0());
            return true;
        }
        EXPECT_TRUE(game_.wait(0)) << "neither the opening scene nor an end";
        ExitResult r = game_.result();
        std::string err = read_file(dir_ + "/game.err");
        EXPECT_FALSE(r.signalled) << "killed by signal " << r.code;
        EXPECT_EQ(r.code, 1) << err;
        EXPECT_NE(lower(err).find("not enough memory"), std::string::npos)
            << "standard error does not name memory: " << err;
        return false;
    }

    // Limits from 100 MB to 1.2 GB in 20 steps; the smallest that played, in
    // kB (0 if none did), and how many were refused.
    void sweep(const std::string &images, const std::function<bool(const Picture &)> &scene,
               long long *smallest_kb, int *refused)
    {
        *smallest_kb = 0;
        *refused = 0;
        const long long from_kb = 100 * 1024, to_kb = 1200 * 1024;
        for (int step = 0; step < 20; step++) {
            long long limit_kb = from_kb + (to_kb - from_kb) * step / 19;
            SCOPED_TRACE(images + ", address space limited to " + std::to_string(limit_kb) +
                         " kB");
            if (plays_or_names_memory(limit_kb, scene)) {
                if (!*smallest_kb)
                    *smallest_kb = limit_kb;
            } else {
                ++*refused;
                std::cout << images << ", " << limit_kb << " kB: " << read_file(dir_ + "/game.err");
            }
            if (HasFailure())
                return;
        }
        std::cout << images << ": the smallest limit that played: " << *smallest_kb << " kB\n";
    }
};

TEST_F(MemoryLimits, EveryLimitPlaysOrEndsWithStatus1AndAMessageNamingMemory)
{
    long long smallest_kb;
    int refused;
    sweep("the usual images", [&](const Picture &f) { return opening_frame(f); }, &smallest_kb,
          &refused);
    if (HasFailure())
        return;
    EXPECT_GT(refused, 0) << "no limit was too small";
    EXPECT_GT(smallest_kb, 0) << "no limit played";

    // Its field is black (the runs leave every pixel at the first palette
    // entry, which the loader makes black): a frame shows the player on it.
    write_largest_grass(run_dir_ + "/grass.bmp");
    auto drawn = [](const Picture &f) {
        return std::any_of(f.px.begin(), f.px.end(), [](Rgb c) { return c != BLACK; });
    };
    long long smallest_large_kb;
    sweep("a 256 MB grass image", drawn, &smallest_large_kb, &refused);
    if (HasFailure())
        return;
    EXPECT_GT(smallest_large_kb, smallest_kb) << "the large image took no memory";
}

TEST_F(MemoryLimits, AConfiguredSystemDriverOtherThanXIsNamed)
{
    std::string home = dir_ + "/home";
    fs::create_directories(home);
    write_file(home + "/.allegrorc", "[system]\nsystem = XXXX\n");
    ExitResult r = run_to_exit({"HOME=" + home});
    ASSERT_TRUE(r.exited) << "still running";
    EXPECT_FALSE(r.signalled) << "killed by signal " << r.code;
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(read_file(dir_ + "/game.err"),
              "Cannot start the library! Its configuration asks for the system driver \"XXXX\" "
              "(\"system\" in the [system] section of ~/.allegrorc or allegro.cfg), which cannot "
              "start here; the game needs \"XWIN\".\n");
}

}  // namespace
