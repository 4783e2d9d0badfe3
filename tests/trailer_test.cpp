// The trailer behind the stub: the search for the magic, the options and strings, and the
// start-up steps around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/startup.h"
#include "archive/state.h"
#include "archive/trailer.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "support/fixtures.h"
#include "support/tempdir.h"

namespace {

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An empty zip: the end-of-central-directory record alone.
std::vector<uint8_t> EmptyZip() {
    std::vector<uint8_t> end(22, 0);
    end[0] = 0x50, end[1] = 0x4B, end[2] = 5, end[3] = 6;
    return end;
}

// Each test writes its images into its own folder and starts up on them. TearDown also closes the
// archive when a failed ASSERT leaves a test early.
class Trailer : public ::testing::Test {
  protected:
    void TearDown() override { CloseArchive(); }
    std::string Write(const std::vector<uint8_t>& bytes) {
        std::string path = dir.path() + "/setup" + std::to_string(files++) + ".exe";
        WriteBytes(path, bytes);
        return path;
    }
    // Gives the offset of the magic, or 0 when there is none, and closes the handle it opened for
    // the search.
    LONG Find(const std::string& path) {
        int16_t h = dos_open(HostAsDos(path).c_str());
        int64_t at = FindTrailer(h);
        dos_close(h);
        return at;
    }
    TempDir dir;
    int files = 0;
};

TEST_F(Trailer, SearchFindsTheMagicBehindStray0x99) {
    struct Case {
        const char* what;
        size_t stubSize;
        std::vector<size_t> strays;
    } cases[] = {
        {"a stray 0x99 earlier in the window", 3000, {100}},
        {"0x99 right before the magic", 3000, {2999}},
        {"several stray 0x99 in the last window", 7000, {5001, 5500, 6998, 6999}},
        {"a small file with several stray 0x99", 600, {513, 514, 599}},
        {"magic at a window boundary", 5000, {4999}},
        {"strays in several windows", 12000, {10, 4999, 5000, 9999, 10000, 11999}},
    };
    // The magic follows the stub directly, so its offset is the stub's size, and a stray at 2999
    // in a stub of 3000 is the byte just before it.
    for (const Case& c : cases) {
        std::vector<uint8_t> file = Join(Join(FakeStub(c.stubSize, c.strays), MagicBytes()),
                                         TrailerBody(0, 0, 0, {"", "", "", ""}));
        EXPECT_EQ(Find(Write(file)), static_cast<LONG>(c.stubSize)) << c.what;
    }
    // Straddling the end of the first 5000-byte window, by 1 to 7 bytes.
    for (size_t k = 1; k <= 7; k++) {
        // With k at 3 the magic starts at 4997: three of its eight bytes end the first window and
        // five lie behind it.
        std::vector<uint8_t> file = Join(FakeStub(5000 - k, {100}), MagicBytes());
        file = Join(file, TrailerBody(0, 0, 0, {"", "", "", ""}));
        EXPECT_EQ(Find(Write(file)), static_cast<LONG>(5000 - k)) << k;
    }
    // A near miss (the first seven bytes of the magic) is passed over.
    std::vector<uint8_t> nearMiss = MagicBytes();
    nearMiss[7] = 0;
    std::vector<uint8_t> file = Join(Join(Join(FakeStub(1000), nearMiss), MagicBytes()),
                                     TrailerBody(0, 0, 0, {"", "", "", ""}));
    EXPECT_EQ(Find(Write(file)), 1008);
}

TEST_F(Trailer, NoMagicMeansNoArchive) {
    // The sizes lie just below, at and just above one 5000-byte window, with a small file and one
    // of several windows beside them.
    for (size_t size : {512, 4999, 5000, 5001, 15000}) {
        std::vector<size_t> strays = {size - 1, size / 2};
        std::string path = Write(FakeStub(size, strays));
        EXPECT_EQ(Find(path), 0) << size;
        EXPECT_EQ(StartUpOn(path), TrailerResult::Missing);
        // Nothing is taken from the bytes where the options would be.
        EXPECT_EQ(sfx.quietMode, 0);
        EXPECT_EQ(sfx.entryCount, 0);
        EXPECT_STREQ(sfx.welcomeText, "");
        // TearDown runs once a test, so the loop closes the archive of each pass itself.
        CloseArchive();
    }
    EXPECT_EQ(StartUpOn(dir.path() + "/missing.exe"), TrailerResult::NotOpened);
    EXPECT_EQ(sfx.archiveFile, -1);
    EXPECT_EQ(sfx.entryCount, 0);
}

TEST_F(Trailer, OptionsAndStrings) {
    std::vector<uint8_t> file =
        Join(Join(FakeStub(2000), MagicBytes()),
             TrailerBody(0xFF, 0, 7, {"C:\\APP", "readme.txt", "Title", "Welcome text"}));
    // This byte lies in the stub, not in the trailer, and start-up takes moreVolumes from it; the
    // stub must therefore be longer than 0x1E2 (482) bytes.
    file[0x1E2] = 1;
    file = Join(file, EmptyZip());
    ASSERT_EQ(StartUpOn(Write(file)), TrailerResult::Read);
    EXPECT_EQ(sfx.confirmOverwrite, 0xFF);  // any non-zero byte counts as set
    EXPECT_EQ(sfx.quietMode, 0);
    EXPECT_EQ(sfx.multiVolume, 7);
    EXPECT_EQ(sfx.moreVolumes, 1);
    EXPECT_STREQ(sfx.defaultDest, "C:\\APP");
    EXPECT_STREQ(sfx.openAfter, "readme.txt");
    EXPECT_STREQ(sfx.welcomeTitle, "Title");
    EXPECT_STREQ(sfx.welcomeText, "Welcome text");
    // Stub, magic, three option bytes and four strings, each with its terminating zero, so that
    // "C:\APP" takes 7. The archive starts behind them, at 2048.
    EXPECT_EQ(sfx.archivePos, 2000 + 8 + 3 + 7 + 11 + 6 + 13);
}

// A read or seek of the trailer that fails is no archive to run: nothing of it is taken, not
// even the options read before the failure. Start-up reads the search window, the byte at
// 0x1E2, the options and the strings, in that order, with a seek before each but the
// strings.
TEST_F(Trailer, UnreadableTrailerIsNotTaken) {
    // The options checked below are non-zero and the strings filled, so anything taken before the
    // failure would show.
    std::vector<uint8_t> file =
        Join(Join(FakeStub(1000), MagicBytes()),
             TrailerBody(1, 1, 0, {"C:\\APP", "readme.txt", "Title", "Welcome text"}));
    std::string path = Write(Join(file, EmptyZip()));
    struct Case {
        const char* what;
        FileCall call;
        long after;
    } cases[] = {
        {"the byte at 0x1E2", FileCall::Read, 1},
        {"the options", FileCall::Read, 2},
        {"the strings", FileCall::Read, 3},
        {"the seek to 0x1E2", FileCall::Seek, 1},
        {"the seek to the options", FileCall::Seek, 2},
    };
    for (const Case& c : cases) {
        // The number is that of the calls that still succeed: with Read and 2, the search window
        // and the byte at 0x1E2 are read and the options fail. For the seeks, the first one let
        // through is that of the search.
        ArmFileFault({c.call, c.after, DosErrAccessDenied, FaultOnce});
        TrailerResult result = StartUpOn(path);
        // Shows that the fault was hit, and once only, so that the result comes from the call
        // named.
        EXPECT_EQ(FileFaultsFired(), 1) << c.what;
        DisarmFileFaults();
        EXPECT_EQ(result, TrailerResult::Unreadable) << c.what;
        EXPECT_EQ(sfx.quietMode, 0) << c.what;
        EXPECT_EQ(sfx.confirmOverwrite, 0) << c.what;
        EXPECT_STREQ(sfx.defaultDest, "") << c.what;
        EXPECT_STREQ(sfx.welcomeTitle, "") << c.what;
        EXPECT_EQ(sfx.entryCount, 0) << c.what;
        CloseArchive();
    }
    EXPECT_EQ(StartUpOn(path), TrailerResult::Read);
    EXPECT_STREQ(sfx.defaultDest, "C:\\APP");
    CloseArchive();
    // A file that ends inside the option bytes.
    file.resize(1000 + 8 + 2);
    // The magic ends at 1008, so two of the three option bytes are left. Short options make the
    // trailer unreadable, while strings cut short are accepted, as the next test shows.
    EXPECT_EQ(StartUpOn(Write(file)), TrailerResult::Unreadable);
    EXPECT_EQ(sfx.quietMode, 0);
}

TEST_F(Trailer, StringsCutByTheReadOrTheirBuffers) {
    // The longest strings held, counted in stored bytes. With one byte more a destination or a
    // file to open is dropped whole, since a cut path would name something else, while a title is
    // only cut.
    std::string dest259(259, 'd'), open299(299, 'o'), title79(79, 't');
    struct Case {
        const char* what;
        std::vector<std::string> strings;
        // Ten bytes, 3 + 2 + 2 + 3, hold the options, "D" and "O" with their zeros, and "a t"; the
        // string cut there keeps what was read and the next one is empty.
        size_t keep;  // bytes of the trailer body kept in the file (0: all)
        std::string dest, open, title, text;
    } cases[] = {
        {"all empty", {"", "", "", ""}, 0, "", "", "", ""},
        {"the file ends inside string 3",
         {"D", "O", "a title", "text"},
         3 + 2 + 2 + 3,
         "D",
         "O",
         "a t",
         ""},
        {"the file ends behind string 1", {"D", "O", "T", "X"}, 3 + 2, "D", "", "", ""},
        {"the 1700 bytes end inside string 4",
         {dest259, open299, title79, std::string(1200, 'x')},
         0,
         dest259,
         open299,
         title79,
         std::string(999, 'x')},
        {"a title longer than its buffer is cut",
         {"", "", std::string(200, 'T'), "after"},
         0,
         "",
         "",
         std::string(79, 'T'),
         "after"},
        {"a destination longer than its buffer is refused",
         {std::string(260, 'D'), "open", "title", "text"},
         0,
         "",
         "open",
         "title",
         "text"},
        {"a file to open longer than its buffer is refused",
         {"dest", std::string(300, 'O'), "title", "text"},
         0,
         "dest",
         "",
         "title",
         "text"},
        {"strings that fill their buffers exactly",
         {dest259, open299, title79, "t"},
         0,
         dest259,
         open299,
         title79,
         "t"},
        // The trailer keeps its code pages; the program holds the strings in UTF-8.
        {"the destination in 437, the others in 1252",
         {"C:\\B\x81ro", "\x80.txt", "Caf\xE9 \x80", "\x93quoted\x94"},
         0,
         "C:\\B\xC3\xBCro",
         "\xE2\x82\xAC.txt",
         "Caf\xC3\xA9 \xE2\x82\xAC",
         "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"a destination of 437 that takes twice its bytes once converted is held whole",
         {"C:\\" + std::string(256, '\x81'), "open", "title", "text"},
         0,
         [] {
             // 0x81 is ü in code page 437 and takes two bytes in UTF-8: 259 stored bytes become 3
             // + 512 = 515.
             std::string path = "C:\\";
             for (int i = 0; i < 256; i++) path += "\xC3\xBC";
             return path;
         }(),
         "open",
         "title",
         "text"},
        {"a title of 79 bytes of 1252 is held whole",
         {"", "", std::string(79, '\x80'), "t"},
         0,
         "",
         "",
         [] {
             // 0x80 is the euro sign in 1252, three bytes in UTF-8, so the 79 stored bytes become
             // 237.
             std::string euros;
             for (int i = 0; i < 79; i++) euros += "\xE2\x82\xAC";
             return euros;
         }(),
         "t"},
    };
    // In the 1700-byte case the first three strings take 260 + 300 + 80 = 640 bytes, which leaves
    // 1060 of the 1200 x's in the read; the text keeps 999 of them.
    for (const Case& c : cases) {
        // The multi-volume byte is set, so start-up leaves the entries to the later scan and the
        // image needs no zip behind its strings.
        std::vector<uint8_t> body = TrailerBody(0, 0, 1, c.strings);
        if (c.keep) body.resize(c.keep);
        std::vector<uint8_t> file = Join(Join(FakeStub(1000), MagicBytes()), body);
        ASSERT_EQ(StartUpOn(Write(file)), TrailerResult::Read) << c.what;
        EXPECT_EQ(sfx.defaultDest, c.dest) << c.what;
        EXPECT_EQ(sfx.openAfter, c.open) << c.what;
        EXPECT_EQ(sfx.welcomeTitle, c.title) << c.what;
        EXPECT_EQ(sfx.welcomeText, c.text) << c.what;
        CloseArchive();
    }
}

TEST_F(Trailer, MultiVolumeFirstVolumeLeavesTheEntriesToTheScan) {
    TempDir content;
    content.Write("a.txt", std::string(3000, 'a'));
    std::string zip = dir.path() + "/a.zip";
    RunCommand("cd " + Quote(content.path()) + " && zip -q " + Quote(zip) + " a.txt");
    std::vector<uint8_t> file =
        Join(Join(FakeStub(1500), MagicBytes()), TrailerBody(0, 0, 1, {"", "", "", ""}));
    file[0x1E2] = 1;
    // Taken before the zip is appended: this is where the forward scan has to start.
    LONG behindStrings = static_cast<LONG>(file.size());
    file = Join(file, ReadBytes(zip));  // stored offsets do not matter to the forward scan
    ASSERT_EQ(StartUpOn(Write(file)), TrailerResult::Read);
    EXPECT_EQ(sfx.entryCount, 0);
    EXPECT_EQ(sfx.totalSize, 0);
    EXPECT_EQ(sfx.archiveSize, static_cast<LONG>(file.size()));
    EXPECT_EQ(sfx.archivePos, behindStrings);
    EXPECT_EQ(sfx.moreVolumes, 1);
    EXPECT_EQ(sfx.volumeIndex, 1);
}

// The order of choice is the trailer's folder, then the current folder in quiet mode, then TEMP,
// then the root of C:.
TEST_F(Trailer, DefaultDestination) {
    struct Case {
        const char* what;
        std::string dest;
        uint8_t quiet;
        const char* temp;  // nullptr: TEMP not set
        std::string expected;
    } cases[] = {
        {"the archive's folder wins", "C:\\APP", 1, "C:\\TEMP", "C:\\APP"},
        {"quiet mode extracts here", "", 1, "C:\\TEMP", "."},
        {"else TEMP", "", 0, "C:\\TEMP", "C:\\TEMP"},
        {"else the root of C:", "", 0, nullptr, "C:\\"},
        {"a TEMP too long for the buffer is refused", "", 0, nullptr, "C:\\"},
    };
    std::string longTemp = "C:\\" + std::string(PathSize, 't');
    for (const Case& c : cases) {
        const char* temp = c.temp;
        // The table has null for this case, so its label picks it out. Reworded without "too
        // long", it would run with an empty TEMP and still pass.
        if (std::string(c.what).find("too long") != std::string::npos) temp = longTemp.c_str();
        // An empty value stands for a TEMP that is not set; removing the variable would let the
        // host's TEMP through, as the end of this test does on purpose.
        setenv("W16_ENV_TEMP", temp ? temp : "", 1);
        std::vector<uint8_t> file = Join(Join(FakeStub(700), MagicBytes()),
                                         TrailerBody(0, c.quiet, 0, {c.dest, "", "", ""}));
        StartUpOn(Write(Join(file, EmptyZip())));
        EXPECT_EQ(sfx.destDir, c.expected) << c.what;
        CloseArchive();
    }
    // The host's TEMP, shown as its DOS path.
    unsetenv("W16_ENV_TEMP");
    const char* saved = getenv("TEMP");
    // Copied at once, since setenv may invalidate the pointer getenv gave.
    std::string keep = saved ? saved : "";
    setenv("TEMP", "/var/tmp", 1);
    StartUpOn(
        Write(Join(Join(Join(FakeStub(700), MagicBytes()), TrailerBody(0, 0, 0, {"", "", "", ""})),
                   EmptyZip())));
    EXPECT_STREQ(sfx.destDir, "C:\\var\\tmp");
    if (saved)
        setenv("TEMP", keep.c_str(), 1);
    else
        unsetenv("TEMP");
}

// Long names begin between 3.11 and 3.12, and with no version set they are on. The state is
// started anew after each change of the variable.
TEST_F(Trailer, LongNamesFollowTheWindowsVersion) {
    struct Case {
        const char* version;
        int16_t longNames;
    } cases[] = {{"3.95", 1}, {"3.10", 0}, {"3.11", 0}, {"3.0", 0}, {"3.12", 1}, {"4.0", 1}};
    for (const Case& c : cases) {
        setenv("W16_WINVER", c.version, 1);
        StartUpState(1);
        EXPECT_EQ(sfx.longNames, c.longNames) << c.version;
    }
    unsetenv("W16_WINVER");
    StartUpState(1);
    EXPECT_EQ(sfx.longNames, 1);
}

// The trailer is found by searching the file, stub included, so a magic inside the stub could be
// taken for it.
TEST(StubImage, HoldsNoMagic) {
    std::vector<uint8_t> stub = ReadBytes(BuildPath("sfxstub"));
    // Guards against a missing or empty stub, in which the search would find nothing and pass.
    ASSERT_GT(stub.size(), 512u);
    std::vector<uint8_t> magic = MagicBytes();
    EXPECT_EQ(std::search(stub.begin(), stub.end(), magic.begin(), magic.end()), stub.end());
}

}  // namespace
