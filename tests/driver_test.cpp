// The extraction run end to end: self-extractors built by mksfx around zips from independent
// tools, extracted into real folders and compared with what unzip extracts from the same zip;
// then the questions a run asks and how each answer steers it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/entry.h"
#include "archive/state.h"
#include "platform/windows.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"
#include "ui/ids.h"
#include "volumes/cipher.h"

namespace fs = std::filesystem;

namespace {

class Driver : public ExtractionTest {
  protected:
    std::vector<UINT> Messages() const {
        std::vector<UINT> m;
        for (const Report& r : reports) m.push_back(r.message);
        return m;
    }
};

// A small tree with text, binary, an empty file, a nested folder and a read-only file.
void FillContent(TempDir& content) {
    std::string text;
    for (int i = 0; i < 3000; i++) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
    content.Write("readme.txt", "Read me first.\n");
    content.Write("docs/manual.txt", text);
    content.Write("docs/deep/er/notes.txt", text.substr(0, 777));
    std::string binary;
    for (unsigned i = 0; i < 70000; i++) binary += static_cast<char>((i * i + i / 7) & 0xFF);
    content.Write("bin/data.bin", binary);
    content.Write("empty.txt", "");
    fs::create_directories(content.path() + "/emptyfolder");
    std::string locked = content.Write("locked.txt", "do not change\n");
    chmod(locked.c_str(), 0444);
}

struct ToolCase {
    const char* label;
    const char* tool;      // must be on PATH
    const char* command;   // run in the content folder, the zip's path appended
    const char* password;  // typed into the password dialog; null when not encrypted
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }

class IndependentTools : public Driver, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(IndependentTools, ExtractLikeUnzip) {
    const ToolCase& c = GetParam();
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    FillContent(content);
    std::string zip = Zip(c.command);
    Load(zip);
    ScriptedUser user;
    if (c.password) {
        // One prompt for the whole archive: every entry shares the password.
        std::string password = c.password;
        user.then([password](Screen& s) {
            s.type(password);
            s.pressEnter();
        });
    }
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    EXPECT_EQ(sfx.cancelRequested, 0);

    std::string oracle = dest.path() + "/unzip";
    std::string pass = c.password ? std::string("-P ") + c.password + " " : "";
    ASSERT_TRUE(RunShell("unzip -q -o " + pass + Quote(zip) + " -d " + Quote(oracle)));
    ExpectSameUnixTree(out, oracle);
}

const ToolCase toolCases[] = {
    {"zip_level0", "zip", "zip -q -r -0 {} .", nullptr},
    {"zip_level1", "zip", "zip -q -r -1 {} .", nullptr},
    {"zip_level6", "zip", "zip -q -r -6 {} .", nullptr},
    {"zip_level9", "zip", "zip -q -r -9 {} .", nullptr},
    {"zip_password", "zip", "zip -q -r -P s3cret {} .", "s3cret"},
    {"python_stored", "python3",
     "python3 -c \"import zipfile,os,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_STORED);"
     "[z.write(os.path.join(r,n)) for r,d,f in os.walk('.') for n in d+f];z.close()\" {}",
     nullptr},
    {"python_deflated", "python3",
     "python3 -c \"import zipfile,os,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED);"
     "[z.write(os.path.join(r,n)) for r,d,f in os.walk('.') for n in d+f];z.close()\" {}",
     nullptr},
    {"sevenzip_deflate", "7z", "7z a -bd -bso0 -tzip -mm=Deflate -mx=7 {} .", nullptr},
    {"sevenzip_zipcrypto", "7z", "7z a -bd -bso0 -tzip -mem=ZipCrypto -pPa55word {} .", "Pa55word"},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf {} .", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Archives, IndependentTools, ::testing::ValuesIn(toolCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Driver, EmptyArchiveOnlyReportsTheEnd) {
    std::string zip = work.path() + "/empty.zip";
    ASSERT_TRUE(
        RunPython("import zipfile,sys; zipfile.ZipFile(sys.argv[1],'w').close()", Quote(zip)));
    Load(zip);
    ExtractAll();
    EXPECT_EQ(Messages(), std::vector<UINT>{WM_EXTRACT_FINISHED});
    EXPECT_TRUE(FinishedWith(1));
    EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(Driver, FoldersWithAndWithoutFolderEntries) {
    std::string zip = work.path() + "/folders.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('docs/', '')\n"
                          "z.writestr('docs/sub/', '')\n"
                          "z.writestr('a/b/c.txt', 'implicit folders')\n"
                          "z.close()",
                          Quote(zip)));
    Load(zip);
    ExtractAll();
    EXPECT_TRUE(fs::is_directory(out + "/docs/sub"));
    EXPECT_EQ(ReadHostFile(out + "/a/b/c.txt"), "implicit folders");
    // A status line for each entry, folders included, each with its full path.
    std::vector<std::string> statuses = StatusTexts(reports);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], " Copying: " + HostAsDos(out) + "\\docs");
    EXPECT_EQ(statuses[2], " Copying: " + HostAsDos(out) + "\\a\\b\\c.txt");
    EXPECT_TRUE(FinishedWith(1));
}

// The folder attribute (or a Unix folder mode) makes a folder of an entry without data only:
// one that holds data, stored or deflated, is a file of that data, as unzip writes it.
TEST_F(Driver, TheFolderAttributeMakesAFolderOfAnEmptyEntryOnlyWhereNoUnixTypeSaysFile) {
    struct {
        const char* name;
        int host;  // 0: MS-DOS, 3: Unix
        unsigned attributes;
        const char* data;  // nullptr: a folder is made
        bool deflate;
    } cases[] = {
        {"dos_stored", 0, 0x10, "123456789", false},
        {"dos_deflated", 0, 0x10, "deflated deflated deflated", true},
        {"dos_empty", 0, 0x10, nullptr, false},
        {"unix_data", 3, (040755u << 16) | 0x10, "unix data", false},
        {"unix_empty", 3, (040750u << 16) | 0x10, nullptr, false},
        {"unix_empty_file", 3, (0100644u << 16) | 0x10, "", false},
        {"slash/", 0, 0x10, nullptr, false},
    };
    std::string list;
    for (const auto& c : cases)
        list += std::string(c.name) + " " + std::to_string(c.host) + " " +
                std::to_string(c.attributes) + " " + (c.deflate ? "8" : "0") + " " +
                (c.data ? c.data : "") + "\n";
    std::string zip = work.path() + "/flags.zip", spec = work.Write("flags", list);
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "for line in open(sys.argv[2]).read().splitlines():\n"
                          "  name,host,attributes,method,data=line.split(' ',4)\n"
                          "  i=zipfile.ZipInfo(name,(2001,2,3,4,5,6))\n"
                          "  i.create_system,i.external_attr=int(host),int(attributes)\n"
                          "  i.compress_type=int(method)\n"
                          "  z.writestr(i,data)\n"
                          "z.close()",
                          Quote(zip) + " " + Quote(spec)));
    Load(zip);
    ExtractAll();
    EXPECT_TRUE(FinishedWith(1));
    EXPECT_EQ(sfx.notExtractedCount, 0);
    for (const auto& c : cases) {
        const std::string path = out + "/" + c.name;
        if (c.data)
            EXPECT_TRUE(fs::is_regular_file(path) && ReadHostFile(path) == c.data) << c.name;
        else
            EXPECT_TRUE(fs::is_directory(path)) << c.name;
    }
    EXPECT_EQ(fs::status(out + "/unix_data").permissions(), static_cast<fs::perms>(0755));
}

// The archive is cut short after the start-up read its directory (a disk taken out, a file
// replaced): the run stops at the first header it cannot read, says so, and ends with the
// entries it could not reach counted as not extracted.
TEST_F(Driver, ADirectoryCutShortStopsTheRun) {
    for (int i = 0; i < 40; i++)
        content.Write("f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    std::string zip = Zip("zip -q {} f*.txt");
    Load(zip);
    ASSERT_EQ(sfx.entryCount, 40);
    std::string exe = work.path() + "/setup.exe";
    fs::resize_file(exe, fs::file_size(exe) - 22 - 1500);  // the end record and some headers
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find("directory is damaged or incomplete"), std::string::npos)
            << s.describe();
        s.clickButton("OK");
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/f0.txt"), "file 0");
    EXPECT_EQ(sfx.cancelRequested, 0);
    EXPECT_TRUE(FinishedWith(1));
    LONG extracted = 0;
    for (int i = 0; i < 40; i++) extracted += fs::exists(out + "/f" + std::to_string(i) + ".txt");
    EXPECT_GT(extracted, 0);
    EXPECT_EQ(sfx.notExtractedCount, 40 - extracted);
    EXPECT_EQ(sfx.destDir, HostAsDos(out));
}

// A read-only file that bears a folder entry's name gives way to the folder.
TEST_F(Driver, AFileInAFoldersPlaceGivesWay) {
    std::string zip = work.path() + "/folder.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('docs/', '')\n"
                          "z.writestr('docs/a.txt', 'inside')\n"
                          "z.close()",
                          Quote(zip)));
    std::string stale = dest.Write("out/docs", "a file where the folder goes");
    chmod(stale.c_str(), 0444);
    Load(zip);
    ExtractAll();
    EXPECT_TRUE(fs::is_directory(out + "/docs"));
    EXPECT_EQ(ReadHostFile(out + "/docs/a.txt"), "inside");
    EXPECT_TRUE(FinishedWith(1));
}

// Progress climbs to 1000 per mille, deflated or stored; the stored copy's blocks (the large
// file takes three) count as the decoder's windows do.
class Progress : public Driver, public ::testing::WithParamInterface<const char*> {};

TEST_P(Progress, ReachesTheWholeInPerMille) {
    FillContent(content);
    std::string large;
    for (LONG i = 0; i < 2 * StoredCopyBlock + 5000; i++)
        large += static_cast<char>((i * 31 + i / 4099) & 0xFF);
    content.Write("bin/large.bin", large);
    Load(Zip(std::string("zip -q -r ") + GetParam() + " {} ."));
    ExtractAll();
    LONG last = -1;
    for (const Report& r : reports) {
        if (r.message != WM_EXTRACT_STATUS) continue;
        EXPECT_GE(r.value, last);
        EXPECT_LE(r.value, 1000);
        last = r.value;
    }
    EXPECT_EQ(last, 1000);
    EXPECT_EQ(sfx.bytesDone, sfx.totalSize);
    EXPECT_EQ(ReadHostFile(out + "/bin/large.bin"), large);
}

INSTANTIATE_TEST_SUITE_P(Deflated, Progress, ::testing::Values("-6"));
INSTANTIATE_TEST_SUITE_P(Stored, Progress, ::testing::Values("-0"));

// Nothing to copy: every status line carries progress 0.
TEST_F(Driver, NoBytesToCopyMeansProgressZero) {
    std::string zip = work.path() + "/nothing.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('folder/', '')\n"
                          "z.writestr('folder/empty.txt', '')\n"
                          "z.writestr('empty2.txt', '')\n"
                          "z.close()",
                          Quote(zip)));
    Load(zip);
    ASSERT_EQ(sfx.totalSize, 0);
    ExtractAll();
    EXPECT_EQ(StatusTexts(reports).size(), 3u);
    for (const Report& r : reports) {
        if (r.message == WM_EXTRACT_STATUS) {
            EXPECT_EQ(r.value, 0) << r.text;
        }
    }
    EXPECT_TRUE(fs::exists(out + "/folder/empty.txt"));
    EXPECT_TRUE(FinishedWith(1));
}

// Cancel reaches the run through `cancelRequested`, which the progress page's Cancel sets
// while the run pumps messages. Seen at the top of a pass, it brings " Copy Canceled" and the
// cancel report; seen inside a file, the run stops after it without a report.
TEST_F(Driver, CancelDuringTheRun) {
    std::string text;
    for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    content.Write("big.txt", text);
    std::string zip = work.path() + "/cancel.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED)\n"
                          "z.writestr('first/', '')\n"
                          "z.write(sys.argv[2], 'big.txt')\n"
                          "z.writestr('last.txt', 'last')\n"
                          "z.close()",
                          Quote(zip) + " " + Quote(content.path() + "/big.txt")));
    struct Case {
        const char* label;
        bool (*when)(const Report&);  // the report at which the user cancels
        bool reported;                // the run ends with " Copy Canceled" and a 0
    };
    const Case cases[] = {
        {"between entries",
         [](const Report& r) { return r.text.find("first") != std::string::npos; }, true},
        {"inside a file",
         [](const Report& r) { return r.message == WM_EXTRACT_STATUS && r.text.empty(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CloseArchive();
        fs::remove_all(out);
        reports.clear();
        Load(zip);
        bool (*when)(const Report&) = c.when;
        onReport = [when](const Report& r) {
            if (when(r)) sfx.cancelRequested = 1;
        };
        ExtractAll();
        onReport = nullptr;
        EXPECT_EQ(sfx.cancelRequested, 1);
        EXPECT_FALSE(fs::exists(out + "/last.txt"));
        EXPECT_EQ(sfx.destDir, HostAsDos(out));
        EXPECT_FALSE(FinishedWith(1));
        if (c.reported) {
            ASSERT_GE(reports.size(), 2u);
            EXPECT_EQ(reports[reports.size() - 2].text, " Copy Canceled");
            EXPECT_TRUE(FinishedWith(0));
            EXPECT_FALSE(fs::exists(out + "/big.txt"));
        } else {
            for (const Report& r : reports) EXPECT_NE(r.message, WM_EXTRACT_FINISHED);
        }
    }
}

class Overwrite : public Driver {
  protected:
    void SetUp() override {
        Driver::SetUp();
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            content.Write(name, std::string("new ") + name);
            dest.Write(std::string("out/") + name, "old");
        }
        Load(Zip("zip -q {} one.txt two.txt three.txt"), "--confirm-overwrite");
    }
    std::string Text(const char* name) { return ReadHostFile(out + "/" + name); }
};

TEST_F(Overwrite, YesReplacesAndNoKeeps) {
    ScriptedUser user;
    user.then([this](Screen& s) {
        // The question names the full destination path between double quotes.
        HWND dialog = s.window("Confirm Overwrite");
        ASSERT_NE(dialog, 0);
        std::string text = s.text(s.controlById(MessageLabel, dialog));
        EXPECT_NE(text.find("\"" + HostAsDos(out) + "\\one.txt\""), std::string::npos) << text;
        s.clickButton("&Yes");
    });
    user.answer("Confirm Overwrite", "&No");
    user.answer("Confirm Overwrite", "&Yes");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(Text("one.txt"), "new one.txt");
    EXPECT_EQ(Text("two.txt"), "old");
    EXPECT_EQ(Text("three.txt"), "new three.txt");
    EXPECT_TRUE(FinishedWith(1));
}

TEST_F(Overwrite, YesToAllStopsAsking) {
    ScriptedUser user;
    user.answer("Confirm Overwrite", "&Yes to All");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        EXPECT_EQ(Text(name), std::string("new ") + name);
    EXPECT_EQ(sfx.confirmOverwrite, 0);
}

// Archive names are in the DOS code page: byte 0x82 is "é" there but "‚" in the Windows one,
// so the existing file is only found when the name is converted before the kernel's open.
TEST_F(Driver, OverwriteQuestionForANameOutsideAscii) {
    std::string zip = work.path() + "/oem.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "i=zipfile.ZipInfo('caf#.txt')\n"
                          "i.create_system=0\n"  // an MS-DOS name: code page 437
                          "z.writestr(i, 'new')\n"
                          "z.close()\n"
                          "b=open(sys.argv[1],'rb').read().replace(b'caf#.txt', b'caf\\x82.txt')\n"
                          "open(sys.argv[1],'wb').write(b)",
                          Quote(zip)));
    dest.Write("out/caf\xc3\xa9.txt", "old");
    Load(zip, "--confirm-overwrite");
    ScriptedUser user;
    user.answer("Confirm Overwrite", "&No");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/caf\xc3\xa9.txt"), "old");
    EXPECT_TRUE(FinishedWith(1));
}

TEST_F(Driver, ReadOnlyFileReplacedWithoutQuestion) {
    content.Write("ro.txt", "fresh");
    std::string old = dest.Write("out/ro.txt", "stale");
    chmod(old.c_str(), 0444);
    Load(Zip("zip -q {} ro.txt"));
    ExtractAll();
    EXPECT_EQ(ReadHostFile(out + "/ro.txt"), "fresh");
    EXPECT_TRUE(FinishedWith(1));
}

class Blocked : public Driver {
  protected:
    // The first entry's place is taken by a folder that holds a file, so it cannot be made.
    void SetUp() override {
        Driver::SetUp();
        content.Write("first.txt", "1");
        content.Write("second.txt", "2");
        fs::create_directories(out + "/first.txt");
        dest.Write("out/first.txt/keep", "x");
        Load(Zip("zip -q {} first.txt second.txt"));
    }
};

TEST_F(Blocked, YesRetriesThenNoGoesOn) {
    ScriptedUser user;
    user.then([this](Screen& s) {
        HWND box = s.window("Extraction Error");
        ASSERT_NE(box, 0);
        EXPECT_NE(s.describe().find(HostAsDos(out) + "\\first.txt (it could not be written: a "
                                                     "folder stands in its place)"),
                  std::string::npos)
            << s.describe();
        s.clickButton("Yes");
    });
    user.answer("Extraction Error", "No");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/second.txt"), "2");
    EXPECT_TRUE(fs::is_directory(out + "/first.txt"));
    EXPECT_TRUE(FinishedWith(1));
}

TEST_F(Blocked, CancelEndsTheRun) {
    ScriptedUser user;
    user.answer("Extraction Error", "Cancel");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_FALSE(fs::exists(out + "/second.txt"));
    EXPECT_EQ(sfx.cancelRequested, 1);
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports[reports.size() - 2].text, " Copy Canceled");
    EXPECT_TRUE(FinishedWith(0));
    EXPECT_EQ(sfx.destDir, HostAsDos(out));  // the folder as it was before the run
}

// Whether the password passes the one-byte test of the entry's encryption header.
bool PassesCheck(const ZipEntryBytes& e, const std::string& password) {
    CopyString(sfx.password, password.c_str(), sizeof sfx.password);
    bool passes = CheckPassword(reinterpret_cast<const uint8_t*>(e.data.data()),
                                PasswordCheckValue(e.localFlags, e.localCrc, e.localTime));
    ClearSecret(sfx.password, sizeof sfx.password);
    return passes;
}

// Zips the files with Info-ZIP, one command per password. The headers are random and a
// wrong password passes the test one time in 256: the zip is made again until none of the
// others passes for an entry, so the prompts come exactly when the test expects them.
std::string ZipWithPasswords(const std::string& folder, const std::string& zip,
                             const std::vector<std::pair<std::string, std::string>>& files,
                             const std::vector<std::string>& wrong = {}) {
    for (int attempt = 0; attempt < 50; attempt++) {
        fs::remove(zip);
        for (const auto& [file, password] : files)
            EXPECT_TRUE(RunShell("cd " + Quote(folder) + " && zip -q -P " + Quote(password) + " " +
                                 Quote(zip) + " " + Quote(file)));
        std::vector<ZipEntryBytes> entries = ReadZipEntries(zip);
        bool clean = entries.size() == files.size();
        for (size_t i = 0; clean && i < entries.size(); i++) {
            std::vector<std::string> others = wrong;
            for (const auto& f : files)
                if (f.second != files[i].second) others.push_back(f.second);
            for (const std::string& other : others)
                if (PassesCheck(entries[i], other)) clean = false;
        }
        if (clean) return zip;
    }
    ADD_FAILURE() << "no zip without a chance match of a wrong password";
    return zip;
}

TEST_F(Driver, TwoPasswordsTwoPrompts) {
    content.Write("a.txt", std::string(3000, 'a'));
    content.Write("b.txt", std::string(3000, 'b'));
    Load(ZipWithPasswords(content.path(), work.path() + "/two.zip",
                          {{"a.txt", "first"}, {"b.txt", "second"}}));
    ScriptedUser user;
    user.then([](Screen& s) {
        s.type("first");
        s.pressEnter();
    });
    user.then([](Screen& s) {
        // The field starts empty again and shows no earlier password.
        EXPECT_EQ(s.focusText(), "");
        s.type("second");
        s.pressEnter();
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/a.txt"), std::string(3000, 'a'));
    EXPECT_EQ(ReadHostFile(out + "/b.txt"), std::string(3000, 'b'));
    EXPECT_STREQ(sfx.password, "second");
}

TEST_F(Driver, WrongPasswordAsksAgainAndCancelStops) {
    content.Write("a.txt", "secret text");
    Load(ZipWithPasswords(content.path(), work.path() + "/one.zip", {{"a.txt", "right"}},
                          {"wrong"}));
    ScriptedUser user;
    user.then([](Screen& s) {
        s.type("wrong");
        s.pressEnter();
    });
    user.answer("Vellorin Self-Extracting Archive", "Cancel");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.cancelRequested, 1);
    EXPECT_FALSE(fs::exists(out + "/a.txt"));
    // The run ends at once, with no report after the entry's status line.
    EXPECT_EQ(Messages(), std::vector<UINT>{WM_EXTRACT_STATUS});
    EXPECT_EQ(sfx.destDir, HostAsDos(out));
}

// A wrong password that happens to pass the one-byte test yields data that fails to inflate
// (deflated) or to match the CRC-32 (stored): the entry fails as damaged, the question naming
// the password as a cause, and the password is forgotten so that the retry asks again.
TEST_F(Driver, WrongPasswordPassingTheTestIsCaughtAndAskedAgain) {
    std::string text;
    for (int i = 0; i < 500; i++) text += "confidential line " + std::to_string(i) + "\n";
    content.Write("a.txt", text);
    for (const char* level : {"-0", "-6"}) {
        SCOPED_TRACE(level);
        std::string zip = Zip(std::string("zip -q ") + level + " -P right {} a.txt",
                              std::string("lucky") + level + ".zip");
        ZipEntryBytes entry = ReadZipEntries(zip).at(0);
        std::string lucky;
        for (int i = 0; lucky.empty() && i < 100000; i++)
            if (PassesCheck(entry, "guess" + std::to_string(i)))
                lucky = "guess" + std::to_string(i);
        ASSERT_FALSE(lucky.empty());
        CloseArchive();
        fs::remove_all(out);
        reports.clear();
        Load(zip);
        ScriptedUser user;
        user.then([lucky](Screen& s) {
            s.type(lucky);
            s.pressEnter();
        });
        user.then([](Screen& s) {
            EXPECT_NE(s.describe().find("damaged, or the password may be wrong"), std::string::npos)
                << s.describe();
            s.clickButton("Yes");
        });
        user.then([](Screen& s) {
            EXPECT_EQ(s.title(), "Vellorin Self-Extracting Archive");
            s.type("right");
            s.pressEnter();
        });
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(ReadHostFile(out + "/a.txt"), text);
        EXPECT_STREQ(sfx.password, "right");
        EXPECT_TRUE(FinishedWith(1));
    }
}

// Flips one byte of the entry's stored data in the zip.
void Damage(const std::string& zip, const std::string& entry, size_t at) {
    std::vector<uint8_t> bytes = ReadBytes(zip);
    for (const ZipEntryBytes& e : ReadZipEntries(zip))
        if (e.name == entry) bytes[e.dataOffset + at] ^= 0x20;
    WriteBytes(zip, bytes);
}

TEST_F(Driver, DamagedDataCaughtByItsCrc) {
    content.Write("bad.txt", std::string(4000, 'q'));
    content.Write("good.txt", "fine");
    std::string zip = Zip("zip -q -0 {} bad.txt good.txt");
    Damage(zip, "bad.txt", 100);
    Load(zip);
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find("damaged or could not be written"), std::string::npos)
            << s.describe();
        s.clickButton("No");
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/good.txt"), "fine");
    EXPECT_TRUE(FinishedWith(1));
}

// Written to a stream that cannot seek, the local headers hold sizes of 0 and a data
// descriptor follows each entry's data; the central directory has the real sizes.
TEST_F(Driver, StoredEntriesWithDataDescriptors) {
    std::string zip = work.path() + "/streamed.zip";
    ASSERT_TRUE(
        RunPython("import zipfile,sys\n"
                  "class Stream:\n"
                  "    def __init__(s, f): s.f = f\n"
                  "    def write(s, b): return s.f.write(b)\n"
                  "    def flush(s): pass\n"
                  "z=zipfile.ZipFile(Stream(open(sys.argv[1],'wb')),'w',zipfile.ZIP_STORED)\n"
                  "z.writestr('a.txt', 'stored with a descriptor\\n' * 40)\n"
                  "z.writestr('b.txt', 'second')\n"
                  "z.close()",
                  Quote(zip)));
    ASSERT_EQ(ReadZipEntries(zip).at(0).localFlags & 8, 8);
    Load(zip);
    ExtractAll();
    std::string expected;
    for (int i = 0; i < 40; i++) expected += "stored with a descriptor\n";
    EXPECT_EQ(ReadHostFile(out + "/a.txt"), expected);
    EXPECT_EQ(ReadHostFile(out + "/b.txt"), "second");
    EXPECT_TRUE(FinishedWith(1));
}

TEST_F(Driver, NamesThatLeaveTheFolderAreSkipped) {
    std::string zip = work.path() + "/slip.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "z.writestr('../escape.txt', 'x')\n"
                          "z.writestr('docs/../../escape2.txt', 'x')\n"
                          "z.writestr('inside.txt', 'ok')\n"
                          "z.close()",
                          Quote(zip)));
    Load(zip);
    ExtractAll();
    EXPECT_EQ(ReadHostFile(out + "/inside.txt"), "ok");
    EXPECT_FALSE(fs::exists(dest.path() + "/escape.txt"));
    EXPECT_FALSE(fs::exists(dest.path() + "/escape2.txt"));
    EXPECT_TRUE(FinishedWith(1));
}

// Paths as long as the host takes, below a destination deep enough that a DOS-sized buffer
// would refuse every entry: each extracted with its time and mode (a link keeps the time it
// was made at, as unzip leaves it), and only what the host cannot take refused, with its
// message.
TEST_F(Driver, PathsAsLongAsTheHostTakesAreExtracted) {
    std::string deep = out;
    for (int i = 0; i < 3; i++) deep += "/" + std::string(200, static_cast<char>('a' + i));
    fs::create_directories(deep);
    // Folders of 49 bytes ("f0...": 48 and a "/") down to a host path of `total` bytes.
    auto pathOf = [&deep](size_t total, const std::string& leaf) {
        std::string name;
        while (deep.size() + 1 + name.size() + 50 + leaf.size() <= total)
            name += "f" + std::string(47, static_cast<char>('0' + name.size() / 49 % 10)) + "/";
        name += std::string(total - deep.size() - 1 - name.size() - leaf.size(), 'p') + leaf;
        return name;
    };
    struct Case {
        std::string name;
        const char* kind;    // "file", "folder" or "link" (to file.txt beside it)
        const char* reason;  // nullptr: extracted
    };
    const std::string longest = pathOf(4095, "/file.txt");
    const Case cases[] = {
        {"sub/" + std::string(200, 'n') + ".txt", "file", nullptr},
        {"sub/" + std::string(255, 'm'), "file", nullptr},
        {pathOf(4000, ".txt"), "file", nullptr},
        {longest, "file", nullptr},
        {longest.substr(0, longest.size() - 8) + "link", "link", nullptr},  // its time: unzip's
        {pathOf(4095, "/folder"), "folder", nullptr},
        {pathOf(4096, ".txt"), "file", "its name is too long for the destination folder"},
        {"sub/" + std::string(256, 'o'), "file",
         "a file or folder name in it is longer than 255 bytes"},
        {"short.txt", "file", nullptr},
    };
    std::string list;
    for (const Case& c : cases) list += c.kind + std::string(" ") + c.name + "\n";
    std::string zip = work.path() + "/long.zip", names = work.Write("names", list);
    ASSERT_TRUE(
        RunPython("import zipfile,sys\n"
                  "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                  "for line in open(sys.argv[2]).read().splitlines():\n"
                  "  kind,name=line.split(' ',1)\n"
                  "  i=zipfile.ZipInfo(name+('/' if kind=='folder' else ''),(2001,2,3,4,5,6))\n"
                  "  i.create_system=3\n"
                  "  i.external_attr={'file':0o100640,'folder':0o40750,'link':0o120777}[kind]<<16\n"
                  "  z.writestr(i,'file.txt' if kind=='link' else name[-20:])\n"
                  "z.close()",
                  Quote(zip) + " " + Quote(names)));
    Load(zip);
    sfx.longNames = 1;
    CopyString(sfx.destDir, HostAsDos(deep).c_str(), sizeof sfx.destDir);
    ScriptedUser user;
    for (const char* text : {"too long for the destination", "longer than the 255 bytes"})
        user.then([text](Screen& s) {
            EXPECT_NE(s.describe().find(text), std::string::npos) << s.describe().substr(0, 300);
            s.clickButton("OK");
        });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    struct tm local = {};
    local.tm_year = 101, local.tm_mon = 1, local.tm_mday = 3;
    local.tm_hour = 4, local.tm_min = 5, local.tm_sec = 6, local.tm_isdst = -1;
    const time_t stamped = mktime(&local);
    int refused = 0;
    for (const Case& c : cases) {
        const std::string path = deep + "/" + c.name;
        const std::string what = std::string(c.kind) + " of " + std::to_string(path.size());
        struct stat st;
        if (c.reason) {
            EXPECT_NE(lstat(path.c_str(), &st), 0) << what;
            ASSERT_LT(refused, sfx.notExtractedCount);
            EXPECT_STREQ(sfx.notExtracted[refused].reason, c.reason) << what;
            refused++;
            continue;
        }
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << what;
        if (std::string(c.kind) != "link") {
            EXPECT_EQ(st.st_mtime, stamped) << what;
        }
        if (std::string(c.kind) == "file") {
            EXPECT_EQ(ReadHostFile(path),
                      c.name.size() > 20 ? c.name.substr(c.name.size() - 20) : c.name);
            EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
        } else if (std::string(c.kind) == "folder") {
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << what;
            EXPECT_EQ(st.st_mode & 07777, 0750u) << what;
        } else {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << what;
        }
    }
    EXPECT_EQ(sfx.notExtractedCount, refused);
    EXPECT_TRUE(FinishedWith(1));
}

}  // namespace
