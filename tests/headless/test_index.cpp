// The index of positions on its own: after random creations, moves and
// refilings, a gather finds exactly what a scan of the store finds, in the
// same order.
#include "harness.h"

#include <cmath>
#include <limits>
#include <vector>

#include "instances/index.h"
#include "instances/store.h"

namespace {

class Index : public World {
protected:
    uint32_t rng = 0x1234567u;
    std::vector<int> out = std::vector<int>(MAX_INSTANCES);

    float coordinate()
    {
        uint32_t r = xorshift32(rng);
        switch (r % 16) {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return (r & 16) ? 3e30f : -3e30f;
        case 2:
            return (r & 16) ? -0.0f : 255.99f;
        default:
            // Mostly within a few cells of the origin, on and off cell edges.
            return (float)((int)(r >> 8) % 3000 - 1500) + (float)(r & 3) * 0.25f;
        }
    }

    // What a gather must return: a scan of [from, to) with the same test.
    std::vector<int> scan(double x0, double x1, double y0, double y1, int from, int to)
    {
        std::vector<int> v;
        for (int i = from; i < to; i++) {
            double x = obj[i].x, y = obj[i].y;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
                v.push_back(i);
        }
        return v;
    }

    void expect_gathers_match_scans(int rounds)
    {
        for (int k = 0; k < rounds; k++) {
            double x0 = (int)(xorshift32(rng) % 2400) - 1300 + 0.5 * (k & 1);
            double y0 = (int)(xorshift32(rng) % 2400) - 1300;
            double x1 = x0 + xorshift32(rng) % 1100, y1 = y0 + xorshift32(rng) % 900;
            int from = (int)(xorshift32(rng) % (uint32_t)(obiects + 1));
            int to = from + (int)(xorshift32(rng) % (uint32_t)(obiects - from + 1));
            int n = index_gather(x0, x1, y0, y1, from, to, out.data(), (int)out.size());
            ASSERT_GE(n, 0);
            std::vector<int> got(out.begin(), out.begin() + n);
            ASSERT_EQ(got, scan(x0, x1, y0, y1, from, to))
                << "area [" << x0 << ", " << x1 << "] x [" << y0 << ", " << y1 << "], records "
                << from << " to " << to;
        }
    }
};

TEST_F(Index, GatherFindsWhatAScanFindsAfterCreationsMovesAndRefilings)
{
    for (int round = 0; round < 6; round++) {
        // New records, some of them past the small-store size.
        for (int c = 0; c < 3000; c++) {
            instance_create(KIND_CRATE, 0, 0);
            obj[last_created_id].x = coordinate();
            obj[last_created_id].y = coordinate();
            index_refile(last_created_id);
        }
        // Moves, each refiled as a step refiles it.
        for (int m = 0; m < 4000; m++) {
            int i = (int)(xorshift32(rng) % (uint32_t)obiects);
            if (xorshift32(rng) & 1) {
                obj[i].x += (float)((int)(xorshift32(rng) % 41) - 20);
            } else {
                obj[i].x = coordinate();
                obj[i].y = coordinate();
            }
            index_refile(i);
        }
        expect_gathers_match_scans(200);
    }
    // Positions written behind the index's back, then a rebuild.
    for (int i = 0; i < obiects; i += 3)
        obj[i].y = coordinate();
    index_rebuild();
    expect_gathers_match_scans(200);
    // The store cut to less than half: the index starts afresh, and no
    // bucket may still lead to a record past the end, before or after new
    // records are filed.
    obiects /= 3;
    index_rebuild();
    expect_gathers_match_scans(200);
    for (int c = 0; c < 500; c++)
        instance_create(KIND_CRATE, (int)(xorshift32(rng) % 3000) - 1500, 0);
    expect_gathers_match_scans(200);
}

TEST_F(Index, AGatherRefusesWhatItCannotHold)
{
    for (int c = 0; c < 10; c++)
        instance_create(KIND_CRATE, 100, 100);
    EXPECT_EQ(index_gather(0, 200, 0, 200, 0, obiects, out.data(), 9), -1);
    EXPECT_EQ(index_gather(0, 200, 0, 200, 0, obiects, out.data(), 10), 10);
    // Far more cells than one view's area spans.
    EXPECT_EQ(index_gather(-1e6, 1e6, -1e6, 1e6, 0, obiects, out.data(), (int)out.size()), -1);
}

} // namespace
