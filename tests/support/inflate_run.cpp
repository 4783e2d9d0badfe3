#include "support/inflate_run.h"

#include "archive/state.h"
#include "inflate/inflate.h"
#include "platform/dos.h"
#include "platform/kernel.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

InflateRun RunInflate(const std::string& stream, long limit) {
    TempDir dir;
    std::string in = dir.Write("stream.bin", stream);
    InflateRun run;
    ResetState();
    sfx.archiveFile = dos_open(HostAsDos(in).c_str());
    sfx.outFile = _lcreat(HostAsDos(dir.path() + "/out.bin").c_str(), 0);
    if (sfx.archiveFile < 0 || sfx.outFile < 0) return run;
    sfx.inLimit = limit < 0 ? static_cast<LONG>(stream.size()) : static_cast<LONG>(limit);
    run.result = InflateEntry();
    _lclose(sfx.outFile);
    dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    run.output = ReadHostFile(dir.path() + "/out.bin");
    return run;
}

void BitWriter::Bits(uint32_t value, int count) {
    for (int i = 0; i < count; i++) {
        buffer_ |= ((value >> i) & 1) << count_;
        if (++count_ == 8) {
            bytes_ += static_cast<char>(buffer_);
            buffer_ = 0;
            count_ = 0;
        }
    }
}

void BitWriter::Code(uint32_t code, int length) {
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

void FixedMatch(BitWriter& w, int length, int distance) {
    static const int lengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int ls = 28;
    while (lengthBase[ls] > length) ls--;
    FixedLiteral(w, 257 + ls);
    w.Bits(length - lengthBase[ls], lengthExtra[ls]);
    int ds = 0;
    int base = 1;
    // Distance symbol d covers 2^extra values from its base, extra = max(0, d / 2 - 1).
    while (true) {
        int extra = ds < 2 ? 0 : ds / 2 - 1;
        if (distance < base + (1 << extra)) {
            FixedDistance(w, ds);
            w.Bits(distance - base, extra);
            return;
        }
        base += 1 << extra;
        ds++;
    }
}
