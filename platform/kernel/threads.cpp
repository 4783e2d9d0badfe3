#include "platform/kernel/threads.h"

#include <pthread.h>
#include <sched.h>

#include <new>

#include "platform/kernel/ending_signals.h"

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t conditions[3] = {PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER,
                                PTHREAD_COND_INITIALIZER};

struct Start {
    void (*run)(void*);
    void* arg;
};
// The main thread's alone: more than the program runs at once.
constexpr int MaxStarted = 16;
pthread_t started[MaxStarted];
int count = 0;

void* Run(void* start) {
    Start s = *static_cast<Start*>(start);
    delete static_cast<Start*>(start);
    s.run(s.arg);
    return nullptr;
}

}  // namespace

int unix_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

bool unix_startthread(void (*run)(void*), void* arg) {
    // Memory refused for the thread's records is a thread refused: nothing is thrown to a
    // caller that holds what the thread would have used, and no thread runs unrecorded.
    if (count == MaxStarted) return false;
    Start* start = new (std::nothrow) Start{run, arg};
    if (!start) return false;
    // The thread takes none of the signals that end the process (it starts with the mask
    // it is created under): those reach the run's thread, which holds them while it makes
    // a name and notes it.
    pthread_t thread;
    const sigset_t before = HoldEndingSignals();
    const int created = pthread_create(&thread, nullptr, Run, start);
    RestoreSignals(before);
    if (created != 0) {
        delete start;
        return false;
    }
    started[count++] = thread;
    return true;
}

void unix_jointhreads() {
    for (int i = 0; i < count; i++) pthread_join(started[i], nullptr);
    count = 0;
}

void unix_lock() { pthread_mutex_lock(&lock); }
void unix_unlock() { pthread_mutex_unlock(&lock); }
void unix_wait(int condition) { pthread_cond_wait(&conditions[condition], &lock); }
void unix_wakeall(int condition) { pthread_cond_broadcast(&conditions[condition]); }
