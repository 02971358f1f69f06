// The library's window segment sealed once the server has it, and every
// segment of this process released on an end without the library's shutdown.
#include "app/segment.h"

#include <allegro.h>
// The X driver's own state, which the library exports: its image and, when
// the image lies in shared memory, the segment's XShmSegmentInfo.
#include <xalleg.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

// The thread on which the library makes its segments, and whether it has been
// held for the end.
static pthread_t maker;
static std::atomic<bool> maker_known(false);
static std::atomic<bool> maker_held(false);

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
    sigaction(SIGRTMIN, &sa, nullptr);
    maker_known.store(true);
}

void segment_seal()
{
#ifdef ALLEGRO_XWINDOWS_WITH_SHM
    // The driver falls back to a plain image when the server has no shared
    // memory (a remote display); only a shared image points at shminfo.
    XImage *image = _xwin.ximage;
    if (!image || image->obdata != (char *)&_xwin.shminfo)
        return;
    int id = _xwin.shminfo.shmid;
    struct shmid_ds ds;
    if (shmctl(id, IPC_STAT, &ds) != 0 || ds.shm_cpid != getpid())
        return;
    // The server's attachment was checked when it was made: closing the
    // segment now leaves it working and keeps everyone else out.
    ds.shm_perm.mode = (ds.shm_perm.mode & ~0777u) | 0600;
    shmctl(id, IPC_SET, &ds);
    // It goes when the last of the two attachments goes: the driver's own
    // removal at shutdown finds it gone or going, which is harmless.
    shmctl(id, IPC_RMID, nullptr);
#endif
}

void segments_release()
{
    // A segment being made while the table is walked could be missed. A
    // thread takes the signal when it leaves the kernel, so a segment being
    // made when it comes is in the table once the thread is held; one blocked
    // in the kernel for longer makes none meanwhile.
    if (maker_known.load() && !pthread_equal(pthread_self(), maker)) {
        pthread_kill(maker, SIGRTMIN);
        for (int waited = 0; waited < 200 && !maker_held.load(); waited++) {
            struct timespec ms = {0, 1000000};
            nanosleep(&ms, nullptr);
        }
    }
    // The kernel's table walked by index, each segment that this process
    // created marked for removal. Also one that the driver has made but not
    // attached yet, or not sealed.
    struct shm_info used;
    int last = shmctl(0, SHM_INFO, (struct shmid_ds *)&used);
    pid_t self = getpid();
    for (int index = 0; index <= last; index++) {
        struct shmid_ds ds;
        int id = shmctl(index, SHM_STAT, &ds);
        if (id >= 0 && ds.shm_cpid == self)
            shmctl(id, IPC_RMID, nullptr);
    }
}
