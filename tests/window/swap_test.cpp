// An image swapped for a FIFO while the game starts: the name wall.bmp is
// flipped between the regular image and a FIFO by renaming links over it,
// as fast as it goes, through 100 starts of the real game. None may block:
// each start either plays (its window shows the opening scene, and Escape
// ends it with status 0) or shows the wall image's message and exits 1.
#include <X11/keysym.h>

#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

class SwappedImage : public GameWindow {
protected:
    void TearDown() override
    {
        if (flipper_ > 0) {
            kill(flipper_, SIGKILL);
            waitpid(flipper_, nullptr, 0);
        }
        GameWindow::TearDown();
    }

    // Flips `name` between the files `regular` and `fifo` in a child process
    // until the test ends it: a hard link of one of them is renamed over the
    // name, so the name never goes missing.
    void start_flipping(const std::string &name, const std::string &regular,
                        const std::string &fifo)
    {
        std::string spare = dir_ + "/spare";
        fflush(nullptr);
        flipper_ = fork();
        ASSERT_GE(flipper_, 0);
        if (flipper_ == 0) {
            // Below the game, so that the flips never starve it.
            setpriority(PRIO_PROCESS, 0, 10);
            for (unsigned long i = 0;; i++) {
                unlink(spare.c_str());
                if (link(i % 2 ? regular.c_str() : fifo.c_str(), spare.c_str()) != 0 ||
                    rename(spare.c_str(), name.c_str()) != 0)
                    _exit(1);
            }
        }
    }

    pid_t flipper_ = -1;
};

TEST_F(SwappedImage, HundredStartsWithWallBmpFlippedToAFifoNeverBlock)
{
    const std::string name = run_dir_ + "/wall.bmp", regular = dir_ + "/wall-regular.bmp",
                      fifo = dir_ + "/wall-fifo";
    fs::rename(name, regular);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(link(regular.c_str(), name.c_str()), 0);
    start_flipping(name, regular, fifo);

    int played = 0, refused = 0;
    for (int run = 1; run <= 100; run++) {
        SCOPED_TRACE("start " + std::to_string(run));
        fs::remove(xmessage_log_);
        window_ = 0;
        launch(false);
        // The window opens before the images load: a start that refuses the
        // image shows it briefly too.
        bool playing = false;
        ASSERT_TRUE(poll_until(
            [&] {
                if (game_.wait(0))
                    return true;
                if (!window_ && !find_window())
                    return false;
                Picture f = grab();
                return playing = !f.empty() && opening_frame(f);
            },
            10))
            << "neither the opening scene nor an exit within 10 s: blocked";

        if (!playing) {
            ExitResult r = game_.result();
            ASSERT_FALSE(r.signalled) << "killed by signal " << r.code;
            ASSERT_EQ(r.code, 1);
            auto calls = xmessage_calls(xmessage_log_);
            ASSERT_EQ(calls.size(), 1u) << "xmessage calls";
            ASSERT_FALSE(calls[0].empty());
            ASSERT_EQ(calls[0].back(), "Cannot load wall image!\n");
            refused++;
            continue;
        }

        move_pointer(400, 300);
        ASSERT_TRUE(escape_ends_with_status_0());
        EXPECT_TRUE(xmessage_calls(xmessage_log_).empty());
        played++;
        // The next start must not find this window.
        ASSERT_TRUE(poll_until([&] { return !find_window(); }, 5));
    }
    // Both kinds of start, or the flips did not reach the game.
    EXPECT_GT(played, 0);
    EXPECT_GT(refused, 0);
    printf("100 starts: %d played, %d refused the wall image\n", played, refused);
}

}  // namespace
