// Entries decoded ahead: while the run writes one entry, other threads inflate the entries
// that follow it in the directory into memory. The run itself stays as it is: when it reaches
// an entry that was decoded, its file is made as always and the decoded bytes go through the
// sink in the decoder's own pieces (the same progress, checksum, writes and cancel points);
// an entry that could not be decoded ahead, or whose headers the run reads differently, is
// decoded by the run as if nothing had been done for it. Only plain deflated entries of one
// archive (not a set), with 1 KiB of data or more, are decoded ahead; one too large to keep
// whole in memory is streamed to the run piece by piece.
#pragma once
#include <cstdint>

// At the start of a single archive's extraction or test. The threads start when the run first
// takes an entry they could have decoded; none where the machine has one processor or the
// test hooks of files or decoder memory are armed.
void StartDecodingAhead();

// At the end of the run: the threads stop (an entry being decoded is abandoned) and every
// decoded entry is dropped.
void StopDecodingAhead();

// True when the index-th entry of the directory is being or was decoded ahead from the data
// at dataOffset with the same method and sizes: it is then the run's, its pieces come from
// NextDecodedPiece until LeaveDecodedEntry. Waits while an entry that is kept whole is being
// decoded. Each entry is handed out once (a retry decodes it again); entries before it are
// dropped.
bool TakeDecodedEntry(int64_t index, int64_t dataOffset, uint16_t method, int64_t compressedSize,
                      int64_t uncompressedSize);

// The piece of the entry taken that begins at offset, in the decoder's pieces (FlushPiece
// bytes, the last one shorter), once the bytes before it are written: waits for it, and gives
// its bytes and count, or count 0 and a pointer that is not null after the last piece; null
// when the decode failed there, as it would have for the run.
const uint8_t* NextDecodedPiece(int64_t offset, int32_t* count);

// The run is done with the entry taken (written, failed or cancelled): a thread still
// decoding it stops.
void LeaveDecodedEntry();

// The source and the sink of a thread decoding ahead. ReadAheadChunk: up to count bytes of
// the entry's data into buffer, the count read, or -1 when the read failed or the entry was
// given up. KeepDecodedBytes: count bytes at offset; the count, or 0 past the entry's size or
// when the entry was given up.
int32_t ReadAheadChunk(uint8_t* buffer, int32_t count);
int32_t KeepDecodedBytes(const uint8_t* buffer, int64_t offset, int32_t count);

// Test hooks. DecodeAheadForTests: threads of them whatever the machine has (-1: as the
// machine allows), and with wait the run waits for them to look at each entry before it
// decodes one itself, so that every entry they can take is taken. EntriesTakenAhead: the
// entries handed out so far.
void DecodeAheadForTests(int threads, bool wait);
long EntriesTakenAhead();
