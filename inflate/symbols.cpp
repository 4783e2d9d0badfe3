// Decoding the literal/length and distance symbols of one block into the output buffer.
//
// Two paths share the work. The fast path runs while the input chunk holds at least 8 more
// bytes of the entry and the buffer has room for a whole match (inflate/decoder_state.h): it
// looks codes up in the block's packed tables (inflate/fast_tables.h), keeps the bit buffer in a
// 64-bit register, refills it with one unaligned word (bits above the count are then the
// stream's own next bits, so refilling them again is harmless), and copies matches in words that
// may run past the match's end. At its end it hands the whole bytes it did not use back to the
// input chunk, so the state's 32-bit buffer holds what it would have held. The careful path
// decodes one symbol at a time through NeedBits and the same tables, splitting copies where a
// piece is complete; it serves the last bytes of each chunk and of the entry.
//
// The fast path is built for deflate and for Deflate64 apart, so that deflate's keeps its one
// refill a round. Deflate64's match may take 60 bits (15 + 16 for the length, 15 + 14 for the
// distance), more than one refill holds, so it refills again before the distance; and its
// matches past 258 bytes, more than the room kept for a round, go through the run copy.
#include <atomic>
#include <cstddef>
#include <cstring>

#include "inflate/bit_buffer.h"
#include "inflate/blocks.h"
#include "inflate/fast_tables.h"
#include "inflate/inflate.h"

namespace {

constexpr int Continue = -1;  // a path stopped without a result: the other one goes on

// MaskBits[n] computed, which a processor with BMI2 does in one step without a table read.
inline uint64_t LowMask(uint32_t n) { return (uint64_t{1} << n) - 1; }

// The low bits of bits below the count in the entry's low byte. With BMI2 one BZHI, which
// takes its count from that byte; the compiler builds the mask in three steps instead.
template <bool Bmi2> inline uint64_t BitsBelow(uint64_t bits, uint32_t entry) {
#if defined(__x86_64__)
    if constexpr (Bmi2) {
        uint64_t low;
        asm("bzhi %q2, %1, %0" : "=r"(low) : "r"(bits), "r"(entry));
        return low;
    }
#endif
    return bits & LowMask(entry & 0xFF);
}

// v shifted left by the count's low 6 bits, the rest of the count being the entries'
// leftovers (see the refill). SHLX ignores them itself; the compiler would mask them first.
template <bool Bmi2> inline uint64_t ShiftLeft(uint64_t v, uint32_t count) {
#if defined(__x86_64__)
    if constexpr (Bmi2) {
        uint64_t shifted;
        asm("shlx %q2, %1, %0" : "=r"(shifted) : "rm"(v), "r"(count));
        return shifted;
    }
#endif
    return v << (count & 63);
}

// The value of a length or distance entry: its base plus the extra bits behind its code. The
// code's bits are bits 8-11; bits 12 and 13 are clear in such an entry (13 marks the end of
// block), so a shift by bits 8-13, which the processor takes as it is, shifts by them.
template <bool Bmi2> inline uint32_t EntryValue(uint32_t entry, uint64_t bits) {
    return (entry >> 16) +
           static_cast<uint32_t>(BitsBelow<Bmi2>(bits, entry) >> ((entry >> 8) & 63));
}

// The first-level index of the code behind a literal: the bits above the literal's own, as
// many as its entry's second byte says (FastLengthBits). With BMI1 one BEXTR, which takes the
// start and the width from the entry's two low bytes: on AMD's processors a single cycle
// between one literal's entry and the next one's load, where the shift and the mask take two.
// The shift of the bit buffer itself goes on beside it.
template <bool Bmi2> inline uint64_t IndexBehind(uint64_t bits, uint32_t literal) {
#if defined(__x86_64__)
    if constexpr (Bmi2) {
        uint64_t index;
        asm("bextr %q2, %1, %0" : "=r"(index) : "r"(bits), "r"(literal));
        return index;
    }
#endif
    return (bits >> (literal & 63)) & ((1u << FastLengthBits) - 1);
}

inline void Copy8(uint8_t* dst, const uint8_t* src) {
    uint64_t v;
    memcpy(&v, src, 8);
    memcpy(dst, &v, 8);
}

inline void Copy16(uint8_t* dst, const uint8_t* src) {
    uint8_t v[16];
    memcpy(v, src, 16);
    memcpy(dst, v, 16);
}

// Copies a match whose source starts distance bytes before dst, in words, for a destination
// with FastRoom bytes of room behind it. The copy may run up to 29 bytes past the match's end,
// over bytes not yet written: the first 32 bytes are moved whatever the length, so that most
// matches take no loop branch.
inline void CopyMatch(uint8_t* dst, uint32_t distance, uint32_t length) {
    uint8_t* const end = dst + length;
    if (distance < 8) {
        if (distance == 1) {
            // A run of one byte: words of it.
            uint64_t v = dst[-1] * uint64_t{0x0101010101010101};
            do {
                memcpy(dst, &v, 8);
                dst += 8;
            } while (dst < end);
            return;
        }
        // A pattern of period p repeats at every multiple of p: write bytes until a multiple
        // of at least 8 lies behind, then go on in words from that farther distance.
        // The least multiple of each distance 2..7 that is 8 or more.
        static constexpr uint8_t Wider[8] = {0, 0, 8, 9, 8, 10, 12, 14};
        uint32_t wider = Wider[distance];
        uint8_t* const bytesEnd = length < wider - distance ? end : dst + (wider - distance);
        while (dst < bytesEnd) {
            *dst = dst[-static_cast<ptrdiff_t>(distance)];
            dst++;
        }
        if (dst == end) return;
        distance = wider;
    }
    // Every word read lies at least its own width behind the word written, so it is final.
    const uint8_t* src = dst - distance;
    if (distance >= 16) {
        Copy16(dst, src);
        Copy16(dst + 16, src + 16);
        for (dst += 32, src += 32; dst < end; dst += 16, src += 16) Copy16(dst, src);
    } else {
        Copy8(dst, src);
        Copy8(dst + 8, src + 8);
        Copy8(dst + 16, src + 16);
        Copy8(dst + 24, src + 24);
        for (dst += 32, src += 32; dst < end; dst += 8, src += 8) Copy8(dst, src);
    }
}

// Copies a match of a source distance bytes back (at most windowPos) in runs that end at each
// piece, making room there. 0, or 3 after a failed flush or a cancel.
int CopyRuns(InflateState* s, uint32_t distance, uint32_t length) {
    while (length > 0) {
        if (NeedsRoom(s) && MakeRoom(s) != BlockOk) return BlockStopped;
        uint32_t run = RoomInPiece(s);
        if (run > length) run = length;
        length -= run;
        uint8_t* dst = s->window + s->windowPos;
        const uint8_t* src = dst - distance;
        if (distance >= run) {
            memcpy(dst, src, run);
        } else {
            for (uint32_t i = 0; i < run; i++) dst[i] = src[i];
        }
        s->windowPos += run;
    }
    return BlockOk;
}

// Decodes symbols through the packed tables while the chunk and the window leave room;
// Continue when it stopped for lack of room (or after a Deflate64 match that flushed), else
// the block's result. Built for each format and processor, see FastSymbols.
template <bool Deflate64, bool Bmi2>
__attribute__((always_inline)) inline int FastSymbolsBody(InflateState* s) {
    // Bytes a round may read: a refill reads 8 and moves on at most 7, and Deflate64 refills
    // once more.
    constexpr LONG RoundBytes = Deflate64 ? 15 : 8;
    constexpr uint64_t LengthMask = (1u << FastLengthBits) - 1;
    constexpr uint64_t DistanceMask = (1u << FastDistanceBits) - 1;
    // Nothing in this loop calls out, so the cancel flag cannot change while it runs.
    if (sfx.cancelRequested) return BlockStopped;
    const uint8_t* const start = sfx.inBuffer + sfx.inIndex;
    const uint8_t* in = start;
    // Each round takes at most RoundBytes bytes and writes at most one match of 258 bytes.
    const LONG buffered = BufferedInputBytes();
    const uint8_t* const inLast = buffered >= RoundBytes ? start + buffered - RoundBytes : start;
    uint8_t* const window = s->window;
    uint8_t* out = window + s->windowPos;
    // Each round leaves room for the next, and stops when a piece is complete.
    const uint32_t roomEnd = s->bufferSize - FastRoom < s->flushedPos + FlushPiece - 1
                                 ? s->bufferSize - FastRoom
                                 : s->flushedPos + FlushPiece - 1;
    uint8_t* const outLast = window + roomEnd;
    const uint32_t* const lengthTable = s->fastLength;
    const uint32_t* const distanceTable = s->fastDistance;
    uint64_t bits = s->bitBuffer;
    uint32_t count = s->bitCount;
    int result = Continue;
    if (buffered < RoundBytes || out > outLast) goto done;

    // After a refill all 64 bits are the stream's, `count` (56 or more) of them owned. A round
    // takes at most 48 (15 + 5 for a length, 15 + 13 for its distance; three literals take
    // 45), so the next code's entry is looked up before the next refill.
    bits |= ShiftLeft<Bmi2>(Load64(in), count);
    in += (~count & 56) >> 3;  // the whole bytes free above the count: (63 - count) / 8
    count |= 56;
    {
        uint32_t entry = lengthTable[bits & LengthMask];
        while (true) {
            if (static_cast<int32_t>(entry) < 0) {
                const uint32_t literal = entry;
                entry = lengthTable[IndexBehind<Bmi2>(bits, literal)];
                bits >>= literal & 63;
                count -= literal;
                *out++ = static_cast<uint8_t>(literal >> 16);
                if (static_cast<int32_t>(entry) < 0) {
                    const uint32_t literal = entry;
                    entry = lengthTable[IndexBehind<Bmi2>(bits, literal)];
                    bits >>= literal & 63;
                    count -= literal;
                    *out++ = static_cast<uint8_t>(literal >> 16);
                    if (static_cast<int32_t>(entry) < 0) {
                        const uint32_t literal = entry;
                        entry = lengthTable[IndexBehind<Bmi2>(bits, literal)];
                        bits >>= literal & 63;
                        count -= literal;
                        *out++ = static_cast<uint8_t>(literal >> 16);
                    }
                }
            } else {
                if (entry & FastSpecial) {
                    if (entry & FastLink) {
                        bits >>= entry & 63;
                        count -= entry;
                        entry = lengthTable[(entry >> 16) + (bits & LowMask((entry >> 8) & 0xF))];
                    }
                    if (static_cast<int32_t>(entry) < 0) {
                        const uint32_t literal = entry;
                        entry = lengthTable[IndexBehind<Bmi2>(bits, literal)];
                        bits >>= literal & 63;
                        count -= literal;
                        *out++ = static_cast<uint8_t>(literal >> 16);
                        goto next;
                    }
                    if (entry & FastEndOfBlock) {
                        bits >>= entry & 63;
                        count -= entry;
                        result = BlockOk;
                        goto done;
                    }
                    if (entry & FastInvalid) {
                        result = BlockDataError;
                        goto done;
                    }
                }
                // The code and its extra bits leave the buffer in one shift.
                uint32_t length = EntryValue<Bmi2>(entry, bits);
                bits >>= entry & 63;
                count -= entry;
                if constexpr (Deflate64) {
                    bits |= ShiftLeft<Bmi2>(Load64(in), count);
                    in += (~count & 56) >> 3;
                    count |= 56;
                }

                entry = distanceTable[bits & DistanceMask];
                if (entry & FastSpecial) {
                    if (entry & FastLink) {
                        bits >>= entry & 63;
                        count -= entry;
                        entry = distanceTable[(entry >> 16) + (bits & LowMask((entry >> 8) & 0xF))];
                    }
                    if (entry & FastInvalid) {
                        result = BlockDataError;
                        goto done;
                    }
                }
                uint32_t distance = EntryValue<Bmi2>(entry, bits);
                bits >>= entry & 63;
                count -= entry;
                entry = lengthTable[bits & LengthMask];

                if (distance > static_cast<uint32_t>(out - window)) {
                    // Before the entry's first byte: buffer bytes that were never written.
                    result = BlockDataError;
                    goto done;
                }
                if (Deflate64 && length > MaxMatchLength) {
                    // A flush pumps messages: the careful path looks at the cancel flag
                    // before this path runs again.
                    s->windowPos = static_cast<uint32_t>(out - window);
                    if (CopyRuns(s, distance, length)) result = BlockStopped;
                    out = window + s->windowPos;
                    break;
                }
                CopyMatch(out, distance, length);
                out += length;
            }
        next:
            if (in > inLast || out > outLast) break;
            bits |= ShiftLeft<Bmi2>(Load64(in), count);
            in += (~count & 56) >> 3;
            count |= 56;
        }
    }
done:
    // Entries are subtracted whole from the count: only its low byte (below 64) is the count.
    HandBackBits(s, start, in, bits, count);
    s->windowPos = static_cast<uint32_t>(out - window);
    return result;
}

template <bool Deflate64> int FastSymbolsPlain(InflateState* s) {
    return FastSymbolsBody<Deflate64, false>(s);
}

#if defined(__x86_64__) || defined(__i386__)
// With BMI2 the variable shifts and masks take one instruction each and no flags, and BMI1's
// BEXTR takes the index behind a literal in one.
template <bool Deflate64> __attribute__((target("bmi,bmi2"))) int FastSymbolsBmi2(InflateState* s) {
    return FastSymbolsBody<Deflate64, true>(s);
}
#endif

std::atomic<bool> withoutBmi2{false};  // InflateWithoutBmi2ForTests

template <bool Deflate64> int FastSymbols(InflateState* s) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    if (bmi2 && !withoutBmi2.load(std::memory_order_relaxed)) return FastSymbolsBmi2<Deflate64>(s);
#endif
    return FastSymbolsPlain<Deflate64>(s);
}

// Decodes the code at the low bits through a packed table of rootBits first-level bits and takes
// its extra bits: *entry gets the entry, *value its base plus the extra bits, or for a literal
// (literals: the table is the literal/length one, whose negative words are literals) its byte.
// 0, 1 for an invalid code, 3 for a cancel; a dry source is a data error. The first look takes
// rootBits though the code may be shorter: the zero bytes behind the entry are enough for it,
// and a stream that reaches this far into them is cut short anyway.
int CarefulDecode(InflateState* s, const uint32_t* table, uint32_t rootBits, bool literals,
                  uint32_t* entry, uint32_t* value) {
    if (!NeedBits(s, rootBits)) return BlockDataError;
    if (sfx.cancelRequested) return BlockStopped;
    uint32_t e = table[LowBits(s, rootBits)];
    if (e & FastLink) {
        DropBits(s, e & 0xFF);
        uint32_t more = (e >> 8) & 0xF;
        if (!NeedBits(s, more)) return BlockDataError;
        if (sfx.cancelRequested) return BlockStopped;
        e = table[(e >> 16) + LowBits(s, more)];
    }
    *entry = e;
    if (literals && e & FastLiteral) {
        DropBits(s, e & 0xFF);
        *value = (e >> 16) & 0xFF;
        return BlockOk;
    }
    if (e & FastInvalid) return BlockDataError;
    uint32_t codeBits = (e >> 8) & 0xF;
    DropBits(s, codeBits);
    uint32_t extra = (e & 0xFF) - codeBits;
    if (!NeedBits(s, extra)) return BlockDataError;
    if (sfx.cancelRequested) return BlockStopped;
    *value = (e >> 16) + LowBits(s, extra);
    DropBits(s, extra);
    return BlockOk;
}

int CarefulSymbol(InflateState* s) {
    uint32_t e, length;
    int r = CarefulDecode(s, s->fastLength, FastLengthBits, true, &e, &length);
    if (r != BlockOk) return r;
    if (e & FastLiteral) {
        // DecodeSymbols made room before this symbol.
        s->window[s->windowPos++] = static_cast<uint8_t>(length);
        return Continue;
    }
    if (e & FastEndOfBlock) return BlockOk;
    uint32_t distance;
    r = CarefulDecode(s, s->fastDistance, FastDistanceBits, false, &e, &distance);
    if (r != BlockOk) return r;
    if (distance > s->windowPos) return BlockDataError;
    r = CopyRuns(s, distance, length);
    return r != BlockOk ? r : Continue;
}

}  // namespace

void InflateWithoutBmi2ForTests(bool without) { withoutBmi2 = without; }

int DecodeSymbols(InflateState* s) {
    while (true) {
        if (NeedsRoom(s) && MakeRoom(s) != BlockOk) return BlockStopped;
        int r = s->deflate64 ? FastSymbols<true>(s) : FastSymbols<false>(s);
        if (r != Continue) return r;
        // A Deflate64 match copied in runs may have filled the buffer to its end.
        if (NeedsRoom(s) && MakeRoom(s) != BlockOk) return BlockStopped;
        r = CarefulSymbol(s);
        if (r != Continue) return r;
    }
}
