// Start-up failures of the real game: a missing or broken image gives that
// image's message box and status 1; no X display gives a message on standard
// error and status 1. None of them may crash.
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

struct Image {
    const char *file;
    const char *message;
};
const Image IMAGES[] = {
    {"wall.bmp", "Cannot load wall image!"},
    {"player.bmp", "Cannot load player image!"},
    {"cross.bmp", "Cannot load cross image!"},
    {"grass.bmp", "Cannot load grass image!"},
};

class Failures : public GameWindow {
protected:
    // Runs the game to its end and checks for exactly one message box with
    // `message` and exit status 1.
    void expect_fatal(const std::string &message, const std::string &what)
    {
        fs::remove(xmessage_log_);
        ExitResult r = run_to_exit({});
        ASSERT_TRUE(r.exited) << what << ": still running";
        EXPECT_FALSE(r.signalled) << what << ": killed by signal " << r.code;
        EXPECT_EQ(r.code, 1) << what;
        auto calls = xmessage_calls(xmessage_log_);
        ASSERT_EQ(calls.size(), 1u) << what << ": xmessage calls";
        ASSERT_FALSE(calls[0].empty());
        // The library puts its options first and ends the text with a newline.
        EXPECT_EQ(calls[0].back(), message + "\n") << what;
        for (size_t i = 0; i + 1 < calls[0].size(); i++)
            EXPECT_EQ(calls[0][i].find("Cannot"), std::string::npos) << calls[0][i];
    }
};

void write_file(const std::string &path, const std::string &data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

void put32(std::string &d, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        d[at + i] = (char)(v >> (8 * i));
}

TEST_F(Failures, AMissingImageGivesExactlyItsMessageAndStatus1)
{
    for (const Image &img : IMAGES) {
        std::string path = run_dir_ + "/" + img.file, aside = dir_ + "/" + img.file;
        fs::rename(path, aside);
        expect_fatal(img.message, std::string(img.file) + " missing");
        fs::rename(aside, path);
        if (HasFatalFailure())
            return;
    }
}

TEST_F(Failures, ABrokenImageGivesItsMessageAndStatus1NotACrash)
{
    struct Case {
        const char *what;
        const char *file;
        std::function<void(const std::string &path)> spoil;
    };
    const Case cases[] = {
        {"height of 2^31 - 1", "wall.bmp",
         [](const std::string &p) {
             std::string d = read_file(p);
             put32(d, 22, 0x7FFFFFFF);
             write_file(p, d);
         }},
        {"height of -2^31 + 1 (top-down)", "grass.bmp",
         [](const std::string &p) {
             std::string d = read_file(p);
             put32(d, 22, 0x80000001u);
             write_file(p, d);
         }},
        {"pixel data cut off", "player.bmp",
         [](const std::string &p) { write_file(p, read_file(p).substr(0, 54 + 100)); }},
        {"empty file", "cross.bmp", [](const std::string &p) { write_file(p, ""); }},
        {"a folder in its place", "grass.bmp",
         [](const std::string &p) {
             fs::remove(p);
             fs::create_directory(p);
         }},
    };
    for (const Case &c : cases) {
        std::string path = run_dir_ + "/" + c.file, keep = dir_ + "/keep.bmp";
        fs::copy_file(path, keep, fs::copy_options::overwrite_existing);
        c.spoil(path);
        std::string message;
        for (const Image &img : IMAGES)
            if (std::string(img.file) == c.file)
                message = img.message;
        expect_fatal(message, std::string(c.file) + ": " + c.what);
        fs::remove_all(path);
        fs::copy_file(keep, path);
        if (HasFatalFailure())
            return;
    }
}

class NoDisplay : public GameWindow {
protected:
    NoDisplay() { want_display_ = false; }

    void expect_stderr_and_status_1(const std::vector<std::string> &env, const std::string &what)
    {
        ExitResult r = run_to_exit(env);
        ASSERT_TRUE(r.exited) << what << ": still running";
        EXPECT_FALSE(r.signalled) << what << ": killed by signal " << r.code;
        EXPECT_EQ(r.code, 1) << what;
        EXPECT_NE(read_file(dir_ + "/game.err"), "") << what << ": nothing on standard error";
    }
};

TEST_F(NoDisplay, NoDisplayOrOneThatDoesNotExistGivesAMessageOnStderrAndStatus1)
{
    expect_stderr_and_status_1({"DISPLAY"}, "DISPLAY unset");

    // A display number with neither a lock file nor a socket.
    int n = 200 + (int)(getpid() % 500);
    struct stat st;
    while (stat(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), &st) == 0 ||
           stat(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), &st) == 0)
        n++;
    expect_stderr_and_status_1({"DISPLAY=:" + std::to_string(n)}, "DISPLAY=:" + std::to_string(n));
}

}  // namespace
