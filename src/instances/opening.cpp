// The opening scene, shared by the game, the tests and the benchmark.
#include "instances/opening.h"

#include "instances/store.h"

void create_opening_scene()
{
    instance_create(KIND_PLAYER, 200, 200);
    instance_create(KIND_CRATE, 300, 300);
    instance_create(KIND_CRATE, 320, 284);
    instance_create(KIND_CRATE, 1000, 284);
    instance_create(KIND_CRATE, 340, 268);
}
