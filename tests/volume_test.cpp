// Multi-volume sets on real files: the name pattern, finding a volume by its number, the
// forward scan for local headers, and the switch to the next volume by the scan and by the
// read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/state.h"
#include "archive/trailer.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "support/tempdir.h"
#include "support/volume_files.h"
#include "volumes/volume.h"

namespace fs = std::filesystem;

namespace {

TEST(VolumeNames, PatternKeepsTheFirstFourCharactersAndTheExtension) {
    struct Case {
        const char* name;
        const char* pattern;  // nullptr: none
    };
    const Case cases[] = {
        {"A.EXE", "A*.EXE"},         // 5 characters
        {"AB.EXE", "AB*.EXE"},       // 6
        {"ABC.EXE", "ABC*.EXE"},     // 7
        {"DISK.EXE", "DISK*.EXE"},   // 8
        {"SETUP.EXE", "SETU*.EXE"},  // 9
        {"SETUP1.EXE", "SETU*.EXE"},
        {"My Long Installer.exe", "My L*.exe"},
        {".EXE", nullptr},  // fewer than 5: no pattern
        {"", nullptr},
    };
    for (const Case& c : cases) {
        char pattern[16] = "unchanged";
        EXPECT_EQ(VolumePattern(c.name, pattern), c.pattern != nullptr) << c.name;
        if (c.pattern) {
            EXPECT_STREQ(pattern, c.pattern) << c.name;
        }
    }
}

TEST(VolumeNames, FileNamePartAndFolder) {
    struct Case {
        const char* path;
        const char* name;
        const char* folder;
    };
    const Case cases[] = {
        {"C:\\apps\\setup\\SETUP.EXE", "SETUP.EXE", "C:\\apps\\setup"},
        {"A:\\SETUP.EXE", "SETUP.EXE", "A:"},
        {"SETUP.EXE", "SETUP.EXE", "SETUP.EXE"},
        {"C:\\apps\\", "", "C:\\apps"},
        {"C:/apps/SETUP.EXE", "C:/apps/SETUP.EXE", "C:/apps/SETUP.EXE"},  // only "\" counts
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(FileNamePart(c.path), c.name);
        char folder[PathSize];
        strcpy(folder, c.path);
        CutToFolder(folder);
        EXPECT_STREQ(folder, c.folder);
    }
}

TEST(VolumeNames, DriveDecidesThePrompt) {
    EXPECT_EQ(DriveOfPath("A:\\SETUP.EXE"), 0);
    EXPECT_EQ(DriveOfPath("b:\\setup.exe"), 1);
    EXPECT_EQ(DriveOfPath("C:\\SETUP.EXE"), 2);
    EXPECT_EQ(DriveOfPath("z:\\x"), 25);
    EXPECT_EQ(DriveOfPath("\\\\server\\share\\SETUP.EXE"), 2);
}

// D: is a temporary folder and the current directory; the set's first volume is
// D:\SETUP.EXE, open in `archiveFile` as after start-up.
class VolumeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hostDirectory = fs::current_path();
        ResetState();
        dos_setdrive(4);
        dos_chdir("D:\\");
        CopyString(sfx.exePath, "D:\\SETUP.EXE", PathSize);
        sfx.multiVolume = 1;
    }
    void TearDown() override {
        // The layer keeps the process's directory in step with the DOS one.
        fs::current_path(hostDirectory);
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        ResetState();
    }
    // Opens the first volume as start-up leaves it: positioned behind the trailer strings.
    void OpenFirst(const std::string& bytes) {
        dir.Write("SETUP.EXE", bytes);
        sfx.archiveFile = dos_open("D:\\SETUP.EXE");
        ASSERT_GE(sfx.archiveFile, 0);
        sfx.archiveSize = static_cast<LONG>(bytes.size());
        sfx.moreVolumes = static_cast<uint8_t>(bytes[0x1E2]);
        sfx.archivePos = static_cast<LONG>(FirstVolumeDataOffset());
    }
    std::string CurrentDirectory() {
        char cwd[PathSize];
        return dos_getdcwd(0, cwd, PathSize) ? cwd : "<none>";
    }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
    fs::path hostDirectory;
};

TEST_F(VolumeTest, FindsTheFileWithTheWantedNumber) {
    std::string candidate = ContinuationVolumeBytes(2, false, 0, "data");
    dir.Write("SETUP.EXE", FirstVolumeBytes(true, ""));  // number 0: the program's own file
    dir.Write("setup3.exe", ContinuationVolumeBytes(3, false, 0, ""));
    dir.Write("Setup Part 2.Exe", candidate);          // long names match too
    dir.Write("SETUPX.EXE", std::string(0x1E1, 'x'));  // too short to hold a number
    dir.Write("SETUP2.TXT", candidate);                // another extension
    dir.Write("SETX2.EXE", candidate);                 // other first four characters
    char found[PathSize] = "";
    EXPECT_TRUE(FindVolumeFile("SETUP.EXE", 2, found));
    EXPECT_STREQ(found, "Setup Part 2.Exe");
    EXPECT_TRUE(FindVolumeFile("setup.exe", 3, found));
    EXPECT_STREQ(found, "setup3.exe");
    EXPECT_FALSE(FindVolumeFile("SETUP.EXE", 4, found));
    EXPECT_FALSE(FindVolumeFile("SETUP.EXE", 1, found));
    EXPECT_FALSE(FindVolumeFile("S.EX", 2, found));
    // Folders with matching names are not candidates.
    dos_mkdir("D:\\SETUP5.EXE");
    EXPECT_FALSE(FindVolumeFile("SETUP.EXE", 5, found));
}

// Files that match the pattern and carry the wanted number but are not this set's part: a
// FIFO (no writer ever comes: opening it to read would wait for ever), and another set's
// volume when the first volume carries a set identifier. A set without one (another
// builder's) takes any file by its number.
TEST_F(VolumeTest, OnlyThisSetsFilesAreCandidates) {
    enum Candidate { Fifo, NoIdentifier, SameIdentifier, OtherIdentifier };
    struct Case {
        const char* what;
        bool firstIdentified;
        Candidate candidate;
        bool taken;
    };
    const Case cases[] = {
        {"a FIFO", false, Fifo, false},
        {"a FIFO, identified set", true, Fifo, false},
        {"this set's part", true, SameIdentifier, true},
        {"another set's part", true, OtherIdentifier, false},
        {"a part without identifier", true, NoIdentifier, false},
        {"a set without identifier, a part with one", false, OtherIdentifier, true},
        {"a set without identifier, a part without", false, NoIdentifier, true},
    };
    const uint32_t setId = 0x55CEB6B1;
    // A part without identifier has the stand-in stub's filler there.
    auto part = [&](uint32_t id, bool tagged) {
        std::string bytes = ContinuationVolumeBytes(2, false, 0, "");
        if (!tagged) return bytes;
        bytes[SetTagOffset] = static_cast<char>(SetTag);
        for (int i = 0; i < 4; i++) bytes[SetIdOffset + i] = static_cast<char>(id >> 8 * i);
        return bytes;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sfx.setIdentified = c.firstIdentified;
        sfx.setId = setId;
        fs::remove(dir.path() + "/SETUP2.EXE");
        if (c.candidate == Fifo) {
            ASSERT_EQ(mkfifo((dir.path() + "/SETUP2.EXE").c_str(), 0600), 0);
        } else {
            dir.Write("SETUP2.EXE", part(c.candidate == OtherIdentifier ? setId ^ 1 : setId,
                                         c.candidate != NoIdentifier));
        }
        char found[PathSize] = "";
        EXPECT_EQ(FindVolumeFile("SETUP.EXE", 2, found), c.taken);
        // Passed over, not an end to the search: this set's part behind it is found.
        dir.Write("SETUPB.EXE", part(setId, true));
        ASSERT_TRUE(FindVolumeFile("SETUP.EXE", 2, found));
        if (!c.taken) {
            EXPECT_STREQ(found, "SETUPB.EXE");
        }
        fs::remove(dir.path() + "/SETUPB.EXE");
    }
}

TEST_F(VolumeTest, ScanFindsHeadersAcrossWindowBoundaries) {
    // Each case puts one signature at an offset from the scan start, behind filler.
    const size_t offsets[] = {0, 1, 500, 994, 995, 996, 997, 998, 1990, 1992, 5000};
    for (size_t offset : offsets) {
        SCOPED_TRACE(offset);
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        OpenFirst(FirstVolumeBytes(false, std::string(offset, 'P') + LocalHeaderAt(30)));
        LONG start = sfx.archivePos;
        EXPECT_EQ(SeekNextLocalHeader(), static_cast<int64_t>(offset));  // the bytes passed over
        EXPECT_EQ(sfx.archivePos, start + static_cast<LONG>(offset));
        EXPECT_EQ(sfx.volumeIndex, 1);
    }
}

TEST_F(VolumeTest, TheLastVolumeEndsTheSetWithoutAPrompt) {
    // Its flag says no volume follows; a volume 2 in the folder is not even looked for.
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, false, 0, LocalHeaderAt(30)));
    struct Case {
        const char* label;
        std::string tail;  // what lies behind the last entry's data
    };
    const Case cases[] = {
        {"nothing", ""},
        {"1 byte", "x"},
        {"4 bytes", "PK\3x"},
        {"a signature in the last 4 bytes", "PK\3\4"},
        {"2000 bytes without a signature", std::string(2000, 'P')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        OpenFirst(FirstVolumeBytes(false, c.tail));
        SeekNextLocalHeader();
        EXPECT_EQ(sfx.archivePos, 0);
        EXPECT_EQ(sfx.volumeIndex, 1);
        EXPECT_EQ(sfx.cancelRequested, 0);
    }
}

TEST_F(VolumeTest, ScanMovesOnToTheNextVolume) {
    // The previous entry's data ends exactly at the end of volume 1, and volume 2 opens with a
    // header; or volume 1 still holds 1 to 4 bytes without a signature.
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, true, 1234, LocalHeaderAt(30)));
    for (const std::string& tail : {std::string(), std::string("x"), std::string("PK\3x")}) {
        SCOPED_TRACE(tail.size());
        ResetState();
        CopyString(sfx.exePath, "D:\\SETUP.EXE", PathSize);
        sfx.multiVolume = 1;
        OpenFirst(FirstVolumeBytes(true, std::string(300, 'd') + tail));
        sfx.archivePos += 300;
        EXPECT_EQ(SeekNextLocalHeader(), static_cast<int64_t>(tail.size()));
        EXPECT_EQ(sfx.volumeIndex, 2);
        EXPECT_EQ(sfx.archivePos, static_cast<LONG>(ContinuationDataOffset()));
        EXPECT_EQ(sfx.continuationSize, 1234);
        EXPECT_EQ(sfx.moreVolumes, 1);
        EXPECT_EQ(sfx.archiveSize, static_cast<LONG>(ContinuationDataOffset() + 30));
        EXPECT_EQ(CurrentDirectory(), "D:\\");
        EXPECT_EQ(sfx.cancelRequested, 0);
    }
}

TEST_F(VolumeTest, NewVolumeWithoutAHeaderEndsTheSet) {
    // Volume 2 announces volume 3, but holds only the end of the cut entry.
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, true, 10, std::string(1500, 'd')));
    dir.Write("SETUP3.EXE", ContinuationVolumeBytes(3, false, 0, LocalHeaderAt(30)));
    OpenFirst(FirstVolumeBytes(true, ""));
    SeekNextLocalHeader();
    EXPECT_EQ(sfx.archivePos, 0);
    EXPECT_EQ(sfx.volumeIndex, 2);  // never more than one volume further per call
}

TEST_F(VolumeTest, ReadRunsOnIntoTheNextVolume) {
    std::string first = std::string(100, 'a');
    std::string second = std::string(50, 'b') + LocalHeaderAt(30);
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, false, 150, second));
    OpenFirst(FirstVolumeBytes(true, first));
    dos_seek(sfx.archiveFile, sfx.archivePos + 60, 0);
    char buffer[5000];
    // A short count at the end of a volume comes back as it is...
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), 40);
    EXPECT_EQ(std::string(buffer, 40), std::string(40, 'a'));
    EXPECT_EQ(sfx.continuationSize, 0);
    // ...and the next read is served from the next volume's data.
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), static_cast<int16_t>(second.size()));
    EXPECT_EQ(std::string(buffer, second.size()), second);
    EXPECT_EQ(sfx.continuationSize, 150);
    EXPECT_EQ(sfx.volumeIndex, 2);
    EXPECT_EQ(sfx.archivePos, static_cast<LONG>(ContinuationDataOffset()));
    EXPECT_EQ(CurrentDirectory(), "D:\\");
    // The last volume exhausted: no switch, no prompt.
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), -1);
    EXPECT_EQ(sfx.archivePos, 0);
    EXPECT_EQ(sfx.cancelRequested, 0);
}

// Started from another folder (during extraction the current directory is the destination):
// the next volume is looked for in the current directory first, then beside the running file,
// both before any prompt.
TEST_F(VolumeTest, NextVolumeIsFoundBesideTheRunningFile) {
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, false, 0, "beside"));
    fs::create_directory(dir.path() + "/DEST");
    for (bool inCurrent : {false, true}) {
        SCOPED_TRACE(inCurrent ? "a copy in the current directory too" : "beside it only");
        if (inCurrent)
            dir.Write("DEST/SETUP2.EXE", ContinuationVolumeBytes(2, false, 0, "current"));
        sfx.volumeIndex = 1;
        OpenFirst(FirstVolumeBytes(true, ""));
        ASSERT_EQ(dos_chdir("D:\\DEST"), 0);
        dos_seek(sfx.archiveFile, sfx.archivePos, 0);  // the first volume holds no data
        char buffer[100];
        int16_t n = ReadWithVolumeSwitch(buffer, sizeof buffer);
        ASSERT_EQ(sfx.volumeIndex, 2);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buffer, n), inCurrent ? "current" : "beside");
        EXPECT_EQ(CurrentDirectory(), "D:\\DEST");
        dos_close(sfx.archiveFile);
        sfx.archiveFile = -1;
        dos_chdir("D:\\");
    }
}

TEST_F(VolumeTest, ReadWithoutMultiVolumeOrAfterCancelDoesNotSwitch) {
    dir.Write("SETUP2.EXE", ContinuationVolumeBytes(2, false, 0, "more"));
    OpenFirst(FirstVolumeBytes(true, "abc"));
    dos_seek(sfx.archiveFile, sfx.archivePos, 0);
    char buffer[100];
    sfx.cancelRequested = 1;
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), -1);
    sfx.cancelRequested = 0;
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), 3);
    sfx.multiVolume = 0;
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), -1);
    EXPECT_EQ(sfx.volumeIndex, 1);
}

TEST_F(VolumeTest, CandidateWithoutTrailerIsAFailedSwitch) {
    // The right number at 0x1E0 but no trailer magic: not a volume of this program.
    std::string foreign(2000, 'F');
    foreign[0x1E0] = 2;
    foreign[0x1E1] = 0;
    foreign[0x1E2] = 1;
    std::string signature("PK\3\4", 4);
    foreign.replace(12, 4, signature);
    foreign.replace(700, 4, signature);
    dir.Write("SETUP2.EXE", foreign);
    OpenFirst(FirstVolumeBytes(true, ""));
    SeekNextLocalHeader();
    EXPECT_EQ(sfx.archivePos, 0);
    EXPECT_EQ(sfx.archiveFile, -1);
    EXPECT_EQ(sfx.volumeIndex, 1);
    EXPECT_EQ(sfx.continuationSize, 0);
    EXPECT_EQ(sfx.cancelRequested, 0);  // no prompt either
}

}  // namespace
