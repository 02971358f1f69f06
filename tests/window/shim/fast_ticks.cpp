// Loaded into the game with LD_PRELOAD by the pile test: the library's timer
// runs fifty times as fast, so that ticks fall due faster than the game can
// run them and it plays them back to back, as fast as the machine allows.
// Each copy of a frame to a window (one a tick) is counted, and every 100th
// count written into the file that TARVELLO_FAST_TICKS_COUNT names.
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

static std::atomic<long> calls(0);

static void count_present()
{
    long n = ++calls;
    if (n % 100)
        return;
    if (const char *path = getenv("TARVELLO_FAST_TICKS_COUNT")) {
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

extern "C" int install_int_ex(void (*proc)(void), long speed)
{
    static auto real = (decltype(&install_int_ex))dlsym(RTLD_NEXT, "install_int_ex");
    return real(proc, speed / 50 > 0 ? speed / 50 : 1);
}

extern "C" Bool XShmPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int src_x, int src_y,
                             int dst_x, int dst_y, unsigned int width, unsigned int height,
                             Bool send_event)
{
    static auto real = (decltype(&XShmPutImage))dlsym(RTLD_NEXT, "XShmPutImage");
    count_present();
    return real(dpy, d, gc, image, src_x, src_y, dst_x, dst_y, width, height, send_event);
}

extern "C" int XPutImage(Display *dpy, Drawable d, GC gc, XImage *image, int src_x, int src_y,
                         int dst_x, int dst_y, unsigned int width, unsigned int height)
{
    static auto real = (decltype(&XPutImage))dlsym(RTLD_NEXT, "XPutImage");
    count_present();
    return real(dpy, d, gc, image, src_x, src_y, dst_x, dst_y, width, height);
}
