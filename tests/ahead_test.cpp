// Entries decoded ahead on other threads: a run that takes them reports, asks, writes and
// ends exactly as a run that decodes every entry itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/ahead.h"
#include "archive/driver.h"
#include "archive/state.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"
#include "volumes/volume.h"

namespace fs = std::filesystem;

namespace {

// Entries on both sides of every size that decides how an entry goes through the sink (the
// decoder's 32 KiB pieces, the stored copy's 512 KiB blocks, the 512 KiB beyond which an entry
// is streamed to the run, the 1 KiB of compressed data below which the run decodes an entry
// itself), many small ones to wrap the threads' table, a folder, and three damaged ones: a
// wrong CRC-32, and streams broken in their middle, one of them streamed.
const char MakeZip[] = R"(
import random, sys, zipfile, zlib
random.seed(7)
def text(n):
    words = [b'alpha', b'beta', b'gamma', b'delta', b'\n', b'epsilon', b'zeta']
    out = bytearray()
    while len(out) < n: out += random.choice(words) + b' '
    return bytes(out[:n])
z = zipfile.ZipFile(sys.argv[1], 'w')
z.writestr('folder/', '')
for n in (0, 1, 32767, 32768, 32769, 65541, 300000, 524288, 524289, 1500000):
    z.writestr('deflated/%d.txt' % n, text(n), zipfile.ZIP_DEFLATED)
    z.writestr('deflated/%d.bin' % n, random.randbytes(min(n, 200000)), zipfile.ZIP_DEFLATED)
for n in (0, 10, 524288, 524289, 700000):
    z.writestr('stored/%d' % n, text(n), zipfile.ZIP_STORED)
for i in range(150):
    body = text(random.randint(1, 3000)) if i % 3 == 0 else random.randbytes(random.randint(1100, 3000))
    z.writestr('many/%03d.txt' % i, body, zipfile.ZIP_DEFLATED)
    if i == 70: z.writestr('many/wrong-crc.txt', random.randbytes(5000), zipfile.ZIP_DEFLATED)
    if i == 90: z.writestr('many/broken.txt', text(40000), zipfile.ZIP_DEFLATED)
    if i == 110: z.writestr('many/broken-large.txt', text(900000), zipfile.ZIP_DEFLATED)
z.writestr('last.txt', 'the last entry', zipfile.ZIP_DEFLATED)
z.close()
data = bytearray(open(sys.argv[1], 'rb').read())
def damage(name, change):
    for off in (i for i in range(len(data) - 4) if data[i:i+4] == b'PK\x01\x02'):
        n = int.from_bytes(data[off+28:off+30], 'little')
        if data[off+46:off+46+n] == name:
            change(int.from_bytes(data[off+42:off+46], 'little'), off)
def wrong_crc(local, central):
    for at in (local + 14, central + 16): data[at] ^= 0xFF
def broken(local, central):
    n = int.from_bytes(data[local+26:local+28], 'little') + int.from_bytes(data[local+28:local+30], 'little')
    start = local + 30 + n
    size = int.from_bytes(data[central+20:central+24], 'little')
    for at in range(start + size // 2, start + size // 2 + 64): data[at] = 0xFF
damage(b'many/wrong-crc.txt', wrong_crc)
damage(b'many/broken.txt', broken)
damage(b'many/broken-large.txt', broken)
open(sys.argv[1], 'wb').write(bytes(data))
)";

class Ahead : public ExtractionTest {
  protected:
    void TearDown() override {
        DecodeAheadForTests(-1, false);
        ExtractionTest::TearDown();
    }

    // What one run told and left behind.
    struct Outcome {
        std::vector<Report> reports;
        LONG notExtracted = 0;
        std::vector<std::string> listed;  // the not-extracted entries' names and reasons
        LONG failed = 0;
        std::string tree;  // where the files went
    };

    // A run of the zip with threads decoding ahead (0: none) in the mode given, into a
    // folder of its own; the user answers No to the questions it expects.
    Outcome Run(const std::string& zip, int threads, int16_t mode, int questions) {
        CloseArchive();
        reports.clear();
        DecodeAheadForTests(threads, true);
        Load(zip);
        Outcome o;
        o.tree = dest.path() + "/threads" + std::to_string(threads) + "-" + std::to_string(mode);
        CopyString(sfx.destDir, HostAsDos(o.tree).c_str(), PathSize);
        sfx.runMode = mode;
        ScriptedUser user;
        for (int i = 0; i < questions; i++) user.answer("Extraction Error", "No");
        ExtractAll();
        EXPECT_TRUE(user.finished());
        o.reports = reports;
        o.notExtracted = sfx.notExtractedCount;
        for (LONG i = 0; i < sfx.notExtractedCount && i < MaxListedNotExtracted; i++)
            o.listed.push_back(std::string(sfx.notExtracted[i].name) + ": " +
                               sfx.notExtracted[i].reason);
        o.failed = sfx.failedEntries;
        return o;
    }

    static void ExpectSameReports(const Outcome& a, const Outcome& b) {
        ASSERT_EQ(a.reports.size(), b.reports.size());
        for (size_t i = 0; i < a.reports.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a.reports[i].message, b.reports[i].message);
            EXPECT_EQ(a.reports[i].value, b.reports[i].value);
            // Statuses name the run's own folder.
            std::string ta = a.reports[i].text, tb = b.reports[i].text;
            const std::string fa = HostAsDos(a.tree), fb = HostAsDos(b.tree);
            if (ta.find(fa) != std::string::npos) ta.replace(ta.find(fa), fa.size(), fb);
            EXPECT_EQ(ta, tb);
        }
    }
};

TEST_F(Ahead, ARunTellsAndWritesWhatItWouldWithoutThem) {
    std::string zip = work.path() + "/varied.zip";
    ASSERT_TRUE(RunPython(MakeZip, Quote(zip)));
    for (int16_t mode : {RunExtract, RunTest}) {
        SCOPED_TRACE(mode == RunExtract ? "extract" : "test");
        const int questions = mode == RunExtract ? 3 : 0;
        Outcome alone = Run(zip, 0, mode, questions);
        const long before = EntriesTakenAhead();
        Outcome ahead = Run(zip, 3, mode, questions);
        EXPECT_GT(EntriesTakenAhead() - before, 100);
        ExpectSameReports(alone, ahead);
        EXPECT_EQ(alone.notExtracted, ahead.notExtracted);
        EXPECT_EQ(alone.listed, ahead.listed);
        EXPECT_EQ(alone.failed, ahead.failed);
        if (mode == RunExtract) {
            EXPECT_EQ(alone.notExtracted, 3);  // the damaged three, after a No each
            ExpectSameUnixTree(alone.tree, ahead.tree);
            EXPECT_EQ(ReadHostFile(ahead.tree + "/last.txt"), "the last entry");
        } else {
            EXPECT_EQ(alone.failed, 3);
        }
    }
}

// A cancel inside an entry taken from the threads stops before its next piece, as inside one
// the run decodes: the same reports up to the end, no file under its name, nothing after. The
// streamed entry is cancelled once its pieces have gone round its room.
TEST_F(Ahead, ACancelInsideAnEntryStopsAtTheSamePiece) {
    std::string zip = work.path() + "/varied.zip";
    ASSERT_TRUE(RunPython(MakeZip, Quote(zip)));
    struct Case {
        const char* name;
        int step;  // the entry's progress step at which the user cancels
    };
    for (const Case& c : {Case{"deflated/300000.txt", 3}, Case{"deflated/1500000.txt", 12}}) {
        SCOPED_TRACE(c.name);
        std::vector<Outcome> runs;
        for (int threads : {0, 3}) {
            int seen = 0;
            std::string name = c.name;
            name.replace(name.find('/'), 1, "\\");
            const int step = c.step;
            onReport = [&seen, name, step](const Report& r) {
                if (r.message == WM_EXTRACT_STATUS && !r.text.empty())
                    seen = r.text.find(name) != std::string::npos ? 1 : 0;
                else if (seen && ++seen == step + 1)
                    sfx.cancelRequested = 1;
            };
            runs.push_back(Run(zip, threads, RunExtract, 0));
            onReport = nullptr;
            EXPECT_EQ(sfx.cancelRequested, 1);
            EXPECT_FALSE(fs::exists(runs.back().tree + "/" + c.name));
            EXPECT_FALSE(fs::exists(runs.back().tree + "/last.txt"));
        }
        ExpectSameReports(runs[0], runs[1]);
    }
}

}  // namespace
