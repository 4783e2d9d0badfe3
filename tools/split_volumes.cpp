// Split mode: the archive spread over volume files of at most a given size. Every volume is
// a copy of the stub with its part number and another-volume-follows flag; the first carries
// the trailer, each later one the magic and its continuation size. The stub walks the local
// headers, so the set holds exactly those and their data (no central directory, no data
// descriptors), and an entry cut by a volume's end runs on at the start of the next one.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/mksfx.h"
#include "tools/sfx_format.h"
#include "tools/stub_image.h"
#include "tools/zipfile.h"

namespace {

constexpr uint64_t ContinuationFieldSize = 4;
constexpr uint32_t EncryptionHeaderSize = 12;
constexpr uint16_t EncryptedFlag = 0x0001;
constexpr uint8_t FolderAttribute = 0x10;
constexpr unsigned MaxVolumes = 0xFFFF;

struct Volume {
    std::vector<uint8_t> data;
    uint32_t continuationSize = 0;  // the cut entry's size, counted without its 12-byte header
};

// The entry's local header as the stub reads it in a set: the CRC-32 and sizes from the
// central directory (a data descriptor is not copied), the flag's high byte replaced by the
// MS-DOS attribute byte, and, in the second form for a cut entry, compressed size 0.
std::vector<uint8_t> LocalRecord(const ZipFile& zip, const ZipEntry& entry, bool sizeZero) {
    const std::vector<uint8_t>& b = zip.bytes;
    std::vector<uint8_t> record(b.begin() + entry.localAt, b.begin() + entry.dataAt);
    uint8_t attributes = b[entry.centralAt + 38];
    if (!entry.name.empty() && entry.name.back() == '/') attributes |= FolderAttribute;
    record[7] = attributes;
    ZipPut32(record, 14, ZipGet32(b, entry.centralAt + 16));
    ZipPut32(record, 18, sizeZero ? 0 : entry.compressedSize);
    ZipPut32(record, 22, entry.uncompressedSize);
    return record;
}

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

bool NameFindsItsVolumes(const std::string& output) {
    size_t slash = output.rfind('/');
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return name.size() >= 5 && name[name.size() - 4] == '.' && name.find('.') == name.size() - 4;
}

int Fail(const std::string& message) {
    fprintf(stderr, "mksfx: %s\n", message.c_str());
    return MksfxFailed;
}

}  // namespace

int BuildMultiVolume(const MksfxOptions& options) {
    std::string error;
    std::vector<uint8_t> stub;
    ZipFile zip;
    if (!LoadStub(options.stub, &stub, &error) || !LoadZip(options.zip, &zip, &error))
        return Fail(error);
    if (!NameFindsItsVolumes(options.output))
        return Fail("in split mode the output must be named like SETUP.EXE (a name of at least "
                    "five characters with one dot and a three-letter extension), so that the "
                    "stub finds the other volumes by it");

    const uint64_t firstHeader = stub.size() + FirstTrailer(options, true).size();
    const uint64_t laterHeader = stub.size() + sizeof sfxfile::Magic + ContinuationFieldSize;
    const uint64_t limit =
        options.volumeSize < sfxfile::MaxFileSize ? options.volumeSize : sfxfile::MaxFileSize;
    // A local header, an encrypted entry's 12-byte header and the entry's first data byte
    // always share a volume: the stub reads the two headers without a volume switch.
    auto leadOf = [&](const ZipEntry& entry) {
        uint64_t header = entry.flags & EncryptedFlag ? EncryptionHeaderSize : 0;
        uint64_t lead = entry.dataAt - entry.localAt;
        return lead + (entry.compressedSize < header + 1 ? entry.compressedSize : header + 1);
    };
    uint64_t largestLead = 0;
    for (const ZipEntry& entry : zip.entries)
        if (leadOf(entry) > largestLead) largestLead = leadOf(entry);
    uint64_t header = firstHeader > laterHeader ? firstHeader : laterHeader;
    if (limit <= header + largestLead)
        return Fail("a volume of " + std::to_string(options.volumeSize) +
                    " bytes is too small: the stub and its trailer take " + std::to_string(header) +
                    " bytes, and the largest local header needs " + std::to_string(largestLead) +
                    " more");

    std::vector<Volume> volumes(1);
    auto room = [&]() {
        return limit - (volumes.size() == 1 ? firstHeader : laterHeader) -
               volumes.back().data.size();
    };
    for (const ZipEntry& entry : zip.entries) {
        if (room() < leadOf(entry)) volumes.emplace_back();
        uint64_t lead = entry.dataAt - entry.localAt;
        bool cut = lead + entry.compressedSize > room();
        // An empty file keeps its real sizes: compressed size 0 would mean an empty stream.
        bool sizeZero = cut && options.cutSizesZero && entry.uncompressedSize != 0;
        std::vector<uint8_t> record = LocalRecord(zip, entry, sizeZero);
        volumes.back().data.insert(volumes.back().data.end(), record.begin(), record.end());
        uint64_t at = entry.dataAt, left = entry.compressedSize;
        uint32_t counted = entry.compressedSize;
        if (entry.flags & EncryptedFlag)
            counted = counted > EncryptionHeaderSize ? counted - EncryptionHeaderSize : 0;
        while (true) {
            uint64_t take = left < room() ? left : room();
            volumes.back().data.insert(volumes.back().data.end(), zip.bytes.begin() + at,
                                       zip.bytes.begin() + at + take);
            at += take;
            left -= take;
            if (left == 0) break;
            volumes.emplace_back();
            volumes.back().continuationSize = counted;
        }
        if (volumes.size() > MaxVolumes)
            return Fail("the set would need more than 65535 volumes; give a larger size");
    }

    std::vector<std::string> written;
    for (unsigned i = 0; i < volumes.size(); i++) {
        unsigned number = i + 1;
        std::vector<uint8_t> out = stub;
        WriteVolumeFields(out, static_cast<uint16_t>(number), number < volumes.size() ? 1 : 0);
        if (number == 1) {
            std::vector<uint8_t> trailer = FirstTrailer(options, true);
            out.insert(out.end(), trailer.begin(), trailer.end());
        } else {
            out.insert(out.end(), std::begin(sfxfile::Magic), std::end(sfxfile::Magic));
            out.resize(out.size() + ContinuationFieldSize);
            ZipPut32(out, out.size() - ContinuationFieldSize, volumes[i].continuationSize);
        }
        out.insert(out.end(), volumes[i].data.begin(), volumes[i].data.end());
        std::string path = VolumePath(options.output, number);
        if (!WriteWhole(path, out, &error)) {
            // A set with a volume missing is of no use: take back what was written.
            for (const std::string& done : written) std::remove(done.c_str());
            return Fail(error);
        }
        written.push_back(path);
        printf("%s %zu\n", path.c_str(), out.size());
    }
    return MksfxOk;
}
