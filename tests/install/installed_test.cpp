// An installed game, started the way a user starts it: through the launcher,
// from a folder that holds none of the images. The launcher must change into
// the installed images' folder and replace itself with the real game, which
// then shows the opening field and ends on Escape with status 0.
//
// install_test.sh installs or unpacks the game and names it here:
//   TARVELLO_INSTALLED_GAME    the command (a path, or a name found on PATH)
//   TARVELLO_INSTALLED_DATA    the folder the images are installed in
//   TARVELLO_INSTALLED_BINARY  the real game behind the launcher
#include <X11/keysym.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

std::string env(const char *name)
{
    const char *v = getenv(name);
    return v ? v : "";
}

class Installed : public GameWindow {
protected:
    void SetUp() override
    {
        GameWindow::SetUp();
        if (HasFatalFailure())
            return;
        command_ = env("TARVELLO_INSTALLED_GAME");
        ASSERT_FALSE(command_.empty()) << "TARVELLO_INSTALLED_GAME is not set";
        ASSERT_FALSE(env("TARVELLO_INSTALLED_DATA").empty());
        ASSERT_FALSE(env("TARVELLO_INSTALLED_BINARY").empty());
        run_dir_ = dir_ + "/elsewhere";
        fs::create_directories(run_dir_);
    }
};

TEST_F(Installed, StartsFromAnotherFolderInItsImagesFolderShowsTheFieldAndQuits)
{
    ASSERT_TRUE(fs::is_empty(run_dir_));
    launch();
    if (HasFatalFailure())
        return;

    // The launcher's process became the game, running in the images' folder.
    std::string proc = "/proc/" + std::to_string(game_.pid);
    EXPECT_EQ(fs::read_symlink(proc + "/exe"),
              fs::canonical(env("TARVELLO_INSTALLED_BINARY")));
    EXPECT_EQ(fs::read_symlink(proc + "/cwd"), fs::canonical(env("TARVELLO_INSTALLED_DATA")));

    // The field's top-left cell, in the grass image's own pixels, up to where
    // the player's sprite begins; light green left of it.
    move_pointer(700, 500);
    Picture f;
    ASSERT_TRUE(wait_frame([&](const Picture &g) {
        f = g;
        return cross_at(g, 700, 500);
    }));
    for (int y = 100; y < 280; y++) {
        ASSERT_EQ(f.at(150, y), LIGHT_GREEN) << "y " << y;
        for (int x = 200; x < 380; x++)
            ASSERT_EQ(f.at(x, y), grass_.at(x - 200, y - 100)) << "at " << x << "," << y;
    }

    EXPECT_TRUE(escape_ends_with_status_0());
}

}  // namespace
