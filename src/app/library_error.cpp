// The causes of a failed library start-up, found after the fact: the
// library gives a text for few of them.
#include "app/library_error.h"

#include <X11/Xlib.h>
#include <allegro.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "memory/reserve.h"

// The system driver that the library's configuration files ask for, when it
// is one other than X's (which the game needs); NULL otherwise. The
// configuration routines work without the library started.
static const char *other_system_driver()
{
    const char *name = get_config_string("system", "system", NULL);
    if (!name || !name[0] || strcasecmp(name, "XWIN") == 0)
        return NULL;
    return name;
}

// What the library's start-up and the window take beyond its two threads'
// stacks (the X connection, its locale and input method, the window's
// shared memory, the back buffer, the collision map and the usual images),
// as measured, with room to spare.
static const size_t START_ROOM = (size_t)16 << 20;

void library_room_check()
{
    size_t stack = (size_t)8 << 20;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }
    size_t room = START_ROOM + 2 * stack;
    if (memory_room(room))
        return;
    fprintf(stderr, "Not enough memory to start! The library and the window need about %zu MB "
            "more.", room >> 20);
    memory_report_limits();
    fputc('\n', stderr);
    exit(1);
}

static bool display_opens()
{
    Display *d = XOpenDisplay(NULL);
    if (!d)
        return false;
    XCloseDisplay(d);
    return true;
}

void library_start_failed(int error)
{
    // Without the library there is no message box: report on standard error.
    const char *display = getenv("DISPLAY");
    if (!display)
        display = "unset";
    const char *driver;
    if (allegro_error[0]) {
        fprintf(stderr, "Cannot start the library! %s\n", allegro_error);
    } else if ((driver = other_system_driver())) {
        fprintf(stderr,
                "Cannot start the library! Its configuration asks for the system driver "
                "\"%s\" (\"system\" in the [system] section of ~/.allegrorc or allegro.cfg), "
                "which cannot start here; the game needs \"XWIN\".\n",
                driver);
    } else if (error == ENOMEM) {
        fprintf(stderr, "Cannot start the library! Not enough memory: %s.", strerror(error));
        memory_report_limits();
        fputc('\n', stderr);
    } else if (!display_opens()) {
        fprintf(stderr, "Cannot start the library! No X display could be opened (DISPLAY=%s).\n",
                display);
    } else {
        fprintf(stderr, "Cannot start the library! It gives no reason (the X display %s opens",
                display);
        if (error)
            fprintf(stderr, "; the last system error: %s", strerror(error));
        fputs(").\n", stderr);
    }
    exit(1);
}
