// Sets made by mksfx's split mode from zips of Info-ZIP, walked as the extraction does it:
// every local header found by the forward scan across the volumes, every entry's data read
// through the volume-switching read, and compared with the original zip byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "support/fixtures.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"
#include "volumes/volume.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t StubSize = 4096;

struct WalkedEntry {
    std::string name;
    uint8_t flagsLow = 0, attributes = 0;
    uint16_t method = 0, time = 0, date = 0;
    uint32_t crc = 0, compressed = 0, uncompressed = 0;
    std::string data;  // encryption header included
};

uint32_t Get32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The multi-volume pass of the extraction loop, reading each entry's data the way the input
// source does (a plain read of the 12-byte encryption header, then 5000-byte reads with the
// volume switch, the limit taken from `continuationSize` when a switch supplies it), and
// stepping over the entry as the driver does.
std::vector<WalkedEntry> WalkSet() {
    std::vector<WalkedEntry> entries;
    while (entries.size() < 1000) {
        SeekNextLocalHeader();
        if (sfx.archivePos == 0) break;
        uint8_t header[30];
        WalkedEntry e;
        if (dos_seek(sfx.archiveFile, sfx.archivePos, 0) != sfx.archivePos ||
            dos_read(sfx.archiveFile, header, 30) != 30)
            break;
        uint16_t nameLength = header[26] | header[27] << 8;
        uint16_t extraLength = header[28] | header[29] << 8;
        e.name.resize(nameLength);
        dos_read(sfx.archiveFile, e.name.data(), nameLength);
        e.flagsLow = header[6];
        e.attributes = header[7];
        e.method = header[8] | header[9] << 8;
        e.time = header[10] | header[11] << 8;
        e.date = header[12] | header[13] << 8;
        e.crc = Get32(header + 14);
        e.compressed = Get32(header + 18);
        e.uncompressed = Get32(header + 22);
        sfx.archivePos += 30 + nameLength + extraLength;
        sfx.continuationSize = 0;
        sfx.tailSize = 0;
        bool encrypted = e.flagsLow & 1;
        int64_t dataAt = sfx.archivePos;
        dos_seek(sfx.archiveFile, dataAt, 0);
        if (encrypted) {
            char twelve[12];
            if (dos_read(sfx.archiveFile, twelve, 12) != 12) break;
            e.data.assign(twelve, 12);
        }
        bool sizesKnown = e.compressed != 0 || e.uncompressed == 0;
        int64_t limit =
            sizesKnown ? static_cast<int64_t>(e.compressed) - (encrypted ? 12 : 0) : SizeUnknown;
        int64_t total = 0;
        char buffer[InputBufferSize];
        while (total < limit) {
            int16_t n = ReadWithVolumeSwitch(buffer, sizeof buffer);
            if (n < 0) break;
            if (sfx.continuationSize != 0) {
                limit = sfx.continuationSize;
                sfx.tailSize = sfx.continuationSize - total;
                sfx.continuationSize = 0;
            }
            int64_t take = n < limit - total ? n : limit - total;
            e.data.append(buffer, static_cast<size_t>(take));
            total += take;
        }
        sfx.archivePos += sfx.tailSize ? sfx.tailSize : static_cast<int64_t>(e.compressed);
        if (encrypted && sfx.archivePos >= 12) sfx.archivePos -= 12;
        entries.push_back(e);
    }
    return entries;
}

class VolumeSetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostDirectory = fs::current_path();
        ResetState();
        WriteBytes(dir.path() + "/stub.exe", FakeStub(StubSize));
        fs::create_directory(dir.path() + "/set");
        fs::create_directories(dir.path() + "/files/docs/empty folder");
        dir.Write("files/random.bin", RandomBytes(70000));  // stored: it does not compress
        std::string text;
        for (int i = 0; i < 6000; i++) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
        dir.Write("files/docs/lines.txt", text);
        dir.Write("files/docs/empty.txt", "");
        dir.Write("files/secret.txt", text.substr(0, 30000));
        dir.Write("files/secret.bin", RandomBytes(9000));
    }
    void TearDown() override {
        // The layer keeps the process's directory in step with the DOS one.
        fs::current_path(hostDirectory);
        CloseArchive();
        W16ReloadSettings();
        ResetState();
    }
    static std::string RandomBytes(size_t n) {
        std::string bytes(n, 0);
        uint32_t x = 12345;
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 23);
        }
        return bytes;
    }
    // Splits the zip into volumes of volumeSize bytes; returns the volume count.
    int Split(const std::string& zip, size_t volumeSize, const std::string& form) {
        fs::remove_all(dir.path() + "/set");
        fs::create_directory(dir.path() + "/set");
        std::string output;
        int status =
            RunMksfx("--stub " + Quote(dir.path() + "/stub.exe") + " --title T -o " +
                         Quote(dir.path() + "/set/SETUP.EXE") + " --volume-size " +
                         std::to_string(volumeSize) + " --cut-sizes " + form + " " + Quote(zip),
                     &output);
        EXPECT_EQ(status, 0) << output;
        int count = 0;
        for (auto& f : fs::directory_iterator(dir.path() + "/set")) {
            EXPECT_LE(fs::file_size(f.path()), volumeSize) << f.path();
            count++;
        }
        return count;
    }
    TempDir dir;
    fs::path hostDirectory;
};

TEST_F(VolumeSetTest, WalkingTheSetGivesEveryEntryOfTheZip) {
    std::string files = "cd " + Quote(dir.path() + "/files") + " && ";
    ASSERT_TRUE(RunShell(files + "zip -q -r ../plain.zip random.bin docs && "
                                 "zip -q -P 'sesame' ../plain.zip secret.txt secret.bin"));
    // Written to a pipe: sizes and CRC only in data descriptors (flag bit 3).
    ASSERT_TRUE(RunShell(files + "zip -q -r - random.bin docs secret.txt | cat > ../streamed.zip"));
    struct Case {
        const char* zip;
        size_t room;  // bytes of archive data per volume
        const char* form;
    };
    const Case cases[] = {
        {"plain.zip", 20000, "real"},    {"plain.zip", 20000, "zero"},
        {"plain.zip", 7000, "zero"},  // small volumes: entries over three and more volumes
        {"streamed.zip", 15000, "real"}, {"streamed.zip", 15000, "zero"},
        {"plain.zip", 1000000, "real"},  // one volume holds it all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zip) + " " + std::to_string(c.room) + " " + c.form);
        std::string zip = dir.path() + "/" + c.zip;
        int volumes = Split(zip, StubSize + 12 + c.room, c.form);
        ASSERT_GE(volumes, c.room > 100000 ? 1 : 4);

        ASSERT_EQ(StartUpOn(dir.path() + "/set/SETUP.EXE"), TrailerResult::Read);
        ASSERT_EQ(sfx.multiVolume, 1);
        ASSERT_EQ(dos_chdir(HostAsDos(dir.path() + "/set").c_str()), 0);
        std::vector<WalkedEntry> walked = WalkSet();
        EXPECT_EQ(sfx.volumeIndex, volumes);
        EXPECT_EQ(sfx.cancelRequested, 0);
        CloseArchive();

        std::vector<ZipEntryBytes> original = ReadZipEntries(zip);
        ASSERT_EQ(walked.size(), original.size());
        for (size_t i = 0; i < original.size(); i++) {
            const ZipEntryBytes& o = original[i];
            const WalkedEntry& w = walked[i];
            SCOPED_TRACE(o.name);
            EXPECT_EQ(w.name, o.name);
            EXPECT_EQ(w.flagsLow, o.localFlags & 0xFF);
            uint8_t attributes = o.externalAttributes & 0xFF;
            if (o.name.back() == '/') attributes |= 0x10;
            EXPECT_EQ(w.attributes, attributes);
            EXPECT_EQ(w.method, o.method);
            EXPECT_EQ(w.time, o.localTime);
            EXPECT_EQ(w.date, o.localDate);
            EXPECT_EQ(w.crc, o.crc);
            EXPECT_EQ(w.uncompressed, o.uncompressedSize);
            EXPECT_TRUE(w.compressed == o.compressedSize || w.compressed == 0);
            EXPECT_TRUE(w.data == o.data) << w.data.size() << " bytes read of " << o.data.size();
        }
    }
}

// Another set's volumes in the same folder, under names of the same pattern and with the same
// numbers: another archive, or the same one cut at other places. The walk takes none of them.
TEST_F(VolumeSetTest, AnotherSetsVolumesAreNotTaken) {
    std::string files = "cd " + Quote(dir.path() + "/files") + " && ";
    ASSERT_TRUE(RunShell(files + "zip -q -r ../plain.zip random.bin docs secret.txt && "
                                 "zip -q -r ../other.zip secret.bin docs random.bin"));
    struct Case {
        const char* other;
        size_t otherRoom;
    };
    const Case cases[] = {{"other.zip", 20000}, {"plain.zip", 7000}};
    std::string zip = dir.path() + "/plain.zip";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.other) + " " + std::to_string(c.otherRoom));
        int others = Split(dir.path() + "/" + c.other, StubSize + 12 + c.otherRoom, "real");
        fs::remove_all(dir.path() + "/others");
        fs::rename(dir.path() + "/set", dir.path() + "/others");
        int volumes = Split(zip, StubSize + 12 + 20000, "real");
        ASSERT_GE(volumes, 4);
        for (int n = 2; n <= others; n++)
            fs::copy_file(dir.path() + "/others/SETUP" + std::to_string(n) + ".EXE",
                          dir.path() + "/set/SETUB" + std::to_string(n) + ".EXE");

        ASSERT_EQ(StartUpOn(dir.path() + "/set/SETUP.EXE"), TrailerResult::Read);
        ASSERT_EQ(dos_chdir(HostAsDos(dir.path() + "/set").c_str()), 0);
        std::vector<WalkedEntry> walked = WalkSet();
        EXPECT_EQ(sfx.volumeIndex, volumes);
        CloseArchive();
        std::vector<ZipEntryBytes> original = ReadZipEntries(zip);
        ASSERT_EQ(walked.size(), original.size());
        for (size_t i = 0; i < original.size(); i++) {
            EXPECT_EQ(walked[i].name, original[i].name);
            EXPECT_TRUE(walked[i].data == original[i].data) << original[i].name;
        }
    }
}

TEST_F(VolumeSetTest, CutEntriesCarryTheFormAsked) {
    ASSERT_TRUE(
        RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q -0 ../big.zip random.bin"));
    for (const char* form : {"real", "zero"}) {
        SCOPED_TRACE(form);
        ASSERT_EQ(Split(dir.path() + "/big.zip", StubSize + 12 + 30000, form), 3);
        std::vector<uint8_t> first = ReadBytes(dir.path() + "/set/SETUP.EXE");
        std::vector<uint8_t> second = ReadBytes(dir.path() + "/set/SETUP2.EXE");
        std::vector<uint8_t> third = ReadBytes(dir.path() + "/set/SETUP3.EXE");
        // Volume fields: number and another-volume-follows.
        EXPECT_EQ(first[0x1E0] | first[0x1E1] << 8, 1);
        EXPECT_EQ(first[0x1E2], 1);
        EXPECT_EQ(second[0x1E0] | second[0x1E1] << 8, 2);
        EXPECT_EQ(second[0x1E2], 1);
        EXPECT_EQ(third[0x1E0] | third[0x1E1] << 8, 3);
        EXPECT_EQ(third[0x1E2], 0);
        // The set's identifier behind them: the tag and the same 32 bits in every volume.
        EXPECT_EQ(first[0x1E3], 0xB3);
        for (const auto* volume : {&second, &third})
            EXPECT_TRUE(
                std::equal(first.begin() + 0x1E3, first.begin() + 0x1E8, volume->begin() + 0x1E3));
        // Option byte 3 of the first volume; the continuation size of the later ones.
        std::vector<uint8_t> magic = MagicBytes();
        EXPECT_TRUE(std::equal(magic.begin(), magic.end(), first.begin() + StubSize));
        EXPECT_EQ(first[StubSize + 10], 1);
        for (const auto* volume : {&second, &third}) {
            EXPECT_TRUE(std::equal(magic.begin(), magic.end(), volume->begin() + StubSize));
            EXPECT_EQ(Get32(volume->data() + StubSize + 8), 70000u);
        }
        // The local header of the cut entry, behind the trailer and its strings.
        size_t local = StubSize + 8 + 3 + 1 + 1 + 2 + 1;  // empty strings but the title "T"
        ASSERT_EQ(Get32(first.data() + local), 0x04034B50u);
        EXPECT_EQ(Get32(first.data() + local + 18), std::string(form) == "real" ? 70000u : 0u);
        EXPECT_EQ(Get32(first.data() + local + 22), 70000u);
    }
}

TEST_F(VolumeSetTest, BuilderRefusesWhatTheStubCouldNotRead) {
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q -r ../a.zip docs"));
    std::string stub = " --stub " + Quote(dir.path() + "/stub.exe") + " ";
    std::string zip = " " + Quote(dir.path() + "/a.zip");
    std::string output;
    // Room for the stub but not for a local header.
    EXPECT_EQ(RunMksfx(stub + "--volume-size " + std::to_string(StubSize + 40) + " -o " +
                           Quote(dir.path() + "/set/SETUP.EXE") + zip,
                       &output),
              1);
    EXPECT_NE(output.find("too small"), std::string::npos) << output;
    // Names the stub's pattern cannot lead from one volume to the next.
    for (const char* name : {"A.EX", "setup", "SET.UP.EXE"}) {
        EXPECT_EQ(
            RunMksfx(stub + "--volume-size 100K -o " + Quote(dir.path() + "/set/" + name) + zip,
                     &output),
            1)
            << name;
    }
    EXPECT_EQ(RunMksfx(stub + "--volume-size 100K --cut-sizes both -o x.exe" + zip, &output), 2);
    // Volume 10000 of SETUP.EXE would be SET10000.EXE, which SETU*.EXE does not find: the
    // builder says so before it writes a volume (it names each one it writes).
    dir.Write("files/large.bin", RandomBytes(1200000));
    ASSERT_TRUE(
        RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q -0 ../large.zip large.bin"));
    EXPECT_EQ(RunMksfx(stub + "--volume-size " + std::to_string(StubSize + 120) + " -o " +
                           Quote(dir.path() + "/set/SETUP.EXE") + " " +
                           Quote(dir.path() + "/large.zip"),
                       &output),
              1);
    EXPECT_NE(output.find("SET10000.EXE"), std::string::npos) << output;
    EXPECT_EQ(output.find("SETUP2.EXE"), std::string::npos) << output.substr(0, 200);
    EXPECT_TRUE(fs::is_empty(dir.path() + "/set"));
}

TEST_F(VolumeSetTest, VolumeNamesStayWithinEightCharacters) {
    ASSERT_TRUE(
        RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q -0 ../big.zip random.bin"));
    std::string output;
    ASSERT_EQ(RunMksfx("--stub " + Quote(dir.path() + "/stub.exe") + " --volume-size " +
                           std::to_string(StubSize + 12 + 7000) + " -o " +
                           Quote(dir.path() + "/set/Install.exe") + " " +
                           Quote(dir.path() + "/big.zip"),
                       &output),
              0)
        << output;
    EXPECT_TRUE(fs::exists(dir.path() + "/set/Install.exe"));
    EXPECT_TRUE(fs::exists(dir.path() + "/set/Install2.exe"));
    EXPECT_TRUE(fs::exists(dir.path() + "/set/Install9.exe"));
    EXPECT_TRUE(fs::exists(dir.path() + "/set/Instal10.exe"));  // still found by Inst*.exe
    // The stub opens each part by the name the builder gave it, where the folder cannot be
    // listed.
    size_t parts = 0;
    for (const auto& file : fs::directory_iterator(dir.path() + "/set")) {
        const std::string name = file.path().filename().string();
        if (name == "Install.exe") continue;
        char built[PathSize] = "";
        unsigned number = std::stoul(name.substr(name.find_first_of("0123456789")));
        EXPECT_TRUE(VolumeFileName("Install.exe", static_cast<uint16_t>(number), built)) << name;
        EXPECT_EQ(built, name);
        parts++;
    }
    EXPECT_GE(parts, 9u);
}

}  // namespace
