// Entries decoded ahead (ahead.h). The threads share the record below with the run, under
// the platform's one lock, which no one holds across a decode or a host call but the reads of
// the directory. Each thread decodes with a state record of its own (state.h): its source is
// ReadAheadChunk, its sink KeepDecodedBytes, and nothing it does reaches the run's record or
// the screen.
#include "archive/ahead.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "archive/state.h"
#include "archive/zip_extra.h"
#include "archive/zip_records.h"
#include "inflate/decoder_heap.h"
#include "inflate/decoder_state.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/threads.h"

namespace {

constexpr int MaxThreads = 4;
constexpr int64_t Depth = 64;  // entries looked at ahead of the run
// The lock's conditions: for threads without work, for the run, for a thread whose streamed
// entry has no room.
constexpr int ThreadsWait = 0, RunWaits = 1, RoomWaits = 2;
constexpr int WindowSize = 64 * 1024;

// The decoded bytes are kept in one ring, in the order the entries are taken on and mostly
// dropped: its pages are the process's from the first pass on (a buffer for every entry
// would be mapped and unmapped by the host for each large one, and freed by the run into
// another thread's heap). An entry takes a contiguous stretch; one that would cross the end
// starts at the beginning, so a stretch of at most a quarter of the ring always fits once the
// ring is empty. An entry larger than that is streamed: its thread decodes it into a stretch
// of StreamRoom bytes, piece by piece, as fast as the run writes the pieces out.
constexpr int64_t RingSize = 2 * 1024 * 1024;
constexpr int64_t MaxWhole = RingSize / 4;
constexpr int64_t StreamRoom = 8 * FlushPiece;
constexpr int64_t MinCompressed = 1024;  // below it the run decodes an entry itself

struct Entry {
    int64_t index = -1;  // in the directory; -1 for none, or one not to decode
    uint16_t method = 0;
    int64_t localHeader = 0, compressedSize = 0, uncompressedSize = 0;
    bool streamed = false;
    uint8_t* bytes = nullptr;  // its stretch of the ring, while it holds one
    int64_t start = 0;         // where in the ring's passes the stretch begins
    // Under the lock:
    bool working = false;     // a thread decodes it
    bool headerRead = false;  // dataOffset is known
    int64_t dataOffset = 0;
    bool ended = false;    // the decode ended:
    bool decoded = false;  //   its last block came, every piece was kept
    int64_t kept = 0;      // bytes decoded and kept (streamed: as they come; else at the end)
    int64_t written = 0;   // streamed: bytes the run has written, whose room is free again
    bool taken = false;    // the run writes it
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
    int64_t reached = -1;      // the entry the run is at; the threads leave those before it
    Entry* current = nullptr;  // the entry the run took
    uint8_t* ring = nullptr;   // RingSize bytes while the threads run
    int64_t ringEnd = 0;       // where in the ring's passes the next stretch may start
    int sleeping = 0;          // threads waiting for work
    int waitingForRoom = 0;    // threads waiting for the run to write their streamed pieces
    bool runWaits = false;     // the run waits for a thread
    Entry entries[Depth];      // entry i at i % Depth
    int64_t windowStart = -1;
    int32_t windowFill = 0;
    uint8_t window[WindowSize];  // of the directory
};
Ahead ahead;
// Read by the threads' sources and sinks without the lock: every thread stops, and the entries
// before this index are given up (the run has left them).
std::atomic<bool> stopping{false};
std::atomic<int64_t> givenUpBelow{0};
thread_local Entry* decoding = nullptr;  // a thread's entry

// Test hooks.
int threadsForTests = -1;
bool waitForThreads = false;
long takenAhead = 0;

// Under the lock: each side wakes the other only when it waits, as a wake costs about what a
// small file's write does.
void RunWait() {
    ahead.runWaits = true;
    unix_wait(RunWaits);
    ahead.runWaits = false;
}
void WakeRun() {
    if (ahead.runWaits) unix_wakeall(RunWaits);
}
void WakeThreadsWaitingForRoom() {
    if (ahead.waitingForRoom) unix_wakeall(RoomWaits);
}

// Deflated (not enciphered: the keys come from the user), of a size that is known, with at
// least MinCompressed bytes of data: a smaller one decodes in about what the lock and the
// wakes of handing it over cost the run. A stored entry gains nothing: the run's one read of
// it is the thread's one read. A streamed entry's compressed size is held to what deflate can
// need for its data, so that its thread, which stops only between pieces and reads, never
// spends long on input that makes no output.
bool Decodable(uint16_t method, int64_t compressedSize, int64_t uncompressedSize) {
    if (!(method == 8 || method == 9) || compressedSize < MinCompressed || uncompressedSize < 0)
        return false;
    return uncompressedSize <= MaxWhole ? compressedSize <= 2 * MaxWhole
                                        : compressedSize <= uncompressedSize + uncompressedSize / 8;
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
// reads them, its index -1 when it is not one to decode; false when the directory cannot be
// read on (the run finds out for itself).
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
    const bool wanted =
        !(h.flags & FlagEncrypted) && Decodable(h.method, h.compressedSize, h.uncompressedSize);
    e->index = wanted ? ahead.nextIndex : -1;
    e->method = h.method;
    e->localHeader = h.localHeaderOffset;
    e->compressedSize = h.compressedSize;
    e->uncompressedSize = h.uncompressedSize;
    e->streamed = h.uncompressedSize > MaxWhole;
    return true;
}

// Under the lock: the entry is forgotten, or given up to its thread, which forgets it when
// its decode ends.
void Drop(Entry* e) {
    if (!e->working) *e = Entry{};
}

// Under the lock: where in the ring's passes the oldest stretch still held begins (ringEnd
// when none is held).
int64_t OldestHeld() {
    int64_t oldest = ahead.ringEnd;
    for (const Entry& e : ahead.entries)
        if (e.bytes && e.start < oldest) oldest = e.start;
    return oldest;
}

// Under the lock: e's stretch of the ring, or false while it is not free.
bool TakeRoom(Entry* e) {
    const int64_t count = e->streamed ? StreamRoom : e->uncompressedSize;
    int64_t start = ahead.ringEnd;
    if (start % RingSize + count > RingSize) start += RingSize - start % RingSize;
    if (start + count - OldestHeld() > RingSize) return false;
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
        const bool wanted = ahead.next.index >= 0 && ahead.next.index >= ahead.reached;
        // The entry that held the slot is behind the run; one still decoding is waited for.
        Entry* slot = &ahead.entries[ahead.nextIndex % Depth];
        if (slot->working) return nullptr;
        Drop(slot);
        if (wanted && !TakeRoom(&ahead.next)) return nullptr;
        ahead.nextRead = false;
        ahead.nextIndex++;
        if (!wanted) continue;
        *slot = ahead.next;
        slot->working = true;
        return slot;
    }
    return nullptr;
}

// Outside the lock: the entry's local header, then its data inflated with this thread's
// record. The entry's values stay as they are meanwhile; what the run reads is set under the
// lock.
bool Decode(Entry* e, int16_t archive) {
    uint8_t bytes[LocalFileHeaderSize];
    if (dos_readat(archive, e->localHeader, bytes, LocalFileHeaderSize) != LocalFileHeaderSize)
        return false;
    LocalFileHeader local;
    DecodeLocalFileHeader(bytes, &local);
    // The run reads a whole entry's values once it has ended, a streamed one's as soon as they
    // are known.
    if (e->streamed) unix_lock();
    e->dataOffset = e->localHeader + LocalFileHeaderSize + local.nameLength + local.extraLength;
    e->headerRead = true;
    if (e->streamed) {
        WakeRun();
        unix_unlock();
    }
    decoding = e;
    sfx.decodingAhead = 1;
    sfx.archiveFile = archive;
    sfx.aheadPos = e->dataOffset;
    sfx.inFill = sfx.inIndex = 0;
    sfx.inTotal = 0;
    sfx.inLimit = e->compressedSize;
    sfx.outputSize = static_cast<uint64_t>(e->uncompressedSize);
    sfx.outputSizeKnown = 1;
    sfx.bytesDone = 0;
    return InflateEntry(e->method == 9) == 1;
}

bool GivenUp(const Entry* e) {
    return stopping.load(std::memory_order_relaxed) ||
           e->index < givenUpBelow.load(std::memory_order_relaxed);
}

void Work(void*) {
    unix_lock();
    while (!ahead.stop) {
        Entry* e = Claim();
        if (waitForThreads) WakeRun();  // the run waits for them to look
        if (!e) {
            if (ahead.stop) break;
            ahead.sleeping++;
            unix_wait(ThreadsWait);
            ahead.sleeping--;
            continue;
        }
        const int16_t archive = ahead.archive;
        unix_unlock();
        const bool decoded = Decode(e, archive) && !GivenUp(e);
        unix_lock();
        e->working = false;
        e->ended = true;
        e->decoded = decoded;
        if (!e->streamed) e->kept = sfx.bytesDone;
        // Given up, or failed before the run took it (the run decodes it then): forgotten.
        if (GivenUp(e) || (!decoded && !e->taken)) *e = Entry{};
        WakeRun();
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
    givenUpBelow = 0;
    ahead.archive = sfx.archiveFile;
    ahead.entryCount = sfx.entryCount;
    ahead.nextIndex = 0;
    ahead.nextHeader = sfx.dirOffset;
    ahead.nextRead = false;
    ahead.reached = -1;
    ahead.current = nullptr;
    ahead.ringEnd = 0;
    ahead.windowStart = -1;
}

void StopDecodingAhead() {
    ahead.threadsToStart = 0;
    if (!ahead.running) return;
    unix_lock();
    ahead.stop = true;
    stopping = true;
    unix_wakeall(ThreadsWait);
    unix_wakeall(RoomWaits);
    unix_unlock();
    unix_jointhreads();
    for (Entry& e : ahead.entries) e = Entry{};
    free(ahead.ring);
    ahead.ring = nullptr;
    ahead.current = nullptr;
    ahead.running = false;
}

bool TakeDecodedEntry(int64_t index, int64_t dataOffset, uint16_t method, int64_t compressedSize,
                      int64_t uncompressedSize) {
    if (!ahead.running) {
        if (ahead.threadsToStart < 1 || !Decodable(method, compressedSize, uncompressedSize))
            return false;
        ahead.reached = index;
        StartThreads();
        ahead.threadsToStart = 0;
        if (!ahead.running) return false;
    }
    unix_lock();
    ahead.reached = index;
    ahead.current = nullptr;
    givenUpBelow = index;
    bool gaveUp = false;  // a thread may be waiting for room for an entry behind the run
    for (Entry& e : ahead.entries) {
        if (e.index < 0 || e.index >= index) continue;
        gaveUp |= e.working;
        Drop(&e);
    }
    Entry* e = nullptr;
    while (true) {
        e = &ahead.entries[index % Depth];
        if (e->index != index) e = nullptr;
        const bool notLookedAt = ahead.nextIndex <= index && ahead.nextIndex < ahead.entryCount;
        // A whole entry is waited for until it is decoded, a streamed one until it begins.
        if (e && e->working && !(e->streamed && e->headerRead)) {
            RunWait();
        } else if (!e && waitForThreads && notLookedAt && !ahead.stop) {
            unix_wakeall(ThreadsWait);
            RunWait();
        } else {
            break;
        }
    }
    // Failed, or read from other headers than the run's: the run decodes the entry itself.
    const bool same = e && e->headerRead && e->dataOffset == dataOffset && e->method == method &&
                      e->compressedSize == compressedSize &&
                      e->uncompressedSize == uncompressedSize;
    if (same && !e->taken && !(e->ended && !e->decoded)) {
        e->taken = true;
        ahead.current = e;
        takenAhead++;
    } else if (e) {
        gaveUp |= e->working;
        givenUpBelow = index + 1;
        Drop(e);
    }
    // Sleeping threads are woken once half the room is free again, not for every entry: a
    // wake costs the run about what a small file's write does.
    const bool room =
        ahead.nextIndex - index <= Depth / 2 && ahead.ringEnd - OldestHeld() <= RingSize / 2;
    if (ahead.sleeping && (room || gaveUp)) unix_wakeall(ThreadsWait);
    if (gaveUp) WakeThreadsWaitingForRoom();
    unix_unlock();
    return ahead.current != nullptr;
}

const uint8_t* NextDecodedPiece(int64_t offset, int32_t* count) {
    static const uint8_t none = 0;
    Entry* e = ahead.current;
    *count = 0;
    if (!e) return nullptr;
    unix_lock();
    if (e->streamed && e->written < offset) {
        e->written = offset;
        WakeThreadsWaitingForRoom();
    }
    const uint8_t* piece = nullptr;
    while (true) {
        const int64_t ready = e->kept - offset;
        if (ready >= FlushPiece || (e->ended && ready > 0)) {
            *count = static_cast<int32_t>(ready < FlushPiece ? ready : FlushPiece);
            piece = e->bytes + (e->streamed ? offset % StreamRoom : offset);
            break;
        }
        if (e->ended) {
            piece = e->decoded ? &none : nullptr;
            break;
        }
        RunWait();
    }
    unix_unlock();
    return piece;
}

void LeaveDecodedEntry() {
    Entry* e = ahead.current;
    if (!e) return;
    unix_lock();
    givenUpBelow = e->index + 1;
    ahead.current = nullptr;
    WakeThreadsWaitingForRoom();
    unix_unlock();
}

int32_t ReadAheadChunk(uint8_t* buffer, int32_t count) {
    if (GivenUp(decoding)) return -1;
    int32_t n = dos_readat(sfx.archiveFile, sfx.aheadPos, buffer, count);
    if (n > 0) sfx.aheadPos += n;
    return n;
}

int32_t KeepDecodedBytes(const uint8_t* buffer, int64_t offset, int32_t count) {
    Entry* e = decoding;
    if (GivenUp(e) || offset < 0 || static_cast<uint64_t>(offset + count) > sfx.outputSize)
        return 0;
    sfx.bytesDone = offset + count;
    if (!e->streamed) {
        memcpy(e->bytes + offset, buffer, static_cast<size_t>(count));
        return count;
    }
    // The decoder's pieces begin at multiples of FlushPiece, so none crosses the end of the
    // room; anything else is refused rather than written past it.
    if (offset % FlushPiece != 0 || count > static_cast<int32_t>(FlushPiece)) return 0;
    unix_lock();
    while (offset + count - e->written > StreamRoom && !GivenUp(e)) {
        ahead.waitingForRoom++;
        unix_wait(RoomWaits);
        ahead.waitingForRoom--;
    }
    unix_unlock();
    if (GivenUp(e)) return 0;
    memcpy(e->bytes + offset % StreamRoom, buffer, static_cast<size_t>(count));
    unix_lock();
    e->kept = offset + count;
    WakeRun();
    unix_unlock();
    return count;
}

void DecodeAheadForTests(int threads, bool wait) {
    threadsForTests = threads;
    waitForThreads = wait;
}

long EntriesTakenAhead() { return takenAhead; }
