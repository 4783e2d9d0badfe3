// The extraction run against a file system that refuses it (played by the file services'
// fault seam): a disk that fills up in the middle of an entry and a destination folder that
// refuses new files. Each failure is reported and the run goes on or stops as the user
// answers; nothing counts as extracted that was not written whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/sink.h"
#include "archive/state.h"
#include "platform/kernel/file_faults.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

constexpr UINT RoomLeft = 1000;  // what the first write on the full disk still writes

class DriverDisk : public ExtractionTest {
  protected:
    void TearDown() override {
        DisarmFileFaults();
        ExtractionTest::TearDown();
    }
    // The error question about name, with the text it must carry; the user clicks button.
    std::function<void(Screen&)> Question(const std::string& name, const std::string& reason,
                                          const std::string& button) {
        std::string expected = HostAsDos(out) + "\\" + name + " (" + reason + ")";
        return [expected, button](Screen& s) {
            EXPECT_EQ(s.title(), "Extraction Error");
            EXPECT_NE(s.describe().find(expected), std::string::npos) << s.describe();
            s.clickButton(button);
        };
    }
};

// A stored and a deflated entry each larger than the room left: the short write fails the
// entry with the question about its data, Yes fails again, No goes on with the next entry.
// The disk fills in the second write, big.bin's one block, and has room again once the user
// has declined big.txt.
TEST_F(DriverDisk, AFullDiskFailsTheEntry) {
    std::string text;
    for (int i = 0; i < 30000; i++) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    content.Write("before.txt", "before\n");
    content.Write("big.bin", text);
    content.Write("big.txt", text);
    content.Write("after.txt", "after\n");
    std::string zip = Zip("zip -q -n .bin {} before.txt big.bin big.txt after.txt", "full.zip");
    std::vector<ZipEntryBytes> entries = ReadZipEntries(zip);
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_EQ(entries[1].method, 0);
    ASSERT_EQ(entries[2].method, 8);
    Load(zip);
    dest.Write("out/big.txt", "the good copy");

    ArmFileFault({FileCall::Write, 1, DosErrDiskFull, FaultFromThenOn, RoomLeft});
    const std::string reason = "it could not be written: the disk is full";
    ScriptedUser user;
    user.then(Question("big.bin", reason, "Yes"));
    user.then(Question("big.bin", reason, "No"));
    user.then([&](Screen& s) {
        Question("big.txt", reason, "No")(s);
        DisarmFileFaults();
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/before.txt"), "before\n");
    EXPECT_EQ(ReadHostFile(out + "/after.txt"), "after\n");
    EXPECT_TRUE(FinishedWith(1));
    // Nothing partial is left, and the file big.txt would have replaced is as it was.
    EXPECT_FALSE(fs::exists(out + "/big.bin"));
    EXPECT_EQ(ReadHostFile(out + "/big.txt"), "the good copy");
    EXPECT_EQ(fs::file_size(out + "/after.txt") + 0, 6u);
    int files = 0;
    for (auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // before, big.txt (the old one), after: no temporary file
    EXPECT_EQ(sfx.notExtractedCount, 2);
    EXPECT_STREQ(sfx.notExtracted[0].name, "big.bin");
    EXPECT_STREQ(sfx.notExtracted[1].reason, "it could not be written (the disk is full)");
}

// The disk fills in one write of a deflated entry written in pieces (three whole ones and a
// short last one): the progress stops with the failed piece counted and none after it, the
// question comes, and the file it would have replaced stays as it was, with nothing beside it.
TEST_F(DriverDisk, AFullDiskInAMiddleOrTheLastPiece) {
    constexpr LONG Piece = 32768;  // the decoder's unit of output
    std::string text;
    for (int i = 0; text.size() < 3 * Piece + 1696; i++)
        text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    text.resize(3 * Piece + 1696);
    content.Write("big.txt", text);
    std::string zip = Zip("zip -q {} big.txt", "pieces.zip");
    ASSERT_EQ(ReadZipEntries(zip)[0].method, 8);
    struct Case {
        const char* label;
        long write;       // the failing write, from 0
        LONG progressed;  // the bytes counted when the question comes
    };
    const Case cases[] = {{"a middle piece", 1, 2 * Piece},
                          {"the last piece", 3, static_cast<LONG>(text.size())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CloseArchive();
        reports.clear();
        fs::remove_all(out);
        dest.Write("out/big.txt", "the good copy");
        Load(zip);
        ArmFileFault({FileCall::Write, c.write, DosErrDiskFull, FaultOnce, 100});
        ScriptedUser user;
        user.then([&](Screen& s) {
            EXPECT_EQ(sfx.bytesDone, c.progressed);
            LONG shown = -1;
            for (const Report& r : reports)
                if (r.message == WM_EXTRACT_STATUS) shown = r.value;
            EXPECT_EQ(shown, PerMille(c.progressed, sfx.totalSize));
            Question("big.txt", "it could not be written: the disk is full", "No")(s);
        });
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(FileFaultsFired(), 1);
        EXPECT_EQ(ReadHostFile(out + "/big.txt"), "the good copy");
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
        EXPECT_EQ(sfx.notExtractedCount, 1);
        DisarmFileFaults();
    }
}

// A destination that refuses new files: every file fails at creation with the question as the
// run asks it; No goes on and Cancel ends the run.
TEST_F(DriverDisk, AnUnwritableDestination) {
    content.Write("a.txt", "a");
    content.Write("b.txt", "b");
    content.Write("c.txt", "c");
    std::string zip = Zip("zip -q {} a.txt b.txt c.txt", "three.zip");
    Load(zip);

    ArmFileFault({FileCall::Create, 0, DosErrAccessDenied});
    const std::string reason = "it could not be written: permission denied";
    ScriptedUser user;
    user.then(Question("a.txt", reason, "No"));
    user.then(Question("b.txt", reason, "Cancel"));
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.cancelRequested, 1);
    EXPECT_TRUE(FinishedWith(0));
    EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
