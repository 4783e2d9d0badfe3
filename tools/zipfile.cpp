/*
 * Reads an existing zip through pread and prepares its headers to be written again at other
 * offsets. Opening finds the end record, follows the Zip64 locator if there is one, and leaves in
 * ZipFile where the central directory lies and how far the stored offsets are shifted (prefix).
 * NextEntry then hands out one entry per call with its central and local headers whole; the
 * position, the count and a read window live in ZipFile, so a walk goes forward only.
 * SetLocalOffset changes an entry's central header, and EndRecords builds what follows the
 * directory. EndRecords belongs after a finished walk, since the last NextEntry call may correct
 * the entry count it writes.
 */
#include "tools/zipfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/input_file.h"

namespace {

constexpr uint32_t EndSignature = 0x06054B50;
constexpr uint32_t Zip64EndSignature = 0x06064B50;
constexpr uint32_t Zip64LocatorSignature = 0x07064B50;
constexpr uint32_t CentralSignature = 0x02014B50;
constexpr uint32_t LocalSignature = 0x04034B50;
// Sizes of the fixed parts only. Names, extra fields and comments follow them, with their lengths
// held inside the fixed part, so a reader takes the fixed part first and then the rest.
constexpr uint64_t EndSize = 22, Zip64EndSize = 56, LocatorSize = 20;
constexpr uint64_t CentralSize = 46, LocalSize = 30;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint8_t Zip64Version = 45;  // version needed to read a Zip64 field
// All ones in a 32-bit or 16-bit field means that the value stands in a Zip64 record or field, so
// these two numbers can't be stored as plain values.
constexpr uint32_t Max32 = 0xFFFFFFFF;
constexpr uint16_t Max16 = 0xFFFF;
constexpr size_t WindowSize = 1 << 20;  // central directory bytes read at a time

bool Fail(std::string* error, const std::string& message) {
    *error = message;
    return false;
}

// The counterpart of Fail for NextEntry, whose int result tells an error (-1) from the end of the
// directory (0) and an entry (1).
int Broken(std::string* error, const std::string& message) {
    *error = message;
    return -1;
}

// The end record: the one nearest the end whose comment reaches exactly to the end of the
// file; else the last signature with a whole record behind it, when its comment ends inside
// the file and no other record's comment holds it. The zip then ends with that comment: the
// bytes after it (appended by a tool or a transfer) are no part of it.
bool FindEnd(ZipFile* zip, std::string* error) {
    // Returns false with the error untouched, as does the case of no signature at all; OpenZip
    // fills in its own message when the error is still empty.
    if (zip->size < EndSize) return false;
    // A comment is at most 65,535 bytes long, so the record starts in the last 65,557 bytes. In a
    // file of 100,000 bytes the search begins at 34,443.
    uint64_t from = zip->size > EndSize + 0xFFFF ? zip->size - EndSize - 0xFFFF : 0;
    std::vector<uint8_t> tail(zip->size - from);
    if (!ReadZipAt(*zip, from, tail.data(), tail.size(), error)) return false;
    // The tail's size stands for "none found": a real record starts at least 22 bytes before it.
    uint64_t last = tail.size();
    bool held = false;  // the last record lies in an earlier one's comment
    // Goes backwards from the last place where a whole record fits. The test comes before the
    // decrement, so position 0 is tried too and the unsigned counter ends the loop there.
    for (uint64_t at = tail.size() - EndSize + 1; at-- > 0;) {
        if (ZipGet32(tail, at) != EndSignature) continue;
        uint64_t end = at + EndSize + ZipGet16(tail, at + 20);
        if (end == tail.size()) {
            zip->endAt = from + at;
            return true;
        }
        // Going backwards, the first hit is the one nearest the end and stays the candidate. A
        // later hit lies in front of it; if its comment reaches past the candidate's start, the
        // candidate may be mere comment text. The loop still goes on, as a record that ends
        // exactly at the file's end wins over both.
        if (last == tail.size())
            last = at;
        else if (end > last && end < tail.size())
            held = true;
    }
    if (last == tail.size()) return false;
    uint64_t end = last + EndSize + ZipGet16(tail, last + 20);
    if (end > tail.size())
        return Fail(error, zip->path + " is damaged: the comment of its end-of-central-directory "
                                       "record runs past the end of the file");
    if (held)
        return Fail(error, zip->path + " has an end-of-central-directory record in the comment "
                                       "of another, and bytes after both; it is unclear which "
                                       "one ends the zip");
    zip->endAt = from + last;
    // Cuts the zip's size to the end of the comment, so OpenZip doesn't take the bytes behind it
    // as comment. A record at 1,000 with a comment of 10 bytes gives a size of 1,032, even in a
    // file of 1,040.
    zip->size = from + end;
    return true;
}

// The Zip64 end record named by the locator in front of the end record. Its stored offset
// counts from the zip's first record; bytes in front of the archive put it later, so the
// record is also looked for right in front of the locator.
bool ReadZip64End(ZipFile* zip, std::string* error) {
    // OpenZip has already checked that the locator fits in front of the end record and carries its
    // signature.
    std::vector<uint8_t> locator(LocatorSize);
    if (!ReadZipAt(*zip, zip->endAt - LocatorSize, locator.data(), LocatorSize, error))
        return false;
    if (ZipGet32(locator, 4) != 0 || ZipGet32(locator, 16) > 1)
        return Fail(error, zip->path + " is one part of a split zip; give the whole archive");
    uint64_t stored = ZipGet64(locator, 8);
    std::vector<uint8_t> record(Zip64EndSize);
    // The stored place is tried first. With 300 bytes in front of the archive, a record stored as
    // at 5,000 is really at 5,300; the second place finds it if it has the plain 56 bytes, and the
    // difference becomes the prefix.
    for (uint64_t at : {stored, zip->endAt - LocatorSize - Zip64EndSize}) {
        if (at + Zip64EndSize > zip->endAt - LocatorSize) continue;
        if (!ReadZipAt(*zip, at, record.data(), Zip64EndSize, error)) return false;
        // A record in front of its stored place would make the prefix negative, so it is passed
        // over.
        if (ZipGet32(record, 0) != Zip64EndSignature || at < stored) continue;
        // The record's length field leaves out the signature and itself, 4 + 8 bytes: a plain
        // record of 56 bytes stores 44.
        uint64_t length = 12 + ZipGet64(record, 4);
        if (length < Zip64EndSize || at + length > zip->endAt - LocatorSize) continue;
        record.resize(length);
        if (!ReadZipAt(*zip, at, record.data(), length, error)) return false;
        if (ZipGet32(record, 16) != 0 || ZipGet32(record, 20) != 0 ||
            ZipGet64(record, 24) != ZipGet64(record, 32))
            return Fail(error, zip->path + " is one part of a split zip; give the whole archive");
        zip->zip64 = true;
        // Kept whole, with whatever follows the fixed 56 bytes, because EndRecords writes it out
        // again with only the counts, size and offset changed.
        zip->zip64End = record;
        zip->entryCount = ZipGet64(record, 32);
        zip->directorySize = ZipGet64(record, 40);
        uint64_t directory = ZipGet64(record, 48);
        zip->prefix = at - stored;
        // The second test catches an offset and size whose 64-bit sum wraps round to a small
        // number: such a sum is less than the offset itself.
        if (directory + zip->prefix + zip->directorySize > at ||
            directory + zip->directorySize < directory)
            return Fail(error,
                        zip->path + " is damaged: its central directory lies outside the file");
        zip->directoryAt = directory + zip->prefix;
        return true;
    }
    return Fail(error, zip->path + " is damaged: its Zip64 end record is missing");
}

// The Zip64 extra field's values, in their fixed order, for the fields whose 32-bit (or, for
// the disk, 16-bit) value is all ones. Returns false when the extra field is too short.
struct Zip64Values {
    // The caller fills these with the header's 32-bit values; TakeZip64 replaces only the ones it
    // is asked for.
    uint64_t uncompressed, compressed, offset;
    size_t offsetAt;  // within the header; 0 where the header's own field holds the offset
};

// Walks the extra fields, each a 2-byte tag, a 2-byte length and its data, and lets the first
// Zip64 field decide. The field holds only the values that are wanted, so a value's place depends
// on those before it: with a 5-byte name, the Zip64 field first, and compressed size and offset
// wanted, these stand at 55 and 63 of the central header.
bool TakeZip64(const std::vector<uint8_t>& header, size_t extraAt, size_t extraLength,
               bool wantUncompressed, bool wantCompressed, bool wantOffset, Zip64Values* v) {
    for (size_t at = extraAt; at + 4 <= extraAt + extraLength;) {
        uint16_t id = ZipGet16(header, at), length = ZipGet16(header, at + 2);
        size_t field = at + 4, end = field + length;
        if (end > extraAt + extraLength) break;
        if (id == Zip64ExtraId) {
            // Each successful take moves on by 8 bytes, so the order of the three calls below must
            // stay as the format has it.
            auto take = [&](bool wanted, uint64_t* value, size_t* where) {
                if (!wanted) return true;
                if (field + 8 > end) return false;
                *value = ZipGet64(header, field);
                if (where) *where = field;
                field += 8;
                return true;
            };
            return take(wantUncompressed, &v->uncompressed, nullptr) &&
                   take(wantCompressed, &v->compressed, nullptr) &&
                   take(wantOffset, &v->offset, &v->offsetAt);
        }
        at = end;
    }
    // With no Zip64 field found, the header is sound only if none of its values pointed to one.
    return !wantUncompressed && !wantCompressed && !wantOffset;
}

// The next count bytes of the central directory, through the window.
bool ReadDirectory(ZipFile* zip, uint64_t at, size_t count, std::vector<uint8_t>* out,
                   std::string* error) {
    uint64_t end = zip->directoryAt + zip->directorySize;
    // The message is empty because NextEntry puts its own in place of it.
    if (at + count > end) return Fail(error, "");
    // A request not wholly inside the window loads a new one that starts at that request. Headers
    // are read in rising order, so many small ones share one read of the file.
    if (at < zip->windowAt || at + count > zip->windowAt + zip->window.size()) {
        size_t take = static_cast<size_t>(std::min<uint64_t>(end - at, WindowSize));
        if (take < count) take = count;
        zip->window.resize(take);
        zip->windowAt = at;
        if (!ReadZipAt(*zip, at, zip->window.data(), take, error)) return false;
    }
    size_t from = static_cast<size_t>(at - zip->windowAt);
    // Copies the bytes out, so an entry's header outlives the next refill of the window.
    out->assign(zip->window.begin() + from, zip->window.begin() + from + count);
    return true;
}

}  // namespace

// Zip numbers are little-endian. None of these get and put helpers checks the range or grows the
// vector: the caller must make sure that the bytes at this place exist.
uint16_t ZipGet16(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

uint32_t ZipGet32(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

uint64_t ZipGet64(const std::vector<uint8_t>& b, uint64_t at) {
    return ZipGet32(b, at) | (static_cast<uint64_t>(ZipGet32(b, at + 4)) << 32);
}

void ZipPut16(std::vector<uint8_t>& b, uint64_t at, uint16_t value) {
    for (int i = 0; i < 2; i++) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void ZipPut32(std::vector<uint8_t>& b, uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void ZipPut64(std::vector<uint8_t>& b, uint64_t at, uint64_t value) {
    for (int i = 0; i < 8; i++) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Succeeds only with all count bytes read: short reads are continued, and an end of file before
// that is an error. pread takes the offset itself, so the descriptor's own position plays no part.
bool ReadZipAt(const ZipFile& zip, uint64_t offset, void* buffer, size_t count,
               std::string* error) {
    uint8_t* to = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        ssize_t n = pread(zip.fd, to, count, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return Fail(error, n < 0 ? "cannot read " + zip.path + ": " + strerror(errno)
                                     : zip.path + " is damaged: it ends inside a record");
        to += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

// Leaves the descriptor open in zip->fd, also when a later check fails, so the caller ends with
// CloseZip either way.
bool OpenZip(const std::string& path, ZipFile* zip, std::string* error) {
    *zip = ZipFile{};
    zip->path = path;
    struct stat st;
    zip->fd = OpenRegularFile(path, &st);
    if (zip->fd == -2) {
        zip->fd = -1;
        return Fail(error, path + " is not a zip file (not a regular file)");
    }
    if (zip->fd < 0)
        return Fail(error, "cannot open the zip file " + path + ": " + strerror(errno));
    zip->size = static_cast<uint64_t>(st.st_size);
    if (!FindEnd(zip, error)) {
        if (error->empty())
            *error = path + " is not a zip file (no end-of-central-directory record)";
        return false;
    }
    // Runs from the end record to the size FindEnd may have cut, so what follows the fixed 22
    // bytes is just the comment.
    std::vector<uint8_t> end(zip->size - zip->endAt);
    if (!ReadZipAt(*zip, zip->endAt, end.data(), end.size(), error)) return false;
    zip->comment.assign(end.begin() + EndSize, end.end());
    // The comment must not hold the record's signature: the stub takes the one nearest the end.
    for (size_t at = 0; at + 4 <= zip->comment.size(); at++)
        if (ZipGet32(zip->comment, at) == EndSignature)
            return Fail(error, path + " has a comment that holds the end-of-central-directory "
                                      "signature; the self-extractor would misread it");

    uint16_t disk = ZipGet16(end, 4), directoryDisk = ZipGet16(end, 6);
    uint16_t onDisk = ZipGet16(end, 8), total = ZipGet16(end, 10);
    if (zip->endAt >= LocatorSize) {
        uint8_t signature[4];
        if (!ReadZipAt(*zip, zip->endAt - LocatorSize, signature, 4, error)) return false;
        // The locator alone decides for Zip64, whatever the classic fields say; the disk numbers
        // and counts read above are then not used.
        if (ZipGet32(std::vector<uint8_t>(signature, signature + 4), 0) == Zip64LocatorSignature)
            return ReadZip64End(zip, error);
    }
    if (disk != 0 || directoryDisk != 0 || onDisk != total)
        return Fail(error, path + " is one part of a split zip; give the whole archive");
    zip->entryCount = total;
    zip->directorySize = ZipGet32(end, 12);
    uint64_t storedOffset = ZipGet32(end, 16);
    if (zip->directorySize + storedOffset > zip->endAt)
        return Fail(error, path + " is damaged: its central directory lies outside the file");
    // Bytes in front of the archive (a prepended stub, for one) shift every offset alike.
    zip->prefix = zip->endAt - zip->directorySize - storedOffset;
    // Amounts to endAt minus the directory's size, as the directory is taken to end right at the
    // end record. With endAt 10,000, size 600 and stored offset 9,100, the prefix is 300 and the
    // directory starts at 9,400.
    zip->directoryAt = storedOffset + zip->prefix;
    return true;
}

// Marks the descriptor as closed, so a second call does nothing.
void CloseZip(ZipFile* zip) {
    if (zip->fd >= 0) close(zip->fd);
    zip->fd = -1;
}

// Returns 1 with the entry filled in, 0 at the end of the directory and -1 on an error. The walk
// moves on only after an entry has passed every check.
int NextEntry(ZipFile* zip, ZipEntry* entry, std::string* error) {
    if (zip->walked == 0) zip->nextAt = zip->directoryAt;
    const std::string& path = zip->path;
    const uint64_t directoryEnd = zip->directoryAt + zip->directorySize;
    // Past the count, headers that fill the directory's size are read on: a 16-bit count
    // wraps round where a writer without Zip64 put more than 65,535 entries.
    const bool pastCount = zip->walked >= zip->entryCount;
    // A Zip64 count has 64 bits and doesn't wrap, so there the walk stops at the count, and the
    // directory must end at the same place.
    if (pastCount && (zip->zip64 || zip->nextAt >= directoryEnd)) {
        if (zip->nextAt != directoryEnd)
            return Broken(error, path + " is damaged: its central directory size does not match");
        if (zip->walked != zip->entryCount) {
            // A 16-bit count keeps only the remainder: 70,000 headers leave 4,464. Any other
            // difference is damage.
            if (zip->walked % 0x10000 != zip->entryCount)
                return Broken(error, path + " is damaged: its entry count (" +
                                         std::to_string(zip->entryCount) + ") does not match the " +
                                         std::to_string(zip->walked) +
                                         " headers of its central directory");
            // The true count, which the records written for the zip give in Zip64's fields.
            zip->entryCount = zip->walked;
        }
        return 0;
    }
    std::string where = path + ": central header " + std::to_string(zip->walked + 1);
    std::vector<uint8_t>& c = entry->central;
    if (!ReadDirectory(zip, zip->nextAt, CentralSize, &c, error) ||
        ZipGet32(c, 0) != CentralSignature)
        return Broken(error, pastCount ? path + " is damaged: its central directory size does "
                                                "not match"
                                       : where + " is missing or damaged");
    uint16_t nameLength = ZipGet16(c, 28), extraLength = ZipGet16(c, 30);
    // The fixed part is read first because it holds the three lengths; the whole header is then
    // read over it into the same vector.
    size_t length = CentralSize + nameLength + extraLength + ZipGet16(c, 32);
    if (!ReadDirectory(zip, zip->nextAt, length, &c, error))
        return Broken(error, where + " runs past the directory");
    entry->flags = ZipGet16(c, 8);
    entry->method = ZipGet16(c, 10);
    entry->crc = ZipGet32(c, 16);
    entry->name.assign(c.begin() + CentralSize, c.begin() + CentralSize + nameLength);
    uint32_t compressed = ZipGet32(c, 20), uncompressed = ZipGet32(c, 24);
    uint32_t offset = ZipGet32(c, 42);
    Zip64Values v{uncompressed, compressed, offset, 0};
    if (ZipGet16(c, 34) == Max16)
        return Broken(error, path + ": entry " + entry->name +
                                 " lies on another disk; give the whole archive");
    if (!TakeZip64(c, CentralSize + nameLength, extraLength, uncompressed == Max32,
                   compressed == Max32, offset == Max32, &v))
        return Broken(error, path + ": the Zip64 field of " + entry->name + " is damaged");
    entry->compressedSize = v.compressed;
    entry->uncompressedSize = v.uncompressed;
    // Zero can stand for "not in a Zip64 field", since a place inside the extra field is at least
    // 46 + 4.
    entry->offsetIs64 = v.offsetAt != 0;
    entry->offsetField = entry->offsetIs64 ? v.offsetAt : 42;
    entry->localAt = v.offset + zip->prefix;

    std::vector<uint8_t>& l = entry->local;
    // The local header has its own name and extra lengths, which may differ from the central ones,
    // so the start of the data must be worked out from it.
    l.resize(LocalSize);
    if (entry->localAt + LocalSize > zip->directoryAt ||
        !ReadZipAt(*zip, entry->localAt, l.data(), LocalSize, error) ||
        ZipGet32(l, 0) != LocalSignature)
        return Broken(error,
                      path + ": the local header of " + entry->name + " is missing or damaged");
    entry->dataAt = entry->localAt + LocalSize + ZipGet16(l, 26) + ZipGet16(l, 28);
    // The compressed size is tested alone first: a huge Zip64 value could otherwise wrap the sum
    // round and pass the last test.
    if (entry->dataAt > zip->directoryAt || entry->compressedSize > zip->directoryAt ||
        entry->dataAt + entry->compressedSize > zip->directoryAt)
        return Broken(error, path + ": the data of " + entry->name + " runs past the file");
    l.resize(entry->dataAt - entry->localAt);
    if (!ReadZipAt(*zip, entry->localAt, l.data(), l.size(), error)) return -1;
    zip->nextAt += length;
    zip->walked++;
    return 1;
}

// Writes the offset as given, without adding the prefix. When the Zip64 field has to be rebuilt,
// the central header may change its length, so the directory's size must be counted from the
// header after this call.
void SetLocalOffset(ZipEntry* entry, uint64_t offset) {
    std::vector<uint8_t>& c = entry->central;
    // Once the offset has a Zip64 place it stays there, even if the new one would fit in 32 bits,
    // and the header keeps its length.
    if (entry->offsetIs64) {
        ZipPut64(c, entry->offsetField, offset);
        return;
    }
    // An offset of exactly 0xFFFFFFFF goes on to the Zip64 field too, as it would read as the
    // marker.
    if (offset < Max32) {
        ZipPut32(c, 42, static_cast<uint32_t>(offset));
        return;
    }
    // The offset needs the Zip64 field: rebuild it with the sizes it held and the offset,
    // in the field's fixed order, in place of the old one.
    uint16_t nameLength = ZipGet16(c, 28), extraLength = ZipGet16(c, 30);
    size_t extraAt = CentralSize + nameLength;
    std::vector<uint8_t> extra, zip64;
    EachExtraField(c, extraAt, extraLength, [&](uint16_t tag, size_t at, uint16_t size) {
        if (tag == Zip64ExtraId)
            zip64.assign(c.begin() + at + 4, c.begin() + at + 4 + size);
        else
            extra.insert(extra.end(), c.begin() + at, c.begin() + at + 4 + size);
    });
    // Counts the sizes that stand before the offset. If only the uncompressed size is all ones,
    // this is 8: the field's data becomes 16 bytes, with the kept size at 0 and the offset at 8.
    size_t sizes = (ZipGet32(c, 24) == Max32 ? 8 : 0) + (ZipGet32(c, 20) == Max32 ? 8 : 0);
    zip64.resize(sizes + 8);  // the disk number, which would follow, is never used here
    ZipPut64(zip64, sizes, offset);
    std::vector<uint8_t> field(4);
    ZipPut16(field, 0, Zip64ExtraId);
    ZipPut16(field, 2, static_cast<uint16_t>(zip64.size()));
    field.insert(field.end(), zip64.begin(), zip64.end());
    // The rebuilt field goes in front of the others, which makes the offset's place easy to work
    // out below: with a 5-byte name and one size, 51 + 4 + 8 = 63.
    extra.insert(extra.begin(), field.begin(), field.end());
    std::vector<uint8_t> rebuilt(c.begin(), c.begin() + extraAt);
    rebuilt.insert(rebuilt.end(), extra.begin(), extra.end());
    // The entry's comment, which stands behind the extra fields, is carried over unchanged.
    rebuilt.insert(rebuilt.end(), c.begin() + extraAt + extraLength, c.end());
    ZipPut16(rebuilt, 30, static_cast<uint16_t>(extra.size()));
    // Without the all-ones marker a reader would take the old 32-bit value and not look in the
    // Zip64 field.
    ZipPut32(rebuilt, 42, Max32);
    if (rebuilt[6] < Zip64Version) rebuilt[6] = Zip64Version;  // the high byte stays
    c = rebuilt;
    entry->offsetIs64 = true;
    entry->offsetField = extraAt + 4 + sizes;
}

// The result must be written directly behind the directory, because the locator names that place
// as the start of the Zip64 record. A directoryAt counted from the archive's first byte matches
// offsets set the same way.
std::vector<uint8_t> EndRecords(const ZipFile& zip, uint64_t directoryAt, uint64_t directorySize) {
    std::vector<uint8_t> out;
    // A zip that came with Zip64 records keeps them. Otherwise the limits themselves already need
    // them: 65,535 entries is the marker value, so 65,534 is the most the classic record can
    // state.
    bool zip64 =
        zip.zip64 || zip.entryCount >= Max16 || directoryAt >= Max32 || directorySize >= Max32;
    if (zip64) {
        std::vector<uint8_t> record = zip.zip64End;
        if (record.empty()) {
            // The zeros left in place give disk number 0 throughout, as for an archive in one
            // piece.
            record.assign(Zip64EndSize, 0);
            ZipPut32(record, 0, Zip64EndSignature);
            ZipPut64(record, 4, Zip64EndSize - 12);
            ZipPut16(record, 12, 45);  // made by and needed: the version that has Zip64
            ZipPut16(record, 14, 45);
        }
        // The entries on this disk and the entries in all are the same number here; ReadZip64End
        // refuses a record where they differ.
        ZipPut64(record, 24, zip.entryCount);
        ZipPut64(record, 32, zip.entryCount);
        ZipPut64(record, 40, directorySize);
        ZipPut64(record, 48, directoryAt);
        out = record;
        std::vector<uint8_t> locator(LocatorSize, 0);
        ZipPut32(locator, 0, Zip64LocatorSignature);
        ZipPut64(locator, 8, directoryAt + directorySize);
        // The total number of disks.
        ZipPut32(locator, 16, 1);
        out.insert(out.end(), locator.begin(), locator.end());
    }
    std::vector<uint8_t> end(EndSize, 0);
    ZipPut32(end, 0, EndSignature);
    // Values past the limits become all ones, which sends a reader to the Zip64 record: 70,000
    // entries are written here as 65,535.
    uint16_t count = zip.entryCount >= Max16 ? Max16 : static_cast<uint16_t>(zip.entryCount);
    ZipPut16(end, 8, count);
    ZipPut16(end, 10, count);
    ZipPut32(end, 12, directorySize >= Max32 ? Max32 : static_cast<uint32_t>(directorySize));
    ZipPut32(end, 16, directoryAt >= Max32 ? Max32 : static_cast<uint32_t>(directoryAt));
    ZipPut16(end, 20, static_cast<uint16_t>(zip.comment.size()));
    out.insert(out.end(), end.begin(), end.end());
    out.insert(out.end(), zip.comment.begin(), zip.comment.end());
    return out;
}
