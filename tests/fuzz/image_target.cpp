#include "image_target.h"

#include <allegro.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "imagefile/imagefile.h"

void image_target_start()
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "cannot start the library: %s\n", allegro_error);
        abort();
    }
    set_color_depth(32);
}

bool image_target_run(const uint8_t *data, size_t size)
{
    BITMAP *b = load_bmp_from_memory(data, size);
    if (!b)
        return false;
    if (bitmap_color_depth(b) != 32 || b->w < 1 || b->w > BMP_MAX_SIDE || b->h < 1 ||
        b->h > BMP_MAX_SIDE) {
        fprintf(stderr, "loaded bitmap: depth %d, %d x %d\n", bitmap_color_depth(b), b->w, b->h);
        abort();
    }
    // Read every pixel from instrumented code, so that a bitmap whose rows do
    // not lie in memory it owns is reported here.
    uint32_t sum = 0;
    for (int y = 0; y < b->h; y++) {
        const uint32_t *row = (const uint32_t *)b->line[y];
        for (int x = 0; x < b->w; x++)
            sum += row[x];
    }
    volatile uint32_t keep = sum;
    (void)keep;
    destroy_bitmap(b);
    return true;
}
