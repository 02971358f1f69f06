// The main loop around the real tick: Escape is tested before any tick and
// after each one, so that a held Escape ends the loop even while the backlog
// in speed only grows; a stop signal ends it after the tick that is running,
// and the process then ends by that signal, as it does by one that comes
// after Escape; before the loop one ends the process at once.
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "harness.h"

#include "app/lifecycle.h"
#include "app/loop.h"
#include "app/signals.h"
#include "tick.h"

namespace {

// What happens during the numbered ticks (0: never).
struct Script {
    bool slow = true;  // every tick takes longer than 1/60 s: speed only grows
    int press_escape = 0;
    int release_escape = 0;
    int signal_in = 0;
    int sig = 0;
    int second_sig = 0;  // sent in the same tick, once sig is recorded
    bool sig_ignored = false;
};

// A loop that never tests Escape between ticks would run for ever under a
// slow script; the script lets it out here, so that the test fails instead.
const int LIMIT = 200;

Script script;
int ticks = 0;

// A stop signal to the process, as kill(1) sends it; the worker takes it on
// its own thread: with wait_recorded, until it is recorded.
void send_and_wait(int sig, bool wait_recorded)
{
    kill(getpid(), sig);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (wait_recorded && stop_signal() != sig && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void scripted_tick()
{
    game_tick();
    ticks++;
    if (script.slow)
        speed.fetch_add(2);
    if (ticks == script.press_escape)
        key[KEY_ESC] = 1;
    if (ticks == script.release_escape)
        key[KEY_ESC] = 0;
    if (ticks == script.signal_in) {
        send_and_wait(script.sig, !script.sig_ignored);
        if (script.second_sig) {
            send_and_wait(script.second_sig, false);
            std::this_thread::sleep_for(std::chrono::seconds(5));
        }
    }
    if (ticks == LIMIT) {
        speed = 0;
        key[KEY_ESC] = 1;
    }
}

class Loop : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        create_opening_scene();
        script = Script();
        ticks = 0;
    }
};

TEST_F(Loop, AHeldEscapeEndsItAfterTheRunningTickWhileTheBacklogGrows)
{
    struct Case {
        const char *what;
        int press, release;
        int want_ticks;
    };
    const Case cases[] = {
        {"held on entry: no tick runs", -1, 0, 0},
        {"pressed in the first tick", 1, 0, 1},
        {"pressed in the third tick", 3, 0, 3},
        {"pressed and released within one tick: not seen", 2, 2, LIMIT},
    };
    for (const Case &c : cases) {
        SetUp();
        speed = 5;
        script.press_escape = c.press;
        script.release_escape = c.release;
        if (c.press == -1)
            key[KEY_ESC] = 1;
        EXPECT_EQ(run_main_loop(scripted_tick), 0) << c.what;
        EXPECT_EQ(ticks, c.want_ticks) << c.what;
        // Each tick lowers speed by one; the slow script raises it by two.
        EXPECT_EQ(speed.load(), c.want_ticks == LIMIT ? 0 : 5 + c.want_ticks) << c.what;
    }
}

TEST_F(Loop, DueTicksRunBackToBackThenEscapeIsTestedWhileNoneIsDue)
{
    script.slow = false;
    speed = 3;
    // The timer's place: Escape pressed once the backlog has run down.
    std::thread presser([] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (speed.load() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        key[KEY_ESC] = 1;
    });
    int why = run_main_loop(scripted_tick);
    presser.join();
    EXPECT_EQ(why, 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(speed.load(), 0);
}

// In a child process: the stop signals watched from start-up on, the loop
// under the script, then the game's shutdown and its end; after_loop runs
// between the loop and the shutdown, after_end after the last check.
[[noreturn]] void run_game_loop(void (*after_loop)() = nullptr, void (*after_end)() = nullptr)
{
    stop_signals_watch();
    stop_signals_after_library_start();
    stop_signals_catch();
    speed = 5;
    int sig = run_main_loop(scripted_tick);
    fprintf(stderr, "stopped after %d ticks by signal %d\n", ticks, sig);
    if (after_loop)
        after_loop();
    end();
    stop_signals_end();
    if (after_end)
        after_end();
    _exit(0);
}

using LoopDeathTest = Loop;

TEST_F(LoopDeathTest, AStopSignalEndsTheLoopAfterItsTickAndTheProcessByThatSignal)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SetUp();
        script.signal_in = 3;
        script.sig = sig;
        std::string want = "stopped after 3 ticks by signal " + std::to_string(sig) + "\n";
        EXPECT_EXIT(run_game_loop(), ::testing::KilledBySignal(sig), want) << strsignal(sig);
    }
}

TEST_F(LoopDeathTest, ASecondStopSignalEndsTheProcessAtOnce)
{
    script.signal_in = 2;
    script.sig = SIGTERM;
    script.second_sig = SIGINT;
    EXPECT_EXIT(run_game_loop(), ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(LoopDeathTest, ASignalIgnoredWhenTheProcessStartedStaysIgnored)
{
    script.signal_in = 2;
    script.sig = SIGHUP;
    script.sig_ignored = true;
    script.press_escape = 4;
    EXPECT_EXIT(
        {
            signal(SIGHUP, SIG_IGN);
            run_game_loop();
        },
        ::testing::ExitedWithCode(0), "stopped after 4 ticks by signal 0\n");
}

// Before the loop the library is starting: no shutdown is waited for.
TEST_F(LoopDeathTest, AStopSignalBeforeTheLoopEndsTheProcessAtOnceByThatSignal)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        EXPECT_EXIT(
            {
                stop_signals_watch();
                fprintf(stderr, "watched\n");
                kill(getpid(), sig);
                std::this_thread::sleep_for(std::chrono::seconds(5));
                stop_signals_after_library_start();
                fprintf(stderr, "went on\n");
                _exit(0);
            },
            ::testing::KilledBySignal(sig), "^watched\n$")
            << strsignal(sig);
    }
}

// A shutdown that hangs (the display server stopped) does not hold the end.
void hung_shutdown()
{
    std::this_thread::sleep_for(std::chrono::seconds(5));
    fprintf(stderr, "the shutdown went on\n");
}

TEST_F(LoopDeathTest, AStopSignalEndsTheProcessByItWhenTheShutdownHangs)
{
    script.signal_in = 3;
    script.sig = SIGHUP;
    EXPECT_EXIT(run_game_loop(hung_shutdown), ::testing::KilledBySignal(SIGHUP),
                "^stopped after 3 ticks by signal 1\n$");
}

// One that comes after Escape ended the loop is honoured after the shutdown,
// and one after the last check ends the process at once.
void signal_after_escape()
{
    send_and_wait(SIGTERM, true);
}
void signal_after_the_end()
{
    send_and_wait(SIGINT, false);
    std::this_thread::sleep_for(std::chrono::seconds(5));
}

TEST_F(LoopDeathTest, AStopSignalAfterEscapeEndsTheProcessByThatSignal)
{
    script.press_escape = 2;
    EXPECT_EXIT(run_game_loop(signal_after_escape), ::testing::KilledBySignal(SIGTERM),
                "^stopped after 2 ticks by signal 0\n$");
    SetUp();
    script.press_escape = 2;
    EXPECT_EXIT(run_game_loop(nullptr, signal_after_the_end), ::testing::KilledBySignal(SIGINT),
                "^stopped after 2 ticks by signal 0\n$");
}

}  // namespace
