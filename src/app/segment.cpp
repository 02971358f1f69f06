// The library's window segment private from its creation and marked for
// removal at its first attachment; the segments this process made released
// on an end without the library's shutdown.
#include "app/segment.h"

#include <allegro.h>
// The X driver's own state, which the library exports: its display and its
// lock.
#include <xalleg.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#ifdef ALLEGRO_XWINDOWS_WITH_SHM
#include <X11/extensions/XShm.h>
#include <X11/extensions/shmproto.h>
#endif

// The thread on which the library makes its segments, and whether it has been
// held for the end.
static pthread_t maker;
static std::atomic<bool> maker_known(false);
static std::atomic<bool> maker_held(false);

// The signal that holds the maker; blocked while a segment is made and
// listed, so that no segment can be made and not yet listed when it is held.
static int hold_signal() { return SIGRTMIN; }

// Every segment this process has made, in order. The library makes one a
// window; a full list refuses more, and the library then draws without one.
enum { MOST_SEGMENTS = 16 };
static std::atomic<int> made[MOST_SEGMENTS];
static std::atomic<int> made_count(0);

// The display server cannot attach a segment private to this user.
static std::atomic<bool> server_refuses(false);

static void hold_for_good(int)
{
    maker_held.store(true);
    for (;;)
        pause();
}

void segments_prepare()
{
    maker = pthread_self();
    struct sigaction sa = {};
    sa.sa_handler = hold_for_good;
    sigemptyset(&sa.sa_mask);
    sigaction(hold_signal(), &sa, nullptr);
    maker_known.store(true);
}

static bool listed(int id)
{
    int n = made_count.load();
    for (int i = 0; i < n && i < MOST_SEGMENTS; i++)
        if (made[i].load() == id)
            return true;
    return false;
}

typedef int (*ShmgetFn)(key_t, size_t, int);
typedef void *(*ShmatFn)(int, const void *, int);

// The C library's own calls, next after this executable's in the lookup.
static ShmgetFn system_shmget()
{
    static std::atomic<ShmgetFn> fn(nullptr);
    if (!fn.load())
        fn.store((ShmgetFn)dlsym(RTLD_NEXT, "shmget"));
    return fn.load();
}

static ShmatFn system_shmat()
{
    static std::atomic<ShmatFn> fn(nullptr);
    if (!fn.load())
        fn.store((ShmatFn)dlsym(RTLD_NEXT, "shmat"));
    return fn.load();
}

// A new segment for this process and the display server alone: read and
// write for its owner, nothing for anyone else, from the moment it exists.
static int make_private(size_t size, int flags)
{
    ShmgetFn make = system_shmget();
    if (!make) {
        errno = ENOSYS;
        return -1;
    }
    sigset_t hold, old;
    sigemptyset(&hold);
    sigaddset(&hold, hold_signal());
    pthread_sigmask(SIG_BLOCK, &hold, &old);
    int id = -1;
    int slot = made_count.load();
    if (slot >= MOST_SEGMENTS) {
        errno = ENOSPC;
    } else {
        id = make(IPC_PRIVATE, size, (flags & ~0777) | (flags & 0600));
        if (id >= 0) {
            made[slot].store(id);
            made_count.store(slot + 1);
        }
    }
    int saved = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
    return id;
}

// The first attachment holds the segment: marked for removal from then on,
// it goes as soon as nobody holds it. The kernel still lets the display
// server attach it by its id.
static void *attach(int id, const void *at, int flags)
{
    ShmatFn attach_it = system_shmat();
    if (!attach_it) {
        errno = ENOSYS;
        return (void *)-1;
    }
    void *address = attach_it(id, at, flags);
    if (address != (void *)-1 && listed(id))
        shmctl(id, IPC_RMID, nullptr);
    return address;
}

// The library's own calls reach these first.
extern "C" int shmget(key_t segment_key, size_t size, int flags) noexcept
{
    if (segment_key != IPC_PRIVATE || !(flags & IPC_CREAT)) {
        ShmgetFn find = system_shmget();
        return find ? find(segment_key, size, flags) : (errno = ENOSYS, -1);
    }
    // The library takes a refusal as no shared memory and draws without.
    if (server_refuses.load()) {
        errno = EACCES;
        return -1;
    }
    return make_private(size, flags);
}

extern "C" void *shmat(int id, const void *at, int flags) noexcept
{
    return attach(id, at, flags);
}

#ifdef ALLEGRO_XWINDOWS_WITH_SHM
static int shm_opcode = -1;
static bool probe_refused = false;
static XErrorHandler handler_before = nullptr;

static int on_probe_error(Display *display, XErrorEvent *error)
{
    if (error->request_code == shm_opcode && error->minor_code == X_ShmAttach) {
        probe_refused = true;
        return 0;
    }
    return handler_before ? handler_before(display, error) : 0;
}
#endif

void segments_check_server()
{
#ifdef ALLEGRO_XWINDOWS_WITH_SHM
    Display *display = _xwin.display;
    if (!display)
        return;
    // The library's other threads use the same connection under this lock.
    XLOCK();
    int event, error;
    if (XQueryExtension(display, "MIT-SHM", &shm_opcode, &event, &error)) {
        XShmSegmentInfo probe = {};
        probe.shmid = make_private(4096, IPC_CREAT | 0600);
        probe.shmaddr = probe.shmid < 0 ? (char *)-1 : (char *)attach(probe.shmid, nullptr, 0);
        if (probe.shmaddr != (char *)-1) {
            probe.readOnly = True;
            probe_refused = false;
            handler_before = XSetErrorHandler(on_probe_error);
            XShmAttach(display, &probe);
            XSync(display, False);
            XSetErrorHandler(handler_before);
            if (probe_refused)
                server_refuses.store(true);
            else {
                XShmDetach(display, &probe);
                XSync(display, False);
            }
            shmdt(probe.shmaddr);
        }
    }
    XUNLOCK();
#endif
}

void segments_release()
{
    // A thread takes the signal when it leaves the kernel or unblocks it, so
    // a segment being made when it comes is listed once the thread is held;
    // one blocked in the kernel for longer makes none meanwhile.
    if (maker_known.load() && !pthread_equal(pthread_self(), maker)) {
        pthread_kill(maker, hold_signal());
        for (int waited = 0; waited < 200 && !maker_held.load(); waited++) {
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
    }
    // Only the listed ones: a segment left by an earlier process that had
    // this process's id is another program's.
    pid_t self = getpid();
    int n = made_count.load();
    for (int i = 0; i < n && i < MOST_SEGMENTS; i++) {
        int id = made[i].load();
        struct shmid_ds ds;
        if (shmctl(id, IPC_STAT, &ds) == 0 && ds.shm_cpid == self)
            shmctl(id, IPC_RMID, nullptr);
    }
}
