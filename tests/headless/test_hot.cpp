// The packed copy of the store's hot fields: once the store is large enough
// for it, after creation, the speed setters, steps, pushes and a rebuild,
// every spot, resting bit and block bound agrees with the records.
#include "harness.h"

#include <cmath>
#include <sstream>
#include <string>

#include "app/mouse.h"
#include "instances/hot.h"
#include "instances/opening.h"
#include "instances/passes.h"
#include "instances/store.h"

namespace {

class Hot : public World {};

bool within(float lo, float hi, float v)
{
    // A NaN bound stands for a NaN position, and passes no test.
    return std::isnan(lo) || std::isnan(hi) || (v >= lo && v <= hi);
}

// The first disagreement between the copy and the records, or "".
std::string disagreement()
{
    for (int i = 0; i < obiects; i++) {
        const Instance &r = obj[i];
        bool crate = r.type == KIND_CRATE;
        HotSpot want = {HOT_FAR, 0};
        if (crate && r.id == i && r.x > -32768.0f && r.x < 32768.0f && r.y > -32768.0f &&
            r.y < 32768.0f)
            want = {(int16_t)(int)r.x, (int16_t)(int)r.y};
        std::ostringstream o;
        o << "record " << i << " at (" << r.x << ", " << r.y << ") speeds (" << r.xspeed << ", "
          << r.yspeed << ")";
        if (hot_spot[i].x != want.x || (want.x != HOT_FAR && hot_spot[i].y != want.y))
            return o.str() + ": spot";
        if (hot_rests_at(i) != (crate && crate_rests(r)))
            return o.str() + ": resting bit";
        const HotBounds &b = hot_bounds[i / HOT_BLOCK];
        if (!within(b.x0, b.x1, r.x) || !within(b.y0, b.y1, r.y) ||
            ((std::isnan(r.x) || std::isnan(r.y)) && !std::isnan(b.x0 + b.x1 + b.y0 + b.y1)))
            return o.str() + ": block bounds";
    }
    return "";
}

// A store of every kind of record: crates at rest and moving, at whole and
// fractional points, near and beyond 16 bits, with signed zero and NaN
// speeds, bullets in flight among them; then B held and shots fired into the
// pile, so that pushes, bounces and creations write records each tick.
TEST_F(Hot, TheCopyAgreesWithTheStoreAfterEveryKindOfWrite)
{
    create_opening_scene();
    const float speeds[] = {0.0f, -0.0f, 2.5f, -1.0f, NAN, 0.25f};
    for (int i = 0; i < 3000; i++) {
        int x = 100 + (i * 37) % 600, y = 100 + (i * 53) % 400;
        if (i % 97 == 0)
            x = (i % 2 ? 40000 : -40000);
        instance_create(KIND_CRATE, x, y);
        if (i % 5 == 0) {
            instance_set_xspeed(speeds[i % 6]);
            instance_set_yspeed(speeds[(i / 5) % 6]);
        }
    }
    // The copy is kept from HOT_FROM records on: a resting crowd makes up
    // the number.
    ASSERT_FALSE(hot_kept());
    for (int i = 0; i < HOT_FROM; i++)
        instance_create(KIND_CRATE, 100 + (i * 7) % 600, 100 + (i * 11) % 400);
    ASSERT_TRUE(hot_kept());
    for (int i = 0; i < 40; i++) {
        instance_create(KIND_BULLET, 50 + 10 * i, 300);
        instance_set_xspeed(6);
        instance_set_yspeed(0.5f);
    }
    ASSERT_EQ(disagreement(), "");
    for (int t = 0; t < 40; t++) {
        mouse_x = 200 + 10 * t;
        mouse_y = 250;
        mouse_b = t % 4 == 0;
        key[KEY_B] = t % 3 == 0;
        run_ticks(1);
        ASSERT_EQ(disagreement(), "") << "after tick " << t;
    }
    key[KEY_B] = 0;

    // Written behind the store's back, then rebuilt: an id that is not its
    // record's index takes the spot away.
    for (int i = 1; i < obiects; i += 7) {
        obj[i].x = obj[i].x + 0.5f;
        obj[i].xprevious = obj[i].x;
        obj[i].xspeed = 0;
        obj[i].yspeed = 0;
        if (i % 3 == 0)
            obj[i].id = i + 1;
    }
    instances_reindex();
    EXPECT_EQ(disagreement(), "");
}

} // namespace
