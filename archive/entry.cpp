// Writing one entry: the output file, then the stored copy or the inflate decoder.
#include "archive/entry.h"

#include <cstring>

#include "archive/ahead.h"
#include "archive/paths.h"
#include "archive/sink.h"
#include "archive/state.h"
#include "codecs/codecs.h"
#include "inflate/inflate.h"
#include "inflate/input_source.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "volumes/cipher.h"
#include "volumes/volume.h"

namespace {

uint8_t copyBlock[StoredCopyBlock];  // in static storage: a block is too big for the stack

// Copies a stored entry of inLimit bytes (inTotal counts them) from the archive's current
// position. A multi-volume archive is read on into the next volume, which gives the entry's
// real size when it was not known; such an entry, and an enciphered one, go through inBuffer
// a chunk at a time. 1 when every byte of the entry was written.
int16_t CopyStoredEntry(int16_t archive) {
    bool large = !sfx.multiVolume && !sfx.encrypted;
    uint8_t* buffer = large ? copyBlock : sfx.inBuffer;
    LONG size = large ? StoredCopyBlock : InputBufferSize;
    while (sfx.inTotal < sfx.inLimit) {
        int64_t left = sfx.inLimit - sfx.inTotal;
        LONG want = left < size ? static_cast<LONG>(left) : size;
        int64_t n = large             ? _hread(archive, buffer, want)
                    : sfx.multiVolume ? ReadWithVolumeSwitch(buffer, static_cast<uint16_t>(want))
                                      : dos_read(archive, buffer, static_cast<uint16_t>(want));
        // The archive ended (or could not be read) inside the entry: the file is incomplete.
        if (n <= 0) return 0;
        if (sfx.continuationSize != 0) {
            sfx.inLimit = sfx.continuationSize;
            sfx.tailSize = sfx.continuationSize - sfx.inTotal;
            sfx.continuationSize = 0;
        }
        // Nothing beyond the entry's end, wherever the read came from. A chunk read before the
        // size was known may run on past it: the chunk is kept as the input source keeps its
        // own, so that ReadEntryTail finds the authentication code there.
        left = sfx.inLimit - sfx.inTotal;
        if (!large) {
            sfx.inFill = static_cast<int16_t>(n);
            sfx.inIndex = static_cast<int16_t>(left <= 0 ? 0 : left < n ? left : n);
        }
        if (left <= 0) break;
        if (n > left) n = left;
        if (sfx.encrypted) DecipherInput(buffer, n);
        if (WriteOutput(buffer, sfx.inTotal, static_cast<LONG>(n)) != n) return 0;  // a full disk
        sfx.inTotal += n;
        // The sink pumps messages, so the user may have cancelled meanwhile.
        if (sfx.cancelRequested) return 0;
    }
    return 1;
}

// The decoder of the method; any method without one of its own is taken for deflate.
int16_t DecodeEntry(uint16_t method) {
    switch (method) {
    case 9: return InflateEntry(true);
    case MethodBzip2: return DecodeBzip2Entry();
    case MethodLzma: return DecodeLzmaEntry();
    case MethodZstd: return DecodeZstdEntry();
    case MethodXz: return DecodeXzEntry();
    default: return InflateEntry(false);
    }
}

// An entry decoded ahead, through the sink in the decoder's pieces, each as it comes; a
// cancel stops before the next. 1 when all of it was written, -1 when the decode failed
// before its first piece (then the entry is decoded here).
int16_t WriteDecodedEntry() {
    for (int64_t at = 0;;) {
        int32_t count = 0;
        const uint8_t* piece = NextDecodedPiece(at, &count);
        if (!piece) return at == 0 ? -1 : 0;
        if (count == 0) return 1;
        if (WriteOutput(piece, at, count) != count || sfx.cancelRequested) return 0;
        at += count;
    }
}

}  // namespace

int16_t ExtractEntry(const char* path, int16_t archive, int64_t dataOffset, uint16_t method,
                     int64_t compressedSize, int64_t uncompressedSize, int16_t encrypted) {
    const bool decodedAhead = sfx.decodedAhead;
    sfx.decodedAhead = 0;
    sfx.outputError = 0;
    sfx.encrypted = encrypted;
    // A test decodes the entry and checks it, writing nothing: there is no output file.
    sfx.outFile = -1;
    if (sfx.runMode == RunExtract) {
        // Files mostly go into a folder that exists by now: its folders are made only when
        // the file cannot be made for want of them.
        int16_t file = -1;
        uint16_t error = dos_createunnamed(path, &file);
        if (error == DosErrPathNotFound) {
            char folders[PathSize];
            CopyString(folders, path, PathSize);
            uint16_t folderError = CreateParentFolders(folders);
            error = dos_createunnamed(path, &file);
            if (error == DosErrPathNotFound && folderError) error = folderError;
        }
        if (error) {
            sfx.outputError = error;
            return 0;
        }
        sfx.outFile = file;
    }

    sfx.outputCrc = 0;
    sfx.outputEnd = 0;
    sfx.outputSize = static_cast<uint64_t>(uncompressedSize);
    // A set's local header may give the uncompressed size alone (a compressed size of 0 in an
    // entry cut by a volume's end, the next volume giving it): the output's size is known.
    sfx.outputSizeKnown = sfx.sizesKnown || uncompressedSize > 0;
    sfx.inTotal = 0;
    sfx.inLimit = sfx.sizesKnown ? compressedSize : SizeUnknown;
    sfx.inFill = 0;
    sfx.inIndex = 0;
    // Taken from the threads, unless their decode failed before its first piece.
    int16_t result = -1;
    if (decodedAhead) {
        result = sfx.cancelRequested ? 0 : WriteDecodedEntry();
        LeaveDecodedEntry();
    }
    if (result < 0) {
        result = 0;
        // A seek that does not land would copy or decode the wrong bytes.
        if (dos_seek(archive, dataOffset, 0) == dataOffset) {
            if (method == 0)
                result = CopyStoredEntry(archive);
            else if (!sfx.cancelRequested)
                result = DecodeEntry(method);
        }
    }
    // Data that ends before the size the headers give is damaged too, though what came may
    // match the CRC-32: the file would be kept cut short.
    if (result == 1 && sfx.outputSizeKnown && sfx.outputEnd != sfx.outputSize) result = 0;
    if (encrypted == CipherAes) {
        // The authentication code behind the data decides: a mismatch is damaged data (or a
        // wrong password that passed the verifier), and the file is not kept.
        uint8_t code[AesCodeSize];
        if (result == 1 && !sfx.cancelRequested &&
            !(ReadEntryTail(code, AesCodeSize) && AesCodeMatches(code)))
            result = 0;
        ForgetAesKeys();
    }
    sfx.outputSizeKnown = 0;
    return sfx.cancelRequested ? 0 : result;
}
