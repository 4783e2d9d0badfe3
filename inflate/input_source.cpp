#include "inflate/input_source.h"

#include "volumes/cipher.h"
#include "volumes/volume.h"

int16_t RefillInputByte(uint16_t* byteCell) {
    if (sfx.inTotal >= sfx.inLimit + InputPadBytes) return 0;
    if (sfx.inTotal >= sfx.inLimit) {
        sfx.inTotal++;
        *byteCell = 0;
        return 8;
    }
    if (sfx.inIndex >= sfx.inFill) {
        sfx.inFill = ReadWithVolumeSwitch(sfx.inBuffer, InputBufferSize);
        // The next request tries again; inIndex stays as it was.
        if (sfx.inFill <= 0) return 0;
        sfx.inIndex = 0;
        if (sfx.continuationSize != 0) {
            // The read moved into the next volume, which names the entry's real size.
            sfx.inLimit = sfx.continuationSize;
            sfx.tailSize = sfx.continuationSize - sfx.inTotal;
            sfx.continuationSize = 0;
        }
        if (sfx.encrypted) {
            // Only the entry's own bytes; the first one always, since this request delivers
            // it even when the new limit is already reached.
            int64_t left = sfx.inLimit - sfx.inTotal;
            int count = left < 1 ? 1 : left < sfx.inFill ? static_cast<int>(left) : sfx.inFill;
            DecipherBytes(sfx.inBuffer, count);
        }
    }
    *byteCell = sfx.inBuffer[sfx.inIndex++];
    sfx.inTotal++;
    return 8;
}
