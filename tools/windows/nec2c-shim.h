/* What nec2c takes from POSIX and Windows lacks: the process time (times, sysconf) for its
   timing lines, and sigaction for its signal handlers. Included before each of its sources. */
#ifndef NEC2C_WINDOWS_SHIM_H
#define NEC2C_WINDOWS_SHIM_H

#include <signal.h>
#include <time.h>

struct tms {
    clock_t tms_utime;
    clock_t tms_stime;
    clock_t tms_cutime;
    clock_t tms_cstime;
};

#define _SC_CLK_TCK 2

static inline clock_t times(struct tms* buffer) {
    buffer->tms_utime = clock();
    buffer->tms_stime = 0;
    buffer->tms_cutime = 0;
    buffer->tms_cstime = 0;
    return buffer->tms_utime;
}

static inline long nec2c_sysconf(int name) {
    return name == _SC_CLK_TCK ? CLOCKS_PER_SEC : -1;
}
#define sysconf nec2c_sysconf

typedef int sigset_t_shim;
struct sigaction {
    void (*sa_handler)(int);
    sigset_t_shim sa_mask;
    int sa_flags;
};
#define sigemptyset(set) (*(set) = 0, 0)

static inline int sigaction(int sig, const struct sigaction* act, struct sigaction* old) {
    void (*previous)(int) = signal(sig, act->sa_handler);
    if (old) {
        old->sa_handler = previous;
    }
    return previous == SIG_ERR ? -1 : 0;
}

#endif
