// Unnamed files made ahead (unnamed_stock.h). The thread touches none of the layer's tables:
// it makes and closes descriptors of its own (a duplicate of the stocked folder, made by the
// caller, and the files it makes there) and shares only the record below, under its mutex.
// It never holds the mutex across a host call, so the caller never waits for one.
#include "platform/kernel/unnamed_stock.h"

#include "platform/kernel/ending_signals.h"
#include "platform/kernel/host_fs.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// Files kept ready in a folder, once it has asked for StartAfter of them in a row: fewer
// folders stocked waste fewer files (an unused unnamed file freed again makes every later
// creation in its inode group slower on ext4).
constexpr size_t StockSize = 16;
constexpr size_t StartAfter = 256;

void CloseAll(std::vector<int>& fds) {
    for (int fd : fds) close(fd);
    fds.clear();
}

// POSIX threads rather than the C++ library's: the static stub stays smaller by what the
// library's thread, exception and clock support would bring in.
struct Stock {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t wake = PTHREAD_COND_INITIALIZER;
    // Under the lock:
    int dir = -1;            // the stocked folder, the thread's own duplicate; -1: none
    std::vector<int> ready;  // unnamed files in dir
    bool paused = false;     // a creation failed: none until the caller asks again
    bool stop = false;
    // The caller's alone:
    std::shared_ptr<FolderFd> folder;  // the folder of the last files asked for
    size_t asked = 0;                  // files asked for there in a row
    bool running = false;              // thread is the stock's
    pthread_t thread{};

    void CloseEverything() {
        if (dir >= 0) close(dir);
        dir = -1;
        CloseAll(ready);
    }
    // At exit the thread is stopped and joined, never left running to be destroyed.
    ~Stock() { StopStock(); }
};
Stock stock;

void* Fill(void*) {
    pthread_mutex_lock(&stock.lock);
    while (!stock.stop) {
        if (stock.dir >= 0 && !stock.paused && stock.ready.size() < StockSize) {
            // dir stays open meanwhile: only StopStock closes it, after the join.
            const int dir = stock.dir;
            pthread_mutex_unlock(&stock.lock);
            int fd = openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0666);
            pthread_mutex_lock(&stock.lock);
            if (fd >= 0) {
                stock.ready.push_back(fd);
            } else {
                // A full disk, a quota, no descriptors left...: the caller makes its files
                // itself and meets the error there.
                stock.paused = true;
            }
        } else {
            pthread_cond_wait(&stock.wake, &stock.lock);
        }
    }
    pthread_mutex_unlock(&stock.lock);
    return nullptr;
}

// Stocks the folder: the thread gets a duplicate of its descriptor, which keeps the folder
// the same whatever becomes of the caller's.
void StartStock(int dirFd) {
    stock.ready.reserve(StockSize);  // the thread's push_back never allocates
    stock.dir = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (stock.dir < 0) return;
    // The thread takes none of the signals that end the process, as the platform's other
    // threads (threads.cpp).
    const sigset_t before = HoldEndingSignals();
    stock.running = pthread_create(&stock.thread, nullptr, Fill, nullptr) == 0;
    RestoreSignals(before);
    if (!stock.running) stock.CloseEverything();
}

// The thread is woken for a burst of work, never for a single file: a wake-up costs the
// caller about what a creation does. Under the lock.
void WakeForWork() {
    if (!stock.paused && stock.ready.size() <= StockSize / 4) pthread_cond_signal(&stock.wake);
}

}  // namespace

int TakeStockedFile(const std::shared_ptr<FolderFd>& folder) {
    if (!folder) return -1;
    // Only a folder that takes many files in a row is stocked, and only while it does: the
    // thread ends when the files go elsewhere, so most runs never have one (a process with a
    // second thread pays more for every host call on a descriptor).
    if (folder != stock.folder) {
        StopStock();
        stock.folder = folder;
    }
    if (++stock.asked < StartAfter) return -1;
    if (!stock.running) {
        StartStock(folder->fd);
        if (!stock.running) stock.asked = 0;  // not started: tried again after as many files
        return -1;
    }
    // A folder removed since it was opened takes no file, as the host makes none there.
    struct stat st;
    if (fstat(folder->fd, &st) != 0 || st.st_nlink == 0) return -1;
    pthread_mutex_lock(&stock.lock);
    int fd = -1;
    if (!stock.ready.empty()) {
        fd = stock.ready.back();
        stock.ready.pop_back();
    }
    stock.paused = false;
    WakeForWork();
    pthread_mutex_unlock(&stock.lock);
    return fd;
}

void StopStock() {
    stock.folder.reset();
    stock.asked = 0;
    if (!stock.running) return;
    pthread_mutex_lock(&stock.lock);
    stock.stop = true;
    pthread_cond_signal(&stock.wake);
    pthread_mutex_unlock(&stock.lock);
    pthread_join(stock.thread, nullptr);
    stock.running = false;
    stock.CloseEverything();
    stock.stop = false;
    stock.paused = false;
}
