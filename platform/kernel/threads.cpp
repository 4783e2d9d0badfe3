#include "platform/kernel/threads.h"

#include <pthread.h>
#include <sched.h>

#include <vector>

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t conditions[3] = {PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER,
                                PTHREAD_COND_INITIALIZER};

struct Start {
    void (*run)(void*);
    void* arg;
};
std::vector<pthread_t> started;  // the main thread's alone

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
    Start* start = new Start{run, arg};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, Run, start) != 0) {
        delete start;
        return false;
    }
    started.push_back(thread);
    return true;
}

void unix_jointhreads() {
    for (pthread_t thread : started) pthread_join(thread, nullptr);
    started.clear();
}

void unix_lock() { pthread_mutex_lock(&lock); }
void unix_unlock() { pthread_mutex_unlock(&lock); }
void unix_wait(int condition) { pthread_cond_wait(&conditions[condition], &lock); }
void unix_wakeall(int condition) { pthread_cond_broadcast(&conditions[condition]); }
