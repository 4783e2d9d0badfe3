/*
 * Builds Deflate streams bit by bit and runs the inflater on them through real files. The writers
 * stack up: bits make codes, and codes make literals and matches, with either the fixed codes or
 * code lengths chosen by the test. Canonical codes are worked out from the lengths, so a dynamic
 * header and the symbols after it must agree on them. A separate expander turns a list of literals
 * and matches into the plain text they stand for.
 */
#include "support/inflate_run.h"

#include "archive/state.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

InflateRun RunInflate(const std::string& stream, long limit, bool deflate64) {
    TempDir dir;
    std::string in = dir.Write("stream.bin", stream);
    InflateRun run;
    ResetState();
    sfx.archiveFile = dos_open(HostAsDos(in).c_str());
    sfx.outFile = _lcreat(HostAsDos(dir.path() + "/out.bin").c_str(), 0);
    if (sfx.archiveFile < 0 || sfx.outFile < 0) return run;
    // A negative limit allows the whole stream; another value is passed on even if it differs from
    // the stream's size.
    sfx.inLimit = limit < 0 ? static_cast<LONG>(stream.size()) : static_cast<LONG>(limit);
    run.result = InflateEntry(deflate64);
    _lclose(sfx.outFile);
    dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    run.output = ReadHostFile(dir.path() + "/out.bin");
    return run;
}

void BitWriter::Bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) {
        // The first bit takes the lowest free place of the byte: after Bits(1, 1), Bits(2, 2) adds
        // 0 then 1, leaving binary 101.
        buffer_ |= ((value >> i) & 1) << count_;
        if (++count_ == 8) {
            bytes_ += static_cast<char>(buffer_);
            buffer_ = 0;
            count_ = 0;
        }
    }
}

void BitWriter::Code(uint32_t code, int length) {
    // Deflate sends Huffman codes highest bit first, unlike its other fields, so the bits go one
    // by one.
    for (int i = length - 1; i >= 0; i--) Bits((code >> i) & 1, 1);
}

void BitWriter::AlignToByte() {
    if (count_ > 0) Bits(0, 8 - count_);
}

std::string BitWriter::Finish() {
    AlignToByte();
    return bytes_;
}

void FixedLiteral(BitWriter& w, int symbol) {
    if (symbol < 144)
        w.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.Code(symbol - 256, 7);
    else
        w.Code(0xC0 + symbol - 280, 8);
}

void FixedDistance(BitWriter& w, int symbol) { w.Code(symbol, 5); }

namespace {

const int LengthBases[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LengthExtras[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The length symbol's index (0 for 257) for a length of 3..258.
int LengthIndex(int length) {
    // Searching from the top gives 258 its own symbol 285 rather than 284 with extra bits. The
    // length must be at least 3, or the search runs past the table's front.
    int ls = 28;
    while (LengthBases[ls] > length) ls--;
    return ls;
}

// The distance symbol for 1..32768, with its base and extra bits: symbol d covers 2^extra
// values from its base, extra = max(0, d / 2 - 1).
int DistanceSymbol(int distance, int* base, int* extra) {
    // For distance 10, symbols 0 to 5 cover 1 to 8, so symbol 6 is returned with base 9 and 2
    // extra bits.
    int ds = 0;
    *base = 1;
    while (true) {
        *extra = ds < 2 ? 0 : ds / 2 - 1;
        if (distance < *base + (1 << *extra)) return ds;
        *base += 1 << *extra;
        ds++;
    }
}

}  // namespace

void FixedMatch(BitWriter& w, int length, int distance) {
    int ls = LengthIndex(length);
    FixedLiteral(w, 257 + ls);
    w.Bits(length - LengthBases[ls], LengthExtras[ls]);
    int base, extra;
    FixedDistance(w, DistanceSymbol(distance, &base, &extra));
    w.Bits(distance - base, extra);
}

std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
    int count[16] = {};
    for (uint8_t l : lengths) count[l]++;
    // Unused symbols must not shift the codes. Lengths 2, 1, 3, 3 give the codes 10, 0, 110 and
    // 111. No length may exceed 15, the last index of the arrays.
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int len = 1; len < 16; len++) {
        code = (code + count[len - 1]) << 1;
        next[len] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t i = 0; i < lengths.size(); i++)
        if (lengths[i]) codes[i] = next[lengths[i]]++;
    return codes;
}

std::vector<CodeLengthItem> PlainLengths(const std::vector<uint8_t>& lengths) {
    std::vector<CodeLengthItem> items;
    for (uint8_t l : lengths) items.push_back({l, 0});
    return items;
}

void DynamicHeader(BitWriter& w, bool last, int lengthCount, int distanceCount,
                   const std::vector<CodeLengthItem>& items,
                   const std::vector<uint8_t>* clLengths) {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<uint8_t> cl(19);
    // Thirteen codes of 4 bits and six of 5 fill the code space exactly: 13/16 + 6/32 = 1.
    for (int i = 0; i < 19; i++) cl[i] = i < 13 ? 4 : 5;
    if (clLengths) cl = *clLengths;
    w.Bits(last ? 1 : 0, 1);
    w.Bits(2, 2);
    w.Bits(lengthCount - 257, 5);
    w.Bits(distanceCount - 1, 5);
    // Zero lengths at the end of the sending order are dropped, down to four, as the field holds
    // the count less 4.
    int listed = 19;
    while (listed > 4 && cl[order[listed - 1]] == 0) listed--;
    w.Bits(listed - 4, 4);
    for (int i = 0; i < listed; i++) w.Bits(cl[order[i]], 3);
    std::vector<uint32_t> codes = CanonicalCodes(cl);
    for (const CodeLengthItem& item : items) {
        w.Code(codes[item.symbol], cl[item.symbol]);
        // The extra value is the repeat count less its base, 3 for symbols 16 and 17 and 11 for
        // 18, so 18 with extra 7 means 18 zeros.
        if (item.symbol == 16) w.Bits(item.extra, 2);
        if (item.symbol == 17) w.Bits(item.extra, 3);
        if (item.symbol == 18) w.Bits(item.extra, 7);
    }
}

void SendSymbol(BitWriter& w, const std::vector<uint8_t>& lengths, int symbol) {
    // A symbol of length 0 writes no bits at all, so the lengths must cover the symbol sent.
    w.Code(CanonicalCodes(lengths)[symbol], lengths[symbol]);
}

void SendMatch(BitWriter& w, const std::vector<uint8_t>& lengthCode,
               const std::vector<uint8_t>& distanceCode, int length, int distance) {
    int ls = LengthIndex(length);
    SendSymbol(w, lengthCode, 257 + ls);
    w.Bits(length - LengthBases[ls], LengthExtras[ls]);
    int base, extra;
    SendSymbol(w, distanceCode, DistanceSymbol(distance, &base, &extra));
    w.Bits(distance - base, extra);
}

std::string Expand(const std::string& prefix, const std::vector<uint32_t>& items) {
    std::string out = prefix;
    for (uint32_t item : items) {
        if (!(item & 0x80000000u)) {
            out += static_cast<char>(item);
            continue;
        }
        int length = (item >> 16) & 0x7FFF, distance = item & 0xFFFF;
        // Copying byte by byte lets a match overlap its own output: after "a", item 0x80030001
        // (length 3, distance 1) gives "aaaa". The distance must be at least 1 and within the text
        // so far.
        for (int i = 0; i < length; i++) out += out[out.size() - distance];
    }
    return out;
}
