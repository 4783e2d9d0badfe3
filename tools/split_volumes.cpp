// Split mode: the archive spread over volume files of at most a given size. Every volume is
// a copy of the stub with its part number and another-volume-follows flag; the first carries
// the trailer, each later one the magic and its continuation size. The stub walks the local
// headers, so the set holds exactly those and their data (no central directory, no data
// descriptors), and an entry cut by a volume's end runs on at the start of the next one.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "archive/aes_field.h"
#include "tools/mksfx.h"
#include "tools/output_file.h"
#include "tools/sfx_format.h"
#include "tools/stub_image.h"
#include "tools/zipfile.h"

namespace {

constexpr uint64_t ContinuationFieldSize = 4;
constexpr uint32_t EncryptionHeaderSize = 12;
constexpr uint16_t EncryptedFlag = 0x0001;
constexpr uint16_t Utf8NameFlag = 0x0800;
constexpr uint8_t FolderAttribute = 0x10;

// Info-ZIP's "ASi" Unix field: tag, size, then the CRC-32 of what follows it, the mode (the
// file type with the permission bits), a device's number, the owner and group (all 0 here)
// and no link name, a link's target being its data.
constexpr uint16_t AsiTag = 0x756e;
constexpr uint16_t AsiDataSize = 4 + 2 + 4 + 2 + 2;
constexpr size_t AsiFieldSize = 4 + AsiDataSize;

// The ASi field for an entry whose central header carries a Unix mode (host 3 and a mode in
// the upper half of the external attributes), which a set's local header has nowhere else;
// none when the entry has none or the local extra field could not hold it.
std::vector<uint8_t> AsiField(const ZipEntry& entry) {
    uint16_t mode = ZipGet16(entry.central, 40);
    size_t extraLength = ZipGet16(entry.local, 28);
    if (entry.central[5] != 3 || mode == 0 || extraLength + AsiFieldSize > 0xFFFF) return {};
    std::vector<uint8_t> field(AsiFieldSize, 0);
    ZipPut16(field, 0, AsiTag);
    ZipPut16(field, 2, AsiDataSize);
    ZipPut16(field, 8, mode);
    ZipPut32(field, 4, static_cast<uint32_t>(crc32(0, field.data() + 8, AsiDataSize - 4)));
    return field;
}

// The extra fields that carry a modification time: the extended timestamp, Info-ZIP's older
// Unix field and NTFS's.
constexpr uint16_t TimestampTag = 0x5455, UnixTag = 0x5855, NtfsTag = 0x000a;
constexpr size_t TimestampFieldSize = 4 + 1 + 4, UnixFieldSize = 4 + 8;

// The central header's time fields for a local header that has none, as a local header holds
// them: 7-Zip writes its NTFS times in the central header alone, which a set does not have.
// The extended timestamp keeps its modification time alone, which is all the central one
// holds; the Unix field keeps its two times; the NTFS field goes as it is. None when the local
// header has a time of its own, or when its extra field could not hold them.
std::vector<uint8_t> TimeFields(const ZipEntry& entry, size_t added) {
    bool localTime = false;
    EachExtraField(entry.local, 30 + ZipGet16(entry.local, 26), ZipGet16(entry.local, 28),
                   [&](uint16_t tag, size_t, uint16_t) {
                       localTime |= tag == TimestampTag || tag == UnixTag || tag == NtfsTag;
                   });
    std::vector<uint8_t> fields;
    if (localTime) return fields;
    const std::vector<uint8_t>& c = entry.central;
    EachExtraField(c, 46 + ZipGet16(c, 28), ZipGet16(c, 30),
                   [&](uint16_t tag, size_t at, uint16_t size) {
                       std::vector<uint8_t> field;
                       if (tag == TimestampTag && size >= 5 && (c[at + 4] & 1)) {
                           field.assign(c.begin() + at, c.begin() + at + TimestampFieldSize);
                           ZipPut16(field, 2, TimestampFieldSize - 4);
                           field[4] = 1;  // the modification time alone
                       } else if (tag == UnixTag && size >= 8) {
                           field.assign(c.begin() + at, c.begin() + at + UnixFieldSize);
                           ZipPut16(field, 2, UnixFieldSize - 4);
                       } else if (tag == NtfsTag) {
                           field.assign(c.begin() + at, c.begin() + at + 4 + size);
                       }
                       fields.insert(fields.end(), field.begin(), field.end());
                   });
    if (ZipGet16(entry.local, 28) + added + fields.size() > 0xFFFF) fields.clear();
    return fields;
}

// The entry's local header as the stub reads it in a set: the CRC-32 and sizes from the
// central directory (a data descriptor is not copied), the flag's high byte replaced by the
// MS-DOS attribute byte, and, in the second form for a cut entry, compressed size 0. The set
// has no central directory, so the name's host (version-made-by's high byte) goes into the
// high byte of version-needed, which is otherwise 0; a name the flags mark as UTF-8 (bit 11,
// lost to the attributes) gets host 3, whose names are the system's UTF-8 bytes. The Unix
// mode goes into an ASi field at the front of the extra field, where the stub's reading of
// the first bytes of a long one still finds it, and so do the central header's times where
// the local header has none.
std::vector<uint8_t> LocalRecord(const ZipEntry& entry, bool sizeZero) {
    std::vector<uint8_t> record = entry.local;
    uint8_t attributes = entry.central[38];
    if (!entry.name.empty() && entry.name.back() == '/') attributes |= FolderAttribute;
    record[7] = attributes;
    record[5] = (entry.central[9] & (Utf8NameFlag >> 8)) ? 3 : entry.central[5];
    ZipPut32(record, 14, entry.crc);
    ZipPut32(record, 18, sizeZero ? 0 : static_cast<uint32_t>(entry.compressedSize));
    ZipPut32(record, 22, static_cast<uint32_t>(entry.uncompressedSize));
    std::vector<uint8_t> front = AsiField(entry);
    std::vector<uint8_t> times = TimeFields(entry, front.size());
    front.insert(front.end(), times.begin(), times.end());
    if (!front.empty()) {
        size_t extraAt = 30 + ZipGet16(record, 26);
        ZipPut16(record, 28, static_cast<uint16_t>(ZipGet16(record, 28) + front.size()));
        record.insert(record.begin() + static_cast<std::ptrdiff_t>(extraAt), front.begin(),
                      front.end());
    }
    return record;
}

// False when the volume's name no longer starts with the characters the stub's pattern keeps
// (up to four of the first volume's base): SETUP.EXE's volume 10000 would be SET10000.EXE.
bool PatternFindsVolume(const std::string& first, unsigned number) {
    size_t nameAt = first.rfind('/') == std::string::npos ? 0 : first.rfind('/') + 1;
    size_t kept = std::min<size_t>(first.size() - 4 - nameAt, 4);
    return VolumePath(first, number).compare(nameAt, kept, first, nameAt, kept) == 0;
}

std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Fail(const std::string& message) {
    fprintf(stderr, "mksfx: %s\n", message.c_str());
    return MksfxFailed;
}

bool Refuse(const std::string& message) {
    Fail(message);
    return false;
}

bool RefuseVolumes(const std::string& output) {
    unsigned most = MostVolumes(output);
    if (most == MaxVolumes)
        return Refuse("the set would need more than 65535 volumes; give a larger size");
    return Refuse("the set would need more than " + std::to_string(most) + " volumes, and volume " +
                  std::to_string(most + 1) + " would be named " +
                  FileName(VolumePath(output, most + 1)) +
                  ", which the stub does not find by the first characters of " + FileName(output) +
                  "; give a larger size");
}

// The identifier every volume of the set carries: a CRC-32 over what decides the set's bytes
// (every entry's local and central header, which hold its data's CRC-32 and sizes, the zip's
// size, the volume size, the stub's size, the trailer and the form of cut entries), so that
// another set, or another build of this one, in the same folder is told apart, and the same
// inputs give the same bytes.
struct SetIdentity {
    uint32_t crc = 0;
    void Add(const void* bytes, size_t size) {
        crc = static_cast<uint32_t>(
            crc32(crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(size)));
    }
    void Add(const std::vector<uint8_t>& bytes) { Add(bytes.data(), bytes.size()); }
    void Add64(uint64_t value) {
        uint8_t bytes[8];
        for (int i = 0; i < 8; i++) bytes[i] = static_cast<uint8_t>(value >> 8 * i);
        Add(bytes, sizeof bytes);
    }
};

// The set is written one volume at a time, each under its temporary name: a volume is
// closed once the next one is begun (its another-volume-follows flag is set then) or the
// last entry is in, and all are given their names together at the end, so that a set that
// fails midway leaves the set that stood there whole.
struct SetWriter {
    const MksfxOptions& options;
    const std::vector<uint8_t>& stub;
    std::vector<uint8_t> firstTrailer;
    uint64_t limit;
    uint32_t setId = 0;
    OutputFile out;
    unsigned number = 0;
    std::vector<OutputFile> closed;

    uint64_t Room() const { return limit - out.written; }

    bool Begin(uint32_t continuationSize) {
        if (number > 0 && !Finish(1)) return false;
        if (++number > MostVolumes(options.output)) return RefuseVolumes(options.output);
        std::vector<uint8_t> header = stub;
        WriteVolumeFields(header, static_cast<uint16_t>(number), 0);
        WriteSetId(header, setId);
        CreateOutput(VolumePath(options.output, number), &out);
        Put(&out, header);
        if (number == 1) {
            Put(&out, firstTrailer);
        } else {
            std::vector<uint8_t> field(ContinuationFieldSize);
            ZipPut32(field, 0, continuationSize);
            Put(&out, sfxfile::Magic, sizeof sfxfile::Magic);
            Put(&out, field);
        }
        return out.error.empty() || Refuse(out.error);
    }

    bool Finish(uint8_t moreVolumes) {
        if (moreVolumes) PutAt(&out, sfxfile::MoreVolumesOffset, &moreVolumes, 1);
        if (!CloseOutput(&out)) return Refuse(out.error);
        closed.push_back(std::move(out));
        out = OutputFile{};
        return true;
    }

    // Every volume named, then listed with its size.
    bool Commit() {
        std::string error;
        if (!CommitOutputs(&closed, &error)) return Refuse(error);
        for (const OutputFile& volume : closed)
            printf("%s %llu\n", volume.path.c_str(),
                   static_cast<unsigned long long>(volume.written));
        return true;
    }

    // A set with a volume missing is of no use: the temporaries go.
    int TakeBack() {
        DiscardOutput(&out);
        for (OutputFile& volume : closed) DiscardOutput(&volume);
        return MksfxFailed;
    }
};

// What stands in front of an encrypted entry's data (the traditional 12-byte header, or
// WinZip AES's salt and verifier) and behind it (AES's authentication code).
AesField AesOf(const ZipEntry& entry) {
    if (!(entry.flags & EncryptedFlag) || entry.method != AesMethod) return {0, 0, 0};
    size_t extraAt = 30 + (entry.local[26] | entry.local[27] << 8);
    return FindAesField(entry.local.data() + extraAt,
                        static_cast<uint32_t>(entry.local.size() - extraAt));
}
uint64_t CipherHeaderSize(const ZipEntry& entry) {
    if (!(entry.flags & EncryptedFlag)) return 0;
    AesField aes = AesOf(entry);
    return aes.strength ? AesHeaderSize(aes.strength) : EncryptionHeaderSize;
}
uint64_t CipherTrailerSize(const ZipEntry& entry) {
    return AesOf(entry).strength ? AesCodeSize : 0;
}

}  // namespace

// SETUP.EXE gives SETUP2.EXE, SETUP3.EXE...: the number goes before the extension, the base
// is cut so that it stays within 8 characters, and the first four characters and the
// extension stay, which is what the stub's search pattern keeps.
std::string VolumePath(const std::string& first, unsigned number) {
    if (number == 1) return first;
    size_t slash = first.rfind('/');
    size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string base = first.substr(nameAt, first.size() - 4 - nameAt);
    std::string digits = std::to_string(number);
    if (base.size() + digits.size() > 8) base.resize(8 - digits.size());
    return first.substr(0, nameAt) + base + digits + first.substr(first.size() - 4);
}

// Only the count of digits decides the name's cut.
unsigned MostVolumes(const std::string& output) {
    for (unsigned number = 10; number <= MaxVolumes; number *= 10)
        if (!PatternFindsVolume(output, number)) return number - 1;
    return MaxVolumes;
}

bool NameFindsItsVolumes(const std::string& output) {
    size_t slash = output.rfind('/');
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return name.size() >= 5 && name[name.size() - 4] == '.' && name.find('.') == name.size() - 4;
}

int BuildMultiVolume(const MksfxOptions& options) {
    std::string error;
    std::vector<uint8_t> stub;
    ZipFile zip;
    if (!LoadStub(options.stub, &stub, &error) || !OpenZip(options.zip, &zip, &error)) {
        CloseZip(&zip);
        return Fail(error);
    }
    if (!NameFindsItsVolumes(options.output)) {
        CloseZip(&zip);
        return Fail("in split mode the output must be named like SETUP.EXE (a name of at least "
                    "five characters with one dot and a three-letter extension), so that the "
                    "stub finds the other volumes by it");
    }

    SetWriter set{options,
                  stub,
                  FirstTrailer(options, true),
                  std::min<uint64_t>(options.volumeSize, sfxfile::MaxVolumeSize),
                  0,
                  {},
                  0,
                  {}};
    const uint64_t firstHeader = stub.size() + set.firstTrailer.size();
    const uint64_t laterHeader = stub.size() + sizeof sfxfile::Magic + ContinuationFieldSize;
    const uint64_t header = firstHeader > laterHeader ? firstHeader : laterHeader;
    // A local header, an encrypted entry's 12-byte header and the entry's first data byte
    // always share a volume: the stub reads the two headers without a volume switch.
    auto leadOf = [&](const ZipEntry& entry) {
        uint64_t encryption = CipherHeaderSize(entry);
        uint64_t lead = LocalRecord(entry, false).size();
        return lead + std::min<uint64_t>(entry.compressedSize, encryption + 1);
    };
    // Why the set cannot hold the entry, or nothing.
    auto unfit = [&](const ZipEntry& entry) -> std::string {
        if (entry.compressedSize >= 0xFFFFFFFF || entry.uncompressedSize >= 0xFFFFFFFF)
            return entry.name + " is 4 GiB or larger; a multi-volume set holds entries below "
                                "4 GiB (build a single self-extractor instead)";
        if (set.limit <= header + leadOf(entry))
            return "a volume of " + std::to_string(options.volumeSize) +
                   " bytes is too small: the stub and its trailer take " + std::to_string(header) +
                   " bytes, and the local header of " + entry.name + " needs " +
                   std::to_string(leadOf(entry)) + " more";
        return "";
    };

    // What refuses the set is found before its first volume is written. The count is the
    // fewest volumes the entries' headers and data fill; writing checks it again, as a volume
    // ends early where the next local header does not fit.
    ZipEntry entry;
    int next;
    uint64_t payload = 0;
    SetIdentity identity;
    BackslashNames backslashes;
    while ((next = NextEntry(&zip, &entry, &error)) == 1) {
        std::string why = unfit(entry);
        if (!why.empty()) {
            CloseZip(&zip);
            return Fail(why);
        }
        NoteBackslashName(entry, &backslashes);
        payload += LocalRecord(entry, false).size() + entry.compressedSize;
        identity.Add(entry.local);
        identity.Add(entry.central);
    }
    if (next < 0) {
        CloseZip(&zip);
        return Fail(error);
    }
    uint64_t firstRoom = set.limit - std::min(set.limit, firstHeader);
    uint64_t laterRoom = set.limit - std::min(set.limit, laterHeader);
    uint64_t fewest = payload <= firstRoom || laterRoom == 0
                          ? 1
                          : 1 + (payload - firstRoom + laterRoom - 1) / laterRoom;
    if (fewest > MostVolumes(options.output)) {
        CloseZip(&zip);
        RefuseVolumes(options.output);
        return MksfxFailed;
    }
    zip.walked = 0;  // the central directory's walk starts over
    identity.Add64(zip.size);
    identity.Add64(set.limit);
    identity.Add64(stub.size());
    identity.Add(set.firstTrailer);
    identity.Add64(options.cutSizesZero);
    set.setId = identity.crc;

    bool ok = set.Begin(0);
    while (ok && (next = NextEntry(&zip, &entry, &error)) == 1) {
        std::string why = unfit(entry);
        if (!why.empty()) {
            set.TakeBack();
            CloseZip(&zip);
            return Fail(why);
        }
        if (set.Room() < leadOf(entry) && !set.Begin(0)) break;
        std::vector<uint8_t> record = LocalRecord(entry, false);
        // An entry whose data fits, its AES authentication code alone running on, keeps its
        // real sizes: the stub's decoder would take the code's first bytes for data, not
        // knowing where the data ends until it read into the next volume. An empty file keeps
        // its real sizes too: compressed size 0 would mean an empty stream.
        bool cut = record.size() + entry.compressedSize -
                       std::min(entry.compressedSize, CipherTrailerSize(entry)) >
                   set.Room();
        if (cut && options.cutSizesZero && entry.uncompressedSize != 0)
            record = LocalRecord(entry, true);
        Put(&set.out, record);
        uint64_t at = entry.dataAt, left = entry.compressedSize;
        // The size a continuation volume gives counts the data alone, as the stub's input does.
        uint64_t around = CipherHeaderSize(entry) + CipherTrailerSize(entry);
        uint32_t counted = static_cast<uint32_t>(
            entry.compressedSize > around ? entry.compressedSize - around : 0);
        while (ok) {
            uint64_t take = std::min(left, set.Room());
            PutFrom(&set.out, zip, at, take);
            at += take;
            left -= take;
            if (!set.out.error.empty()) ok = Refuse(set.out.error);
            if (left == 0 || !ok) break;
            ok = set.Begin(counted);
        }
    }
    if (ok && next == 0 && set.Finish(0)) {
        CloseZip(&zip);
        if (!set.Commit()) return MksfxFailed;
        WarnOfBackslashNames(options.zip, backslashes);
        return MksfxOk;
    }
    if (ok && next < 0) Fail(error);
    CloseZip(&zip);
    return set.TakeBack();
}
