// The image generator: draws the game's four images (grass.bmp, wall.bmp,
// player.bmp, cross.bmp) and its desktop icon (tarvello-N.png at N = 32, 48,
// 64, 128 and 256 pixels, RGBA) into a folder. Here: its command line, and
// the order of the work. Each image takes its numbers from the generator in
// turn; the icon is composed from the four images, so it takes none of its
// own.
//
// Run:  build/tarvello_make_assets assets
// (the directory defaults to "assets"). The output is the same on every run:
// all randomness comes from a fixed-seed generator (paint.h).
#include <allegro.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "icon.h"
#include "images.h"
#include "png.h"

static bool save(const std::string &dir, const char *name, BITMAP *b)
{
    std::string path = dir + "/" + name;
    if (!b) {
        fprintf(stderr, "cannot create the bitmap for %s\n", path.c_str());
        return false;
    }
    bool ok = save_bmp(path.c_str(), b, NULL) == 0;
    if (!ok)
        fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

static const char USAGE[] = "usage: tarvello_make_assets [DIR]\n";

int main(int argc, char **argv)
{
    std::string dir = "assets";
    int folders = 0;
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (!options_done && (a == "--help" || a == "-h")) {
            printf("%s"
                   "Draws the game's images (grass.bmp, wall.bmp, player.bmp, cross.bmp)\n"
                   "and its desktop icon (tarvello-N.png, N = 32, 48, 64, 128, 256 pixels)\n"
                   "into DIR, default \"assets\",\n"
                   "creating DIR if needed. The output is the same on every run.\n",
                   USAGE);
            return 0;
        }
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        if ((!options_done && a.size() > 1 && a[0] == '-') || ++folders > 1) {
            fprintf(stderr, "%s", USAGE);
            return 2;
        }
        dir = a;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        fprintf(stderr, "cannot start allegro\n");
        return 1;
    }
    set_color_depth(32);
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        fprintf(stderr, "DIR: \"%s\" is not a folder\n", dir.c_str());
        return 2;
    }

    // Each image takes its numbers from the generator in this fixed order.
    BITMAP *grass = draw_grass();
    BITMAP *wall = draw_wall();
    BITMAP *player = draw_player();
    BITMAP *cross = draw_cross();
    bool ok = true;
    ok = save(dir, "grass.bmp", grass) && ok;
    ok = save(dir, "wall.bmp", wall) && ok;
    ok = save(dir, "player.bmp", player) && ok;
    ok = save(dir, "cross.bmp", cross) && ok;
    if (grass && wall && player) {
        static Rgb picture[ICON][ICON];
        static uint8_t icon[ICON_MAX * ICON_MAX * 4];
        if (draw_icon_picture(grass, wall, player, picture))
            for (int n : ICON_SIZES) {
                icon_at(picture, n, icon);
                ok = save_icon_png(dir, n, icon) && ok;
            }
        else
            ok = false;
    }
    for (BITMAP *b : {grass, wall, player, cross})
        if (b)
            destroy_bitmap(b);
    return ok ? 0 : 1;
}
END_OF_MAIN()
