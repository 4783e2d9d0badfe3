// The signals whose default action ends the process and that come to it from outside: a
// terminal's (Ctrl-C, Ctrl-\, the terminal closed), any a script's kill or timeout sends
// (SIGTERM, SIGUSR1, SIGUSR2, the real-time signals...), a reader gone from a pipe, a CPU-time
// limit, the timers of profilers and alarms, a power failure's, a sandbox's refused call. The
// stub and mksfx remove their temporary names on these and then end by them, so that only
// SIGKILL can leave one. Not among them: SIGXFSZ, which both ignore (a write past a file-size
// limit then fails and says so), and the faults of the program's own instructions (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP for a debugger), after which its memory, the list
// of names with it, is not to be trusted.
#pragma once
#include <pthread.h>
#include <signal.h>

#include <cerrno>

inline const sigset_t& EndingSignals() {
    static const sigset_t set = [] {
        sigset_t s;
        sigemptyset(&s);
        const int named[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM,
                             SIGTERM, SIGXCPU, SIGUSR1, SIGUSR2,   SIGVTALRM,
                             SIGPROF, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSYS};
        for (int signal : named) sigaddset(&s, signal);
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; signal++) sigaddset(&s, signal);
        return s;
    }();
    return set;
}

// Holds the ending signals in the calling thread, until RestoreSignals gives it back the mask
// returned: one sent meanwhile waits until then. errno is kept.
inline sigset_t HoldEndingSignals() {
    const int error = errno;
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &EndingSignals(), &before);
    errno = error;
    return before;
}
inline void RestoreSignals(const sigset_t& before) {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
}
