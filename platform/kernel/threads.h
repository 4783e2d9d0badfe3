// Threads beside the program's own, for work that shares nothing with the rest of the program
// but what the one lock here guards (entries decoded ahead of the run). POSIX threads, as for
// the stock of unnamed files: the static stub stays smaller than with the C++ library's.
// While one runs the process must not fork; the program starts others only by posix_spawn.
#pragma once

// Processors this process may run on; at least 1.
int unix_processors();

// Starts run(arg) on a new thread; false when the host refuses one (or the memory for it).
bool unix_startthread(void (*run)(void*), void* arg);

// Waits for every thread started here to return.
void unix_jointhreads();

// The one lock, and the conditions waited on under it (0 to 2).
void unix_lock();
void unix_unlock();
void unix_wait(int condition);
void unix_wakeall(int condition);
