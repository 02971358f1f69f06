// Images that the library loads safely and the game must take: a grass image
// wider than 4096 pixels, and a cross-hair whose last row stops right after
// its pixels, without the row's padding.
#include <stdint.h>

#include <fstream>

#include "image_writer.h"
#include "window_harness.h"

namespace {

class AcceptedImages : public GameWindow {};

TEST_F(AcceptedImages, AWideGrassAndACrossWithoutItsLastPaddingPlay)
{
    // grass.bmp: 4100 x 340, the 340-pixel image repeated along each row.
    const int wide = 4100;
    std::string grass = read_file(run_dir_ + "/grass.bmp");
    ASSERT_EQ(grass.size(), 54u + 1020u * 340u);
    size_t stride = ((size_t)wide * 3 + 3) / 4 * 4;
    std::string out = grass.substr(0, 54);
    for (int y = 0; y < 340; y++) {
        std::string row;
        for (int x = 0; x < wide; x++)
            row += grass.substr(54 + (size_t)y * 1020 + (size_t)(x % 340) * 3, 3);
        row.resize(stride, '\0');
        out += row;
    }
    put32(out, 2, (uint32_t)out.size());
    put32(out, 18, wide);
    put32(out, 34, (uint32_t)(out.size() - 54));
    std::ofstream(run_dir_ + "/grass.bmp", std::ios::binary | std::ios::trunc) << out;

    // cross.bmp: 15 x 15, rows of 45 bytes padded to 48; the last three go.
    std::string cross = read_file(run_dir_ + "/cross.bmp");
    ASSERT_EQ(cross.size(), 54u + 48u * 15u);
    cross.resize(cross.size() - 3);
    put32(cross, 2, (uint32_t)cross.size());
    std::ofstream(run_dir_ + "/cross.bmp", std::ios::binary | std::ios::trunc) << cross;

    // The opening scene on the field, and the whole cross-hair at the
    // pointer (its top row is the one that lost its padding).
    launch();
    if (HasFatalFailure())
        return;
    move_pointer(600, 450);
    // The wide image repeats the narrow one, so the field looks the same.
    EXPECT_TRUE(wait_frame([&](const Picture &f) {
        return cross_at(f, 600, 450) && f.at(560, 150) == field_at(560, 150) &&
               f.at(780, 590) == field_at(780, 590);
    }));
}

}  // namespace
