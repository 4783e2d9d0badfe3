#include "archive/trailer.h"

#include <cstring>
#include <string>

#include "archive/directory.h"
#include "archive/state.h"
#include "archive/zip_records.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/dos.h"

namespace {

// The magic is put together at run time from two halves of each byte read through volatile
// tables, so the compiler cannot fold it into a constant: the stub's image must not hold the
// eight bytes in a row, or the search would stop inside the stub.
void AssembleMagic(uint8_t magic[TrailerMagicSize]) {
    static const volatile uint8_t high[TrailerMagicSize] = {0x9, 0x1, 0xB, 0x7, 0xE, 0xF, 0xD, 0x4};
    static const volatile uint8_t low[TrailerMagicSize] = {0x9, 0xA, 0x2, 0xC, 0xE, 0x6, 0x9, 0x2};
    for (int i = 0; i < TrailerMagicSize; i++)
        magic[i] = static_cast<uint8_t>((high[i] << 4) | low[i]);
}

// Reads up to `size` bytes at `position`: the count read, or -1 when the seek or read fails.
int16_t ReadAt(int16_t file, int64_t position, uint8_t* bytes, int16_t size) {
    if (dos_seek(file, position, 0) != position) return -1;
    return dos_read(file, bytes, size);
}

enum class Field { Path437, Path1252, Text1252 };

// Takes the next string of the bytes read: up to a NUL or the end of the bytes, converted
// from the trailer's code page into dest, whose capacity is three times the field's in the
// trailer (a character takes up to three bytes in UTF-8), so every string the field holds
// fits once converted. A text longer than its field is cut there; a path is refused (left
// empty), as a path cut short would lead elsewhere.
int TakeString(const uint8_t* bytes, int count, int* at, char* dest, int capacity, Field field) {
    int start = *at < count ? *at : count;
    int end = start;
    while (end < count && bytes[end] != 0) end++;
    int length = end - start;
    *at = end + 1;  // skips the NUL
    dest[0] = 0;
    const int limit = capacity / 3 - 1;  // the field's bytes, less its NUL
    if (field != Field::Text1252 && length > limit) return length;
    const char* raw = reinterpret_cast<const char*>(bytes + start);
    std::string text;
    if (field == Field::Path437)
        AppendCp437AsUtf8(text, raw, length);
    else
        AppendCp1252AsUtf8(text, raw, length < limit ? length : limit);
    memcpy(dest, text.c_str(), text.size() + 1);
    return length;
}

}  // namespace

int64_t FindTrailer(int16_t file) {
    uint8_t magic[TrailerMagicSize];
    AssembleMagic(magic);
    // The file is read on from one seek; each window begins with the last bytes of the one
    // before, so a magic across two reads is found whole.
    uint8_t window[TrailerSearchWindow];
    if (dos_seek(file, 0, 0) != 0) return 0;
    int64_t position = 0;  // of window[0]
    int kept = 0;
    for (;;) {
        int16_t n =
            dos_read(file, window + kept, static_cast<uint16_t>(TrailerSearchWindow - kept));
        if (n < 0) return 0;
        const int have = kept + n;
        const void* found = memmem(window, static_cast<size_t>(have), magic, TrailerMagicSize);
        if (found) return position + (static_cast<const uint8_t*>(found) - window);
        if (n == 0) return 0;
        kept = have < TrailerMagicSize - 1 ? have : TrailerMagicSize - 1;
        memmove(window, window + have - kept, static_cast<size_t>(kept));
        position += have - kept;
    }
}

TrailerResult ReadTrailer() {
    sfx.defaultDest[0] = sfx.openAfter[0] = sfx.welcomeTitle[0] = sfx.welcomeText[0] = 0;
    sfx.entryCount = 0;
    sfx.totalSize = 0;
    sfx.directoryDamaged = 0;
    sfx.archiveFile = dos_open(sfx.exePath);
    if (sfx.archiveFile < 0) return TrailerResult::NotOpened;

    int64_t magicAt = FindTrailer(sfx.archiveFile);
    // Without a trailer the bytes behind offset 8 are the stub's own, not options: nothing
    // is taken from them and the archive counts as empty.
    if (magicAt == 0) return TrailerResult::Missing;
    sfx.archivePos = magicAt + TrailerMagicSize;

    // A seek or read of the trailer that fails, or a file that ends inside the option bytes,
    // leaves nothing to go on: the options and strings read so far are not taken.
    uint8_t fields[VolumeFieldsSize] = {}, options[3], strings[TrailerStringsWindow];
    int16_t n = -1;
    if (ReadAt(sfx.archiveFile, VolumeNumberOffset, fields, VolumeFieldsSize) < 0 ||
        ReadAt(sfx.archiveFile, sfx.archivePos, options, 3) != 3 ||
        (n = dos_read(sfx.archiveFile, strings, TrailerStringsWindow)) < 0)
        return TrailerResult::Unreadable;
    // A later volume's magic is followed by its continuation size, not by options.
    if ((fields[0] | fields[1] << 8) >= 2) return TrailerResult::LaterPart;
    sfx.moreVolumes = fields[2];
    sfx.setIdentified = fields[SetTagOffset - VolumeNumberOffset] == SetTag;
    sfx.setId = Get32(fields + (SetIdOffset - VolumeNumberOffset));
    sfx.confirmOverwrite = options[0];
    sfx.quietMode = options[1];
    sfx.multiVolume = options[2];
    sfx.archivePos += 3;

    int at = 0;
    sfx.archivePos +=
        TakeString(strings, n, &at, sfx.defaultDest, sizeof sfx.defaultDest, Field::Path437) + 1;
    sfx.archivePos +=
        TakeString(strings, n, &at, sfx.openAfter, sizeof sfx.openAfter, Field::Path1252) + 1;
    sfx.archivePos +=
        TakeString(strings, n, &at, sfx.welcomeTitle, sizeof sfx.welcomeTitle, Field::Text1252) + 1;
    sfx.archivePos +=
        TakeString(strings, n, &at, sfx.welcomeText, sizeof sfx.welcomeText, Field::Text1252) + 1;

    if (sfx.multiVolume == 0) {
        if (!ReadZipDirectory()) {
            sfx.directoryDamaged = 1;
            return TrailerResult::Damaged;
        }
    } else {
        sfx.archiveSize = dos_seek(sfx.archiveFile, 0, 2);
    }
    return TrailerResult::Read;
}
