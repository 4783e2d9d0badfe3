// Entries decoded ahead: while the run writes one entry, other threads inflate the entries
// that follow it in the directory into memory. The run itself stays as it is: when it reaches
// an entry that was decoded, its file is made as always and the decoded bytes go through the
// sink in the decoder's own pieces (the same progress, checksum, writes and cancel points);
// an entry that could not be decoded ahead, or whose headers the run reads differently, is
// decoded by the run as if nothing had been done for it. Only plain deflated entries of one
// archive (not a set), small enough to keep in memory, are decoded ahead.
#pragma once
#include <cstdint>

// At the start of a single archive's extraction or test. The threads start when the run first
// takes an entry they could have decoded; none where the machine has one processor or the
// test hooks of files or decoder memory are armed.
void StartDecodingAhead();

// At the end of the run: the threads stop (an entry being decoded is abandoned) and every
// decoded entry is dropped.
void StopDecodingAhead();

// The entry's bytes (uncompressedSize of them) when the index-th entry of the directory was
// decoded ahead from the data at dataOffset with the same method and sizes, else null. Waits
// while the entry is being decoded. The bytes stay until the next call or the run's end; each
// entry is handed out once (a retry decodes it again). Entries before it are dropped.
const uint8_t* TakeDecodedEntry(int64_t index, int64_t dataOffset, uint16_t method,
                                int64_t compressedSize, int64_t uncompressedSize);

// The sink of a thread decoding ahead: count bytes at offset into the entry's memory; the
// count, or 0 past the entry's size or when the threads are stopping.
int32_t KeepDecodedBytes(const uint8_t* buffer, int64_t offset, int32_t count);

// Test hooks. DecodeAheadForTests: threads of them whatever the machine has (-1: as the
// machine allows), and with wait the run waits for them to look at each entry before it
// decodes one itself, so that every entry they can take is taken. EntriesTakenAhead: the
// entries handed out so far.
void DecodeAheadForTests(int threads, bool wait);
long EntriesTakenAhead();
