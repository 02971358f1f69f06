// Loaded into the game with LD_PRELOAD by the overload test: every copy of an
// image to a window takes 30 ms longer, so that each tick, which presents one
// frame, takes longer than 1/60 s. Each call also rewrites the number of
// calls so far into the file that TARVELLO_SLOW_PRESENT_COUNT names.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

static std::atomic<long> calls(0);

static void slow_down()
{
    timespec nap = {0, 30 * 1000 * 1000};
    nanosleep(&nap, nullptr);
    long n = ++calls;
    if (const char *path = getenv("TARVELLO_SLOW_PRESENT_COUNT")) {
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            char text[32];
            int len = snprintf(text, sizeof text, "%ld\n", n);
            ssize_t written = write(fd, text, (size_t)len);
            (void)written;
            close(fd);
        }
    }
}

extern "C" Bool XShmPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int src_x, int src_y,
                             int dst_x, int dst_y, unsigned int width, unsigned int height,
                             Bool send_event)
{
    static auto real = (decltype(&XShmPutImage))dlsym(RTLD_NEXT, "XShmPutImage");
    slow_down();
    return real(dpy, d, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

extern "C" int XPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int src_x, int src_y,
                         int dst_x, int dst_y, unsigned int width, unsigned int height)
{
    static auto real = (decltype(&XPutImage))dlsym(RTLD_NEXT, "XPutImage");
    slow_down();
    return real(dpy, d, gc, image, src_x, src_y, dst_x, dst_y, width, height);
}
