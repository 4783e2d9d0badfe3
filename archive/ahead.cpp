// Entries decoded ahead (ahead.h). The threads share the record below with the run, under
// the platform's one lock, which no one holds across a decode. Each thread decodes with a
// state record of its own (state.h): its source reads the archive at a position of its own,
// its sink is KeepDecodedBytes, and nothing it does reaches the run's record or the screen.
#include "archive/ahead.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "archive/state.h"
#include "archive/zip_extra.h"
#include "archive/zip_records.h"
#include "inflate/decoder_heap.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/threads.h"

namespace {

constexpr int MaxThreads = 4;
constexpr int64_t Depth = 64;  // entries looked at ahead of the run
// The decoded bytes are kept in one ring, in the order the entries are taken on and mostly
// dropped: its pages are the process's from the first pass on (a buffer for every entry
// would be mapped and unmapped by the host for each large one, and freed by the run into
// another thread's heap). An entry takes a contiguous stretch; one that would cross the end
// starts at the beginning, so an entry of at most a quarter of the ring always fits once the
// ring is empty.
constexpr int64_t RingSize = 2 * 1024 * 1024;
constexpr int64_t MaxEntry = RingSize / 4;    // a larger entry is decoded by the run
constexpr int ThreadsWait = 0, RunWaits = 1;  // the lock's conditions
constexpr int WindowSize = 64 * 1024;

enum class Job : uint8_t { None, Decoding, Decoded, Failed, Taken };

struct Entry {
    int64_t index = -1;  // in the directory
    Job job = Job::None;
    uint16_t method = 0;
    int64_t localHeader = 0, dataOffset = 0, compressedSize = 0, uncompressedSize = 0;
    uint8_t* bytes = nullptr;  // uncompressedSize of them from Decoding until dropped
    int64_t start = 0;         // where in the ring's passes the bytes begin
};

struct Ahead {
    bool running = false;    // the run's alone: the threads run
    int threadsToStart = 0;  // the run's alone: threads to start at the first entry for them
    // Under the lock:
    bool stop = false;
    int16_t archive = -1;
    int64_t entryCount = 0;
    int64_t nextIndex = 0;   // the next entry to look at
    int64_t nextHeader = 0;  // its central header
    Entry next;              // that entry, when looked at and not yet taken on
    bool nextRead = false;
    int64_t reached = -1;     // the entry the run is at; the threads leave those before it
    uint8_t* ring = nullptr;  // RingSize bytes while the threads run
    int64_t ringEnd = 0;      // where in the ring's passes the next entry may start
    int sleeping = 0;         // threads waiting for room
    Entry entries[Depth];     // entry i at i % Depth
    int64_t windowStart = -1;
    int32_t windowFill = 0;
    uint8_t window[WindowSize];  // of the directory
};
Ahead ahead;
std::atomic<bool> stopping{false};  // read by the sinks of the threads

// Test hooks.
int threadsForTests = -1;
bool waitForThreads = false;
long takenAhead = 0;

// Deflated (not enciphered: the keys come from the user), of a size that is known and fits
// the ring. A stored entry gains nothing: the run's one read of it is the thread's one read.
bool Decodable(uint16_t method, int64_t compressedSize, int64_t uncompressedSize) {
    return (method == 8 || method == 9) && compressedSize > 0 && compressedSize <= 2 * MaxEntry &&
           uncompressedSize >= 0 && uncompressedSize <= MaxEntry;
}

// Under the lock: count bytes of the directory at offset.
bool ReadDirectory(int64_t offset, void* buffer, int32_t count) {
    if (ahead.windowStart < 0 || offset < ahead.windowStart ||
        offset + count > ahead.windowStart + ahead.windowFill) {
        ahead.windowFill = dos_readat(ahead.archive, offset, ahead.window, WindowSize);
        ahead.windowStart = offset;
        if (ahead.windowFill < count) {
            ahead.windowStart = -1;
            return false;
        }
    }
    memcpy(buffer, ahead.window + (offset - ahead.windowStart), static_cast<size_t>(count));
    return true;
}

// Under the lock: the values of the entry whose central header is next, read as the run
// reads them; false when the directory cannot be read on (the run finds out for itself).
bool LookAtNext(Entry* e) {
    uint8_t bytes[CentralFileHeaderSize];
    if (!ReadDirectory(ahead.nextHeader, bytes, sizeof bytes)) return false;
    CentralFileHeader h;
    DecodeCentralFileHeader(bytes, &h);
    uint8_t extra[ExtraCapacity];
    uint16_t n = h.extraLength < ExtraCapacity ? h.extraLength : ExtraCapacity;
    if (!ReadDirectory(ahead.nextHeader + CentralFileHeaderSize + h.nameLength, extra, n)) n = 0;
    TakeZip64Values(extra, n, &h.uncompressedSize, &h.compressedSize, &h.localHeaderOffset);
    ahead.nextHeader += CentralFileHeaderSize + h.nameLength + h.extraLength + h.commentLength;
    *e = Entry{};
    e->index = ahead.nextIndex;
    if (!(h.flags & FlagEncrypted) && Decodable(h.method, h.compressedSize, h.uncompressedSize)) {
        e->method = h.method;
        e->localHeader = h.localHeaderOffset;
        e->compressedSize = h.compressedSize;
        e->uncompressedSize = h.uncompressedSize;
        e->job = Job::Decoding;
    }
    return true;
}

void Drop(Entry* e) {
    if (e->job == Job::Decoding) return;  // its thread drops it
    *e = Entry{};
}

// Under the lock: the bytes of the ring in use, from the oldest entry that holds some.
int64_t RingInUse() {
    int64_t oldest = ahead.ringEnd;
    for (const Entry& e : ahead.entries)
        if (e.bytes && e.start < oldest) oldest = e.start;
    return ahead.ringEnd - oldest;
}

// Under the lock: count bytes of the ring for e, or false when they are not free yet.
bool TakeRoom(Entry* e, int64_t count) {
    int64_t start = ahead.ringEnd;
    if (start % RingSize + count > RingSize) start += RingSize - start % RingSize;
    if (start + count - (ahead.ringEnd - RingInUse()) > RingSize) return false;
    e->start = start;
    e->bytes = ahead.ring + start % RingSize;
    ahead.ringEnd = start + count;
    return true;
}

// Under the lock: the next entry for this thread to decode, taken on, or null when there is
// none for now.
Entry* Claim() {
    while (!ahead.stop && ahead.nextIndex < ahead.entryCount &&
           ahead.nextIndex - ahead.reached < Depth) {
        if (!ahead.nextRead) {
            if (!LookAtNext(&ahead.next)) {
                ahead.entryCount = ahead.nextIndex;
                break;
            }
            ahead.nextRead = true;
        }
        Entry* slot = &ahead.entries[ahead.nextIndex % Depth];
        const bool wanted = ahead.next.job == Job::Decoding && ahead.next.index >= ahead.reached;
        // The entry that held the slot is behind the run; one still decoding is waited for.
        if (slot->job == Job::Decoding) return nullptr;
        Drop(slot);
        if (wanted && !TakeRoom(&ahead.next, ahead.next.uncompressedSize)) return nullptr;
        ahead.nextRead = false;
        ahead.nextIndex++;
        if (!wanted) continue;
        *slot = ahead.next;
        return slot;
    }
    return nullptr;
}

// Outside the lock: the entry's local header, then its data inflated into its bytes with
// this thread's record. Only this thread touches the entry meanwhile.
bool Decode(Entry* e, int16_t archive) {
    uint8_t bytes[LocalFileHeaderSize];
    if (dos_readat(archive, e->localHeader, bytes, LocalFileHeaderSize) != LocalFileHeaderSize)
        return false;
    LocalFileHeader local;
    DecodeLocalFileHeader(bytes, &local);
    e->dataOffset = e->localHeader + LocalFileHeaderSize + local.nameLength + local.extraLength;
    sfx.archiveFile = archive;
    sfx.aheadOutput = e->bytes;
    sfx.aheadPos = e->dataOffset;
    sfx.inFill = sfx.inIndex = 0;
    sfx.inTotal = 0;
    sfx.inLimit = e->compressedSize;
    sfx.outputSize = static_cast<uint64_t>(e->uncompressedSize);
    sfx.outputSizeKnown = 1;
    sfx.bytesDone = 0;
    const bool decoded = InflateEntry(e->method == 9) == 1;
    return decoded && sfx.bytesDone == e->uncompressedSize && !stopping.load();
}

void Work(void*) {
    unix_lock();
    while (!ahead.stop) {
        Entry* e = Claim();
        if (waitForThreads) unix_wakeall(RunWaits);  // the run waits for them to look
        if (!e) {
            if (ahead.stop) break;
            ahead.sleeping++;
            unix_wait(ThreadsWait);
            ahead.sleeping--;
            continue;
        }
        const int16_t archive = ahead.archive;
        unix_unlock();
        const bool decoded = Decode(e, archive);
        unix_lock();
        e->job = decoded ? Job::Decoded : Job::Failed;
        if (!decoded || e->index < ahead.reached) {
            e->job = Job::Failed;
            e->bytes = nullptr;
        }
        unix_wakeall(RunWaits);
    }
    unix_unlock();
}

// The threads, once the run meets an entry they could have decoded: a run of stored entries
// alone (or of other methods) goes as without them, and a process with threads pays a little
// more for each of its host calls.
void StartThreads() {
    ahead.ring = static_cast<uint8_t*>(malloc(RingSize));
    if (!ahead.ring) return;
    for (int i = 0; i < ahead.threadsToStart; i++) {
        if (!unix_startthread(Work, nullptr)) break;
        ahead.running = true;
    }
    if (!ahead.running) {
        free(ahead.ring);
        ahead.ring = nullptr;
    }
}

}  // namespace

void StartDecodingAhead() {
    int threads = unix_processors() - 1;
    if (threads > MaxThreads) threads = MaxThreads;
    if (threadsForTests >= 0) threads = threadsForTests;
    const bool allowed = sfx.entryCount >= 2 && !fileFaultsArmed && !DecoderAllocationsLimited();
    ahead.threadsToStart = allowed ? threads : 0;
    ahead.stop = false;
    stopping = false;
    ahead.archive = sfx.archiveFile;
    ahead.entryCount = sfx.entryCount;
    ahead.nextIndex = 0;
    ahead.nextHeader = sfx.dirOffset;
    ahead.nextRead = false;
    ahead.reached = -1;
    ahead.ringEnd = 0;
    ahead.windowStart = -1;
}

void StopDecodingAhead() {
    if (!ahead.running) return;
    unix_lock();
    ahead.stop = true;
    stopping = true;
    unix_wakeall(ThreadsWait);
    unix_unlock();
    unix_jointhreads();
    for (Entry& e : ahead.entries) e = Entry{};
    free(ahead.ring);
    ahead.ring = nullptr;
    ahead.running = false;
}

const uint8_t* TakeDecodedEntry(int64_t index, int64_t dataOffset, uint16_t method,
                                int64_t compressedSize, int64_t uncompressedSize) {
    if (!ahead.running) {
        if (ahead.threadsToStart < 1 || !Decodable(method, compressedSize, uncompressedSize))
            return nullptr;
        ahead.reached = index;
        StartThreads();
        ahead.threadsToStart = 0;
        if (!ahead.running) return nullptr;
    }
    unix_lock();
    ahead.reached = index;
    for (Entry& e : ahead.entries)
        if (e.index >= 0 && e.index < index) Drop(&e);
    Entry* e = nullptr;
    while (true) {
        e = &ahead.entries[index % Depth];
        if (e->index != index) e = nullptr;
        const bool notLookedAt = ahead.nextIndex <= index && ahead.nextIndex < ahead.entryCount;
        if (e && e->job == Job::Decoding) {
            unix_wait(RunWaits);
        } else if (!e && waitForThreads && notLookedAt && !ahead.stop) {
            unix_wakeall(ThreadsWait);
            unix_wait(RunWaits);
        } else {
            break;
        }
    }
    const uint8_t* bytes = nullptr;
    if (e && e->job == Job::Decoded && e->dataOffset == dataOffset && e->method == method &&
        e->compressedSize == compressedSize && e->uncompressedSize == uncompressedSize) {
        bytes = e->bytes;
        e->job = Job::Taken;
        takenAhead++;
    } else if (e) {
        Drop(e);
    }
    // Sleeping threads are woken once half the room is free again, not for every entry: a
    // wake costs the run about what a small file's write does.
    if (ahead.sleeping && ahead.nextIndex - index <= Depth / 2 && RingInUse() <= RingSize / 2)
        unix_wakeall(ThreadsWait);
    unix_unlock();
    return bytes;
}

int32_t KeepDecodedBytes(const uint8_t* buffer, int64_t offset, int32_t count) {
    if (stopping.load(std::memory_order_relaxed) || offset < 0 ||
        static_cast<uint64_t>(offset + count) > sfx.outputSize)
        return 0;
    memcpy(sfx.aheadOutput + offset, buffer, static_cast<size_t>(count));
    sfx.bytesDone = offset + count;
    return count;
}

void DecodeAheadForTests(int threads, bool wait) {
    threadsForTests = threads;
    waitForThreads = wait;
}

long EntriesTakenAhead() { return takenAhead; }
