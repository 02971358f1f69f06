// The particle pool: slots, the full pool, and the life of one spark from
// its creation to the step that frees its slot.
#include "harness.h"

#include <string.h>

#include "app/lifecycle.h"
#include "geometry/geometry.h"
#include "particles/particles.h"
#include "render/display.h"

namespace {

class Particles : public World {};

TEST_F(Particles, CreationFillsTheLowestFreeSlot)
{
    p[0].xprevious = 77;
    p[0].yprevious = 78;
    particle_create(10, -20, 30, 12);
    EXPECT_EQ(particles, 1);
    EXPECT_TRUE(particle_exist[0]);
    EXPECT_EQ(p[0].id, 0);
    EXPECT_EQ(p[0].alpha, 255.0f);
    EXPECT_EQ(p[0].x, 10.0f);
    EXPECT_EQ(p[0].y, -20.0f);
    EXPECT_EQ(p[0].xspeed, lengthdir_x(12, 30));
    EXPECT_EQ(p[0].yspeed, lengthdir_y(12, 30));
    EXPECT_EQ(p[0].xprevious, 77.0f);
    EXPECT_EQ(p[0].yprevious, 78.0f);
}

// Slots are freed as their sparks fade, in whatever order; creation takes
// the lowest free one and the visited range never shrinks.
TEST_F(Particles, FreedSlotsAreReusedLowestFirst)
{
    particle_create(0, 0, 0, 12); // freed on step 136
    particle_create(0, 0, 0, 0);  // freed on step 128
    particle_create(0, 0, 0, 12);
    ASSERT_EQ(particles, 3);
    for (int k = 0; k < 128; k++)
        particles_step();
    EXPECT_TRUE(particle_exist[0]);
    EXPECT_FALSE(particle_exist[1]);
    EXPECT_TRUE(particle_exist[2]);

    particle_create(5, 5, 0, 3);
    EXPECT_TRUE(particle_exist[1]);
    EXPECT_EQ(p[1].x, 5.0f);
    EXPECT_EQ(p[1].alpha, 255.0f);
    EXPECT_EQ(particles, 3);

    for (int k = 0; k < 8; k++)
        particles_step();
    EXPECT_FALSE(particle_exist[0]);
    EXPECT_TRUE(particle_exist[1]);
    EXPECT_FALSE(particle_exist[2]);
    EXPECT_EQ(particles, 3);

    const int expect_slot[] = {0, 2, 3};
    for (int s : expect_slot) {
        particle_create(7, 7, 0, 1);
        EXPECT_TRUE(particle_exist[s]) << s;
        EXPECT_EQ(p[s].id, s);
    }
    EXPECT_EQ(particles, 4);

    // Everything fades; the range stays.
    for (int k = 0; k < 200; k++)
        particles_step();
    for (int s = 0; s < 4; s++)
        EXPECT_FALSE(particle_exist[s]) << s;
    EXPECT_EQ(particles, 4);
}

TEST_F(Particles, AFullPoolDropsTheParticle)
{
    for (int s = 0; s < MAX_PARTICLES; s++)
        particle_create(s, s, s, 5);
    ASSERT_EQ(particles, MAX_PARTICLES);
    static Particle pool[MAX_PARTICLES];
    static bool flags[MAX_PARTICLES];
    memcpy(pool, p, sizeof p);
    memcpy(flags, particle_exist, sizeof particle_exist);

    particle_create(-1, -1, 90, 16);
    EXPECT_EQ(particles, MAX_PARTICLES);
    EXPECT_EQ(memcmp(pool, p, sizeof p), 0);
    EXPECT_EQ(memcmp(flags, particle_exist, sizeof particle_exist), 0);
}

// A spark is drawn at full opacity, with its glow, while its decayed speed
// is 2 or more; then 127 steps at 253 down to 1; then its slot is freed on
// the step that takes alpha to -1, and it is not drawn there.
TEST_F(Particles, LifeOfASpark)
{
    struct Case {
        int speed;
        int full_steps;
        double travelled; // about 5 times the speed
    };
    const Case cases[] = {{12, 8, 60}, {16, 9, 80}, {3, 1, 15}, {2, 0, 10}, {1, 0, 5}, {0, 0, 0}};
    const int yellow = makecol(255, 255, 0);
    const int green = makecol(150, 255, 150);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "speed " << c.speed);
        reset_world();
        particle_create(100, 200, 0, c.speed);
        const int freed_on = c.full_steps + 128;
        for (int k = 1; k < freed_on; k++) {
            clear_to_color(bufor, green);
            particles_step();
            const float alpha = k <= c.full_steps ? 255.0f : 255.0f - 2 * (k - c.full_steps);
            ASSERT_EQ(p[0].alpha, alpha) << "step " << k;
            ASSERT_TRUE(particle_exist[0]) << "step " << k;
            int sx = (int)p[0].x, sy = (int)p[0].y;
            ASSERT_EQ(rgb_at(bufor, sx, sy), rgb_of(trans_blend(yellow, green, (int)alpha))) << "step " << k;
            // The far corner of the fan's square glows only at full opacity.
            Rgb corner = alpha == 255 ? rgb_of(trans_blend(yellow, green, 15)) : LIGHT_GREEN;
            ASSERT_EQ(rgb_at(bufor, sx + 2, sy + 2), corner) << "step " << k;
        }
        EXPECT_EQ(p[0].alpha, 1.0f);

        clear_to_color(bufor, green);
        Picture blank = copy_of(bufor);
        particles_step();
        EXPECT_EQ(p[0].alpha, -1.0f);
        EXPECT_FALSE(particle_exist[0]);
        EXPECT_TRUE(same_picture(bufor, blank.get()));
        EXPECT_NEAR(p[0].x - 100, c.travelled, 0.05);
        EXPECT_EQ(p[0].y, 200.0f);

        // A free slot is still stepped, and never drawn.
        particles_step();
        EXPECT_EQ(p[0].alpha, -3.0f);
        EXPECT_FALSE(particle_exist[0]);
        EXPECT_TRUE(same_picture(bufor, blank.get()));
        EXPECT_EQ(particles, 1);
    }
}

} // namespace
