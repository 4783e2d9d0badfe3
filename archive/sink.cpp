// The output sink: every decoded piece is counted, reported, checksummed and written.
#include "archive/sink.h"

#include <cstdint>

#include "archive/ahead.h"
#include "archive/crc32.h"
#include "archive/questions.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/windows.h"

namespace {
constexpr LONG PumpInterval = 10000;  // bytes between two message pumps
}

LONG PerMille(int64_t done, int64_t whole) {
    // Sizes that lie (done beyond whole) give more than 1000; kept to 0..1000.
    int64_t value = whole > 1000000 ? done / (whole / 1000) : done * 1000 / whole;
    if (value < 0) return 0;
    return value > 1000 ? 1000 : static_cast<LONG>(value);
}

void AddProgress(LONG count) {
    if (count == 0) return;
    sfx.bytesDone += count;
    if (sfx.totalSize != 0)
        SendMessage(sfx.mainWindow, WM_EXTRACT_STATUS,
                    static_cast<WPARAM>(PerMille(sfx.bytesDone, sfx.totalSize)), 0);
    sfx.bytesSincePump += count;
    if (sfx.bytesSincePump > PumpInterval) {
        PumpMessages();
        sfx.bytesSincePump = 0;
    }
}

LONG WriteOutput(const uint8_t* buffer, int64_t offset, LONG count) {
    if (sfx.decodingAhead) return KeepDecodedBytes(buffer, offset, count);
    // Data beyond the size the headers give is damage, or a bomb that would fill the disk.
    if (sfx.outputSizeKnown && static_cast<uint64_t>(offset + count) > sfx.outputSize) return 0;
    AddProgress(count);
    if (static_cast<uint64_t>(offset + count) > sfx.outputEnd)
        sfx.outputEnd = static_cast<uint64_t>(offset + count);
    sfx.outputCrc = Crc32Update(sfx.outputCrc, buffer, static_cast<size_t>(count));
    if (sfx.runMode == RunTest) return count;  // checked, not written
    // A failed seek would put the bytes in the wrong place: report nothing written.
    const bool placed = _llseek(sfx.outFile, offset, 0) == offset;
    LONG written = placed ? _hwrite(sfx.outFile, buffer, count) : HFILE_ERROR;
    // Why it fell short, as the host said it: a short count is a full disk, as on DOS.
    if (written != count) {
        const uint16_t cause = placed ? dos_extendederror() : 0;
        sfx.outputError = cause ? cause : uint16_t{DosErrGeneralFailure};
    }
    return written < 0 ? 0 : written;
}
