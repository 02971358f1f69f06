// The left-button press detector: one press per push of the button, read
// from bit 0 of mouse_b alone, and its debug line in the frame.
#include "harness.h"

#include "app/mouse.h"
#include "render/display.h"
#include "render/sprites.h"

namespace {

struct State {
    unsigned char last, pressed;
};
const State UP = {0, 0}, PRESSED = {1, 1}, HELD = {1, 0};

struct Transition {
    const char *name;
    State from;
    int mouse_b;
    State to;
};

void PrintTo(const Transition &t, std::ostream *os) { *os << t.name; }

class PressDetector : public World, public ::testing::WithParamInterface<Transition> {};

TEST_P(PressDetector, MakesOneTransitionPerStep)
{
    const Transition &t = GetParam();
    lpm_last = t.from.last;
    lpm_pressed = t.from.pressed;
    mouse_b = t.mouse_b;
    mouse_step();
    EXPECT_EQ(lpm_last, t.to.last);
    EXPECT_EQ(lpm_pressed, t.to.pressed);
    // Asking does not consume the press.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(mouse_lpm_press(), t.to.pressed != 0) << "call " << i + 1;
}

// Bits 1 and 2 (right and middle buttons) must not count as the left one.
const Transition transitions[] = {
    {"up_down", UP, 1, PRESSED},
    {"up_up", UP, 0, UP},
    {"up_right_button_only", UP, 2, UP},
    {"up_middle_and_right_only", UP, 6, UP},
    {"up_all_buttons", UP, 7, PRESSED},
    {"pressed_down", PRESSED, 1, HELD},
    {"pressed_up", PRESSED, 0, UP},
    {"pressed_middle_only", PRESSED, 4, UP},
    {"held_down", HELD, 1, HELD},
    {"held_left_and_right", HELD, 3, HELD},
    {"held_up", HELD, 0, UP},
    {"held_right_only", HELD, 2, UP},
};

INSTANTIATE_TEST_SUITE_P(Mouse, PressDetector, ::testing::ValuesIn(transitions),
                         [](const ::testing::TestParamInfo<Transition> &i) { return i.param.name; });

// The band of the frame that holds the debug line, with room on the right
// for any stray characters.
const int BAND_X = 0, BAND_Y = 56, BAND_W = 400, BAND_H = 24;

Picture band(BITMAP *bmp)
{
    return Picture(create_sub_bitmap(bmp, BAND_X, BAND_Y, BAND_W, BAND_H));
}

// The field at view (0, 0) with only the given debug line over it.
Picture expected_frame(const char *line)
{
    clear_to_color(bufor, makecol(150, 255, 150));
    Draw_map();
    Picture frame = copy_of(bufor);
    clear_to_color(bufor, makecol(150, 255, 150));
    textout_ex(frame.get(), font, line, 10, 64, makecol(0, 0, 0), -1);
    return frame;
}

class DebugLine : public World {
protected:
    void SetUp() override
    {
        World::SetUp();
        // Read-out and cross-hair well away from the debug line.
        mouse_x = 600;
        mouse_y = 450;
    }
};

TEST_F(DebugLine, ShowsTheButtonAndThePreviousStateInEveryTick)
{
    struct Step {
        int mouse_b;
        const char *line;
        bool pressed;
    };
    const Step steps[] = {
        {0, "MB 0 , 0", false}, {1, "MB 1 , 0", true},  {1, "MB 1 , 1", false},
        {1, "MB 1 , 1", false}, {0, "MB 0 , 1", false}, {0, "MB 0 , 0", false},
    };
    int presses = 0;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        SCOPED_TRACE(::testing::Message() << "tick " << i + 1 << ", " << steps[i].line);
        mouse_b = steps[i].mouse_b;
        run_ticks(1);
        EXPECT_EQ(mouse_lpm_press(), steps[i].pressed);
        presses += mouse_lpm_press();
        Picture want = expected_frame(steps[i].line);
        Picture got = band(screen);
        Picture want_band = band(want.get());
        EXPECT_TRUE(same_picture(got.get(), want_band.get()));
    }
    EXPECT_EQ(presses, 1);
}

TEST_F(DebugLine, ReleasedAndPressedAgainBetweenTicksIsStillHeld)
{
    mouse_b = 1;
    run_ticks(1);
    EXPECT_TRUE(mouse_lpm_press());
    mouse_b = 0;
    mouse_b = 1;
    run_ticks(1);
    EXPECT_FALSE(mouse_lpm_press());
    Picture want = expected_frame("MB 1 , 1");
    Picture got = band(screen);
    Picture want_band = band(want.get());
    EXPECT_TRUE(same_picture(got.get(), want_band.get()));
}

} // namespace
