// Creation and loading of the back buffer and the images, and the fatal
// report that every start-up failure goes through.
#include "render/display.h"

#include <allegro.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "imagefile/imagefile.h"
#include "memory/reserve.h"

BITMAP *bufor = NULL;
BITMAP *wall = NULL;
BITMAP *player = NULL;
BITMAP *cross = NULL;
BITMAP *grass = NULL;

[[noreturn]] static void fatal_box(const char *message)
{
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s", message);
    allegro_exit();
    exit(1);
}

void fatal_startup(const char *message)
{
    // The box shows the message alone; a failure for want of memory (the
    // library gives no text for it) says so on standard error, with the
    // limit that caused it.
    if (errno == ENOMEM) {
        fprintf(stderr, "%s Not enough memory: %s.", message, strerror(ENOMEM));
        memory_report_limits();
        fputc('\n', stderr);
    }
    fatal_box(message);
}

// The message box may never be seen (it waits on the display; without the
// xmessage program the library writes to standard output): a terminal user
// learns on standard error which file failed, where it was looked for and why.
static void report_image(const char *message, const char *file, const ImageReport &why)
{
    char reason[256];
    if (why.error)
        snprintf(reason, sizeof reason, "%s: %s", image_fault_text(why.fault), strerror(why.error));
    else
        snprintf(reason, sizeof reason, "%s", image_fault_text(why.fault));
    const char *hint = why.fault == IMAGE_MISSING
                           ? " (the game reads its images from the folder it is started in)"
                           : "";
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder))
        fprintf(stderr, "%s %s/%s: %s%s\n", message, strcmp(folder, "/") ? folder : "", file,
                reason, hint);
    else
        fprintf(stderr, "%s %s in the working folder, which cannot be named (%s): %s%s\n", message,
                file, strerror(errno), reason, hint);
}

void display_load()
{
    bufor = create_bitmap(800, 600);
    if (!bufor)
        fatal_startup("VGA error!");
    // In this order; the first that does not load ends the start-up.
    const struct {
        BITMAP **image;
        const char *file, *message;
    } images[] = {
        {&wall, "wall.bmp", "Cannot load wall image!"},
        {&player, "player.bmp", "Cannot load player image!"},
        {&cross, "cross.bmp", "Cannot load cross image!"},
        {&grass, "grass.bmp", "Cannot load grass image!"},
    };
    for (const auto &im : images) {
        ImageReport why;
        *im.image = load_checked_bmp(im.file, &why);
        if (!*im.image) {
            report_image(im.message, im.file, why);
            fatal_box(im.message);
        }
    }
}
