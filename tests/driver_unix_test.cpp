// Trees as Linux keeps them, extracted end to end: exact case, Unix modes, symbolic links,
// UTC times, links planted in the destination, and a folder entry over a file. Archives come
// from Info-ZIP, Python, 7-Zip and bsdtar, and unzip extracts the same zip as the oracle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "archive/driver.h"
#include "archive/state.h"
#include "platform/windows.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

// The time zone of the test process for as long as it lives.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        const char* old = getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    bool had_;
    std::string old_;
};

class UnixTree : public ExtractionTest {
  protected:
    void TearDown() override {
        unsetenv("W16_WINVER");
        ExtractionTest::TearDown();
    }
    // Loads the self-extractor, extracting into out as D:\out: a short name, so that the 8.3
    // mode names the same folder.
    void Load(const std::string& zip, const std::string& options = "") {
        ExtractionTest::Load(zip, options);
        CopyString(sfx.destDir, "D:\\out", sizeof sfx.destDir);
    }
    // A zip written by a Python script; `z` is the open ZipFile, `link(name, target)` adds a
    // link entry as Info-ZIP writes one, `folder(name, mode)` a folder entry made on Unix;
    // both are dated EntryTime() and carry no extended timestamp.
    std::string PythonZip(const std::string& body) {
        std::string zip = work.path() + "/python.zip";
        EXPECT_TRUE(RunPython("import zipfile,sys\n"
                              "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                              "def link(name,target):\n"
                              "    i=zipfile.ZipInfo(name,(2001,9,9,1,46,40))\n"
                              "    i.create_system=3\n"
                              "    i.external_attr=0o120777<<16\n"
                              "    z.writestr(i,target)\n"
                              "def folder(name,mode):\n"
                              "    i=zipfile.ZipInfo(name,(2001,9,9,1,46,40))\n"
                              "    i.create_system=3\n"
                              "    i.external_attr=(0o40000|mode)<<16|0x10\n"
                              "    z.writestr(i,'')\n" +
                                  body + "z.close()\n",
                              Quote(zip)));
        return zip;
    }

    MappedDrive driveD{'D', dest.path()};
};

// Everything below a folder as lstat sees it, bytes and link targets included.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        lstat(entry.path().c_str(), &st);
        std::string value = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtime) + " ";
        if (S_ISLNK(st.st_mode)) value += fs::read_symlink(entry.path()).string();
        if (S_ISREG(st.st_mode)) value += ReadHostFile(entry.path().string());
        tree[entry.path().lexically_relative(root).string()] = value;
    }
    return tree;
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

time_t TimeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// The MS-DOS local time of the entries PythonZip's link and folder write.
time_t EntryTime() {
    struct tm local = {};
    local.tm_year = 101, local.tm_mon = 8, local.tm_mday = 9;
    local.tm_hour = 1, local.tm_min = 46, local.tm_sec = 40;
    local.tm_isdst = -1;
    return mktime(&local);
}

// ---------------------------------------------------------------------------------------------
// Archives of real tools against unzip

constexpr time_t Made = 1000000000;  // 2001-09-09 01:46:40 UTC, an even second

// Run bits, read-only and setuid files, case pairs of files and folders, a read-only folder
// with contents, links to a file and to a folder inside the tree; every time set to Made.
void FillUnixContent(TempDir& content) {
    const std::string root = content.path();
    auto file = [&](const std::string& name, const std::string& data, mode_t mode) {
        std::string path = content.Write(name, data);
        chmod(path.c_str(), mode);
    };
    file("run.sh", "#!/bin/sh\necho hello\n", 0755);
    file("plain.txt", "plain\n", 0644);
    file("locked.txt", "read-only\n", 0444);
    file("setuid.bin", "setuid\n", 04755);
    file("a.txt", "lower\n", 0644);
    file("A.txt", "upper\n", 0644);
    file("Docs/one.txt", "in Docs\n", 0644);
    file("docs/two.txt", "in docs\n", 0644);
    file("shut/inside.txt", "in a read-only folder\n", 0644);
    symlink("plain.txt", (root + "/link.txt").c_str());
    symlink("../Docs", (root + "/docs/up").c_str());
    chmod((root + "/shut").c_str(), 0555);
    chmod((root + "/Docs").c_str(), 0750);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct timespec times[2] = {{Made, 0}, {Made, 0}};
        utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

struct ToolCase {
    const char* label;
    const char* tool;
    const char* command;  // run in the content folder under TZ=UTC; {} is the zip
    bool utcField;        // the tool writes a UTC time: every time is Made wherever extracted
    bool unzipTimes;      // unzip reads that time too (it passes over the NTFS field)
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }

class UnixTools : public UnixTree, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(UnixTools, ExtractLikeUnzipInAnotherTimeZone) {
    const ToolCase& c = GetParam();
    if (!HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
    FillUnixContent(content);
    std::string zip = work.path() + "/tool.zip", command = c.command;
    command.replace(command.find("{}"), 2, Quote(zip));
    int status;
    std::string output =
        RunCommand("cd " + Quote(content.path()) + " && TZ=UTC " + command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << output;

    TimeZone zone("Asia/Tokyo");  // nine hours from where the archive was made
    Load(zip);
    ScriptedUser user;
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    std::string oracle = dest.path() + "/unzip";
    ASSERT_TRUE(RunShell("TZ=Asia/Tokyo unzip -q -o " + Quote(zip) + " -d " + Quote(oracle)));
    ExpectSameUnixTree(out, oracle, c.unzipTimes);
    // Two files and two folders whose names differ only in case.
    EXPECT_EQ(ReadHostFile(out + "/a.txt"), "lower\n");
    EXPECT_EQ(ReadHostFile(out + "/A.txt"), "upper\n");
    EXPECT_EQ(ModeOf(out + "/setuid.bin") & 07777, 0755u);
    if (c.utcField) {
        for (const char* name : {"run.sh", "A.txt", "Docs", "docs/two.txt", "shut"}) {
            struct stat st;
            ASSERT_EQ(stat((out + "/" + name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mtime, Made) << name;
        }
    }

    // A set, which holds only the local headers, keeps what the single file does: modes,
    // links and times, those the tool wrote in its central headers alone too.
    const std::string single = dest.path() + "/single";
    CloseArchive();
    fs::rename(out, single);
    fs::create_directories(out);
    reports.clear();
    Load(zip, "--volume-size " + std::to_string(fs::file_size(BuildPath("sfxstub")) + 200000));
    ASSERT_EQ(sfx.multiVolume, 1);
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    ExpectSameUnixTree(out, single);
}

const ToolCase toolCases[] = {
    {"infozip", "zip", "zip -q -r -y {} .", true, true},
    {"python", "python3",
     "python3 -c \"import zipfile,os,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED);"
     "[z.write(os.path.join(r,n)) for r,d,f in os.walk('.') for n in d+f];z.close()\" {}",
     false, true},
    {"sevenzip", "7z", "7z a -bd -bso0 -tzip -snl {} .", true, false},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf {} .", true, true},
};
INSTANTIATE_TEST_SUITE_P(Archives, UnixTools, ::testing::ValuesIn(toolCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Files already there whose names differ from an entry's only in case stay as they are, and
// one entry touches one file: its own. No folder of another case is taken at any depth, made
// by the run or there before (the zip has no folder entries, as `zip -D` writes it).
TEST_F(UnixTree, AnEntryNeverTakesAFileOfAnotherCase) {
    std::string zip = PythonZip("z.writestr('A.txt','entry')\n"
                                "z.writestr('DOCS/x.txt','in DOCS')\n"
                                "z.writestr('Src/lib/util.c','in Src')\n"
                                "z.writestr('src/lib/util.c','in src')\n"
                                "z.writestr('deep/sub/y.txt','in deep')\n");
    dest.Write("out/a.txt", "lower");
    dest.Write("out/A.TXT", "upper");
    dest.Write("out/docs/x.txt", "in docs");
    dest.Write("out/Deep/sub/y.txt", "in Deep");
    Load(zip, "--confirm-overwrite");  // no question: no file of the entry's name is there
    ScriptedUser user;
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/a.txt"), "lower");
    EXPECT_EQ(ReadHostFile(out + "/A.TXT"), "upper");
    EXPECT_EQ(ReadHostFile(out + "/A.txt"), "entry");
    EXPECT_EQ(ReadHostFile(out + "/docs/x.txt"), "in docs");
    EXPECT_EQ(ReadHostFile(out + "/DOCS/x.txt"), "in DOCS");
    EXPECT_EQ(ReadHostFile(out + "/Src/lib/util.c"), "in Src");
    EXPECT_EQ(ReadHostFile(out + "/src/lib/util.c"), "in src");
    EXPECT_EQ(ReadHostFile(out + "/Deep/sub/y.txt"), "in Deep");
    EXPECT_EQ(ReadHostFile(out + "/deep/sub/y.txt"), "in deep");
}

// ---------------------------------------------------------------------------------------------
// Link entries

class LinkEntries : public UnixTree, public ::testing::WithParamInterface<const char*> {};

TEST_P(LinkEntries, OnlyThoseThatStayInsideAreMade) {
    const bool longNames = std::string(GetParam()) == "3.95";
    setenv("W16_WINVER", GetParam(), 1);
    std::string zip = PythonZip("z.writestr('target.txt','the target')\n"
                                "link('in.lnk','target.txt')\n"
                                "link('sub/up.lnk','../target.txt')\n"
                                "link('out.lnk','../outside.txt')\n"
                                "link('sub/out2.lnk','../../x')\n"
                                "link('abs.lnk','/etc/passwd')\n"
                                "link('sub/trick.lnk','.././../x')\n"
                                "link('sub/climb.lnk','d/../../../x')\n"
                                "link('./'*17+'dots.lnk','../'*16+'x')\n"
                                "link('a/./././dots2.lnk','../../../x')\n"
                                "link('a//////empty.lnk','../../../../x')\n");
    Load(zip);
    ScriptedUser user;
    int refused = longNames ? 8 : 10;
    for (int i = 0; i < refused; i++)
        user.then([](Screen& s) {
            EXPECT_NE(s.describe().find("leads outside the destination"), std::string::npos)
                << s.describe();
            s.clickButton("OK");
        });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    EXPECT_EQ(ReadHostFile(out + "/target.txt"), "the target");
    if (longNames) {
        EXPECT_EQ(fs::read_symlink(out + "/in.lnk"), "target.txt");
        EXPECT_EQ(fs::read_symlink(out + "/sub/up.lnk"), "../target.txt");
        EXPECT_EQ(ReadHostFile(out + "/sub/up.lnk"), "the target");
        EXPECT_EQ(TimeOf(out + "/in.lnk"), EntryTime());  // its MS-DOS time: no other is stored
    }
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(out))
        names.push_back(e.path().lexically_relative(out).string());
    std::sort(names.begin(), names.end());
    if (longNames)
        EXPECT_EQ(names,
                  (std::vector<std::string>{"a", "in.lnk", "sub", "sub/up.lnk", "target.txt"}));
    else
        EXPECT_EQ(names, (std::vector<std::string>{"a", "sub", "target.txt"}));  // no link in 8.3
}

INSTANTIATE_TEST_SUITE_P(LongAndShortNames, LinkEntries, ::testing::Values("3.95", "3.10"));

// A target longer than the 4095 bytes a link holds is refused for its length, not as one
// that leads outside; the longest that fits is made.
TEST_F(UnixTree, ALinkTargetTooLongToHoldIsToldSo) {
    std::string zip = PythonZip("link('fits.lnk','f'*4095)\n"
                                "link('one.lnk','x'*4096)\n"
                                "link('five.lnk','x'*5000)\n");
    Load(zip);
    ScriptedUser user;
    for (const char* name : {"one.lnk", "five.lnk"})
        user.then([name](Screen& s) {
            EXPECT_TRUE(s.control(std::string("The file D:\\out\\") + name +
                                  " could not be extracted: it is a link whose target is longer "
                                  "than the 4095 bytes a link holds."))
                << s.describe();
            s.clickButton("OK");
        });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(fs::read_symlink(out + "/fits.lnk"), std::string(4095, 'f'));
    ASSERT_EQ(sfx.notExtractedCount, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_STREQ(sfx.notExtracted[i].reason,
                     "it is a link whose target is longer than the 4095 bytes a link holds");
    EXPECT_STREQ(sfx.notExtracted[1].name, "five.lnk");
    EXPECT_FALSE(fs::exists(out + "/one.lnk") || fs::is_symlink(out + "/one.lnk"));
    EXPECT_FALSE(fs::exists(out + "/five.lnk") || fs::is_symlink(out + "/five.lnk"));
}

// A link entry over a file the user has there, extracted without a question: a link that is
// not made (it leads outside, its target is too long, or no link is made in 8.3) leaves the
// file as it was; one that is made replaces it.
struct LinkOverFileCase {
    const char* label;
    const char* winver;
    const char* target;  // Python text
    bool made;
};

void PrintTo(const LinkOverFileCase& c, std::ostream* os) { *os << c.label; }

class LinkOverFile : public UnixTree, public ::testing::WithParamInterface<LinkOverFileCase> {};

TEST_P(LinkOverFile, OnlyALinkMadeReplacesIt) {
    const LinkOverFileCase& c = GetParam();
    setenv("W16_WINVER", c.winver, 1);
    std::string zip = PythonZip(std::string("z.writestr('readme.txt','read me')\n"
                                            "link('current',") +
                                c.target + ")\n");
    dest.Write("out/current", "precious\n");
    Load(zip);
    ScriptedUser user;
    if (!c.made) user.answer("Extraction Error", "OK");
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/readme.txt"), "read me");
    if (c.made) {
        EXPECT_EQ(fs::read_symlink(out + "/current"), "readme.txt");
        EXPECT_EQ(sfx.notExtractedCount, 0);
        return;
    }
    EXPECT_FALSE(fs::is_symlink(out + "/current"));
    EXPECT_EQ(ReadHostFile(out + "/current"), "precious\n");
    ASSERT_EQ(sfx.notExtractedCount, 1);
    EXPECT_STREQ(sfx.notExtracted[0].name, "current");
    EXPECT_EQ(Snapshot(out).size(), 2u);  // nothing beside them
}

const LinkOverFileCase linkOverFileCases[] = {
    {"made", "3.95", "'readme.txt'", true},
    {"outside", "3.95", "'../../outside'", false},
    {"too_long", "3.95", "'x'*4096", false},
    {"short_names", "3.10", "'readme.txt'", false},
};
INSTANTIATE_TEST_SUITE_P(Targets, LinkOverFile, ::testing::ValuesIn(linkOverFileCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// Links planted in the destination

class PlantedLinks : public UnixTree, public ::testing::WithParamInterface<const char*> {};

TEST_P(PlantedLinks, NothingOutsideTheDestinationChanges) {
    setenv("W16_WINVER", GetParam(), 1);
    // 8.3 names, so that both modes write the same names.
    std::string zip = PythonZip("z.writestr('notes.txt','notes')\n"
                                "z.writestr('.pro','profile')\n"
                                "z.writestr('locked.txt','locked')\n"
                                "z.writestr('abs.txt','absolute')\n"
                                "z.writestr('sub/x.txt','x')\n"
                                "z.writestr('dir/','')\n"
                                "z.writestr('dir/y.txt','y')\n");
    const std::string outside = dest.path() + "/outside";
    dest.Write("outside/secret", "keep me\n");
    chmod(dest.Write("outside/locked", "read-only\n").c_str(), 0444);
    fs::create_directories(outside + "/folder");
    fs::create_directories(outside + "/folder2");
    auto plant = [&](const std::string& name, const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), (out + "/" + name).c_str()), 0) << name;
    };
    plant("notes.txt", "../outside/new");      // dangling
    plant(".pro", "../outside/secret");        // a hidden name
    plant("locked.txt", "../outside/locked");  // a read-only file outside
    plant("abs.txt", outside + "/secret");     // absolute
    plant("sub", "../outside/folder");         // a folder outside, on the way
    plant("dir", outside + "/folder2");        // a folder outside, where a folder goes
    auto before = Snapshot(outside);
    Load(zip);
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find("sub"), std::string::npos) << s.describe();
        s.clickButton("No");
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(Snapshot(outside), before);
    for (auto [name, data] : std::map<std::string, std::string>{{"notes.txt", "notes"},
                                                                {".pro", "profile"},
                                                                {"locked.txt", "locked"},
                                                                {"abs.txt", "absolute"},
                                                                {"dir/y.txt", "y"}}) {
        EXPECT_TRUE(S_ISREG(ModeOf(out + "/" + name))) << name;
        EXPECT_EQ(ReadHostFile(out + "/" + name), data) << name;
    }
    EXPECT_TRUE(S_ISDIR(ModeOf(out + "/dir")));
    EXPECT_TRUE(S_ISLNK(ModeOf(out + "/sub")));  // not entered, not replaced
}

INSTANTIATE_TEST_SUITE_P(LongAndShortNames, PlantedLinks, ::testing::Values("3.95", "3.10"));

// ---------------------------------------------------------------------------------------------
// Folders already there, and folders made in a shared group's folder

struct ExistingCase {
    const char* label;
    const char* entries;  // the PythonZip body
    const char* there;    // a folder below out made before the run, "" for out itself
    mode_t thereMode;
    bool keepExisting;   // -n
    const char* looked;  // the folder looked at after the run, "" for out itself
    mode_t expected;     // its mode, before the umask
    bool archiveTime;    // it has the entry's time, else the time it had before
};

void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.label; }

class ExistingFolders
    : public UnixTree,
      public ::testing::WithParamInterface<std::tuple<ExistingCase, const char*>> {};

// Only a folder the run made takes the entry's mode, attributes and time; a folder that was
// there (the destination among them) keeps its own, with -n or not. A made folder keeps the
// setgid bit it has from its parent.
TEST_P(ExistingFolders, KeepTheirModeAndTime) {
    const auto& [c, winver] = GetParam();
    setenv("W16_WINVER", winver, 1);
    constexpr time_t Before = 946684800;  // 2000-01-01 00:00:00 UTC
    const std::string there = c.there[0] ? out + "/" + c.there : out;
    fs::create_directories(there);
    ASSERT_EQ(chmod(there.c_str(), c.thereMode), 0);
    struct timespec times[2] = {{Before, 0}, {Before, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, there.c_str(), times, 0), 0);
    std::string zip = PythonZip(c.entries);
    Load(zip);
    sfx.keepExisting = c.keepExisting;
    if (c.keepExisting) sfx.confirmOverwrite = 1;
    const mode_t mask = umask(022);
    ScriptedUser user;
    ExtractAll();
    umask(mask);
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    EXPECT_EQ(sfx.notExtractedCount, 0);
    const std::string looked = c.looked[0] ? out + "/" + c.looked : out;
    EXPECT_EQ(ModeOf(looked) & 07777, c.expected & ~022u) << std::oct << ModeOf(looked);
    EXPECT_EQ(TimeOf(looked), c.archiveTime ? EntryTime() : Before);
}

const ExistingCase existingCases[] = {
    {"setgid_destination", "folder('docs/',0o755)\nz.writestr('docs/sub/a.txt','a')\n", "", 02775,
     false, "docs", 02755, true},
    {"setgid_made_as_parent_first", "z.writestr('docs/a.txt','a')\nfolder('docs/',0o750)\n", "",
     02775, false, "docs", 02750, true},
    {"existing_folder", "folder('conf/',0o755)\n", "conf", 0700, false, "conf", 0700, false},
    {"existing_folder_keep_existing", "folder('conf/',0o755)\n", "conf", 0700, true, "conf", 0700,
     false},
    {"dot_entry", "folder('./',0o700)\n", "", 0755, false, "", 0755, false},
    {"dot_entry_keep_existing", "folder('./',0o700)\n", "", 0755, true, "", 0755, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, ExistingFolders,
                         ::testing::Combine(::testing::ValuesIn(existingCases),
                                            ::testing::Values("3.95", "3.10")),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::string(std::get<1>(info.param)) == "3.10" ? "_short"
                                                                                    : "_long");
                         });

// ---------------------------------------------------------------------------------------------
// A folder entry over a file

struct FolderOverFileCase {
    const char* label;
    const char* options;
    const char* answer;  // to the overwrite question; null when none is asked
    bool replaced;
};

void PrintTo(const FolderOverFileCase& c, std::ostream* os) { *os << c.label; }

class FolderOverFile : public UnixTree, public ::testing::WithParamInterface<FolderOverFileCase> {};

TEST_P(FolderOverFile, AsksFirstWhenTheArchiveAsks) {
    const FolderOverFileCase& c = GetParam();
    std::string zip = PythonZip("z.writestr('docs/','')\n");
    dest.Write("out/docs", "a file where the folder goes");
    Load(zip, c.options);
    ScriptedUser user;
    if (c.answer) user.answer("Confirm Overwrite", c.answer);
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(fs::is_directory(out + "/docs"), c.replaced);
    if (!c.replaced) {
        EXPECT_EQ(ReadHostFile(out + "/docs"), "a file where the folder goes");
    }
}

const FolderOverFileCase folderCases[] = {
    {"no_question", "", nullptr, true},
    {"yes", "--confirm-overwrite", "&Yes", true},
    {"no", "--confirm-overwrite", "&No", false},
};
INSTANTIATE_TEST_SUITE_P(Options, FolderOverFile, ::testing::ValuesIn(folderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------------------------
// A link or a pipe where a file goes, when the archive asks before replacing (or -n)

struct StandingCase {
    const char* label;
    bool pipe;           // a pipe stands there, else a link to a file outside
    const char* answer;  // to the overwrite question; null for -n, which asks nothing
    bool replaced;
};

void PrintTo(const StandingCase& c, std::ostream* os) { *os << c.label; }

class StandingThere : public UnixTree, public ::testing::WithParamInterface<StandingCase> {};

// Asked about as a file is, and kept unless the answer is Yes; never opened (a pipe would
// wait for a writer) nor followed.
TEST_P(StandingThere, IsAskedAboutAsAFileIs) {
    const StandingCase& c = GetParam();
    std::string zip = PythonZip("z.writestr('notes.txt','from the archive')\n"
                                "z.writestr('after.txt','after')\n");
    dest.Write("outside/secret", "keep me\n");
    const std::string place = out + "/notes.txt";
    if (c.pipe)
        ASSERT_EQ(mkfifo(place.c_str(), 0600), 0);
    else
        ASSERT_EQ(symlink("../outside/secret", place.c_str()), 0);
    Load(zip, "--confirm-overwrite");
    if (!c.answer) sfx.keepExisting = 1;
    ScriptedUser user;
    if (c.answer) user.answer("Confirm Overwrite", c.answer);
    alarm(60);  // a run that waits on the pipe fails here
    ExtractAll();
    alarm(0);
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(dest.path() + "/outside/secret"), "keep me\n");
    EXPECT_EQ(ReadHostFile(out + "/after.txt"), "after");
    if (c.replaced) {
        EXPECT_EQ(ReadHostFile(place), "from the archive");
    } else {
        EXPECT_TRUE(c.pipe ? S_ISFIFO(ModeOf(place)) : S_ISLNK(ModeOf(place)));
    }
}

const StandingCase standingCases[] = {
    {"link_no", false, "&No", false},      {"link_yes", false, "&Yes", true},
    {"link_never", false, nullptr, false}, {"pipe_no", true, "&No", false},
    {"pipe_yes", true, "&Yes", true},      {"pipe_never", true, nullptr, false},
};
INSTANTIATE_TEST_SUITE_P(Options, StandingThere, ::testing::ValuesIn(standingCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace

// ---------------------------------------------------------------------------------------------
// A folder entry whose place is taken by what the delete leaves (a hidden name)

// With long names the delete leaves a hidden name in place (the short-name delete takes it).
TEST_F(UnixTree, AFolderThatCannotBeMadeIsReported) {
    setenv("W16_WINVER", "3.95", 1);
    std::string zip = PythonZip("z.writestr('.hid/','')\nz.writestr('.new/','')\n");
    fs::create_directories(dest.path() + "/outside");
    ASSERT_EQ(symlink("../outside", (out + "/.hid").c_str()), 0);
    Load(zip);
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find(".hid"), std::string::npos) << s.describe();
        s.clickButton("No");
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(S_ISLNK(ModeOf(out + "/.hid")));
    EXPECT_TRUE(S_ISDIR(ModeOf(out + "/.new")));
    EXPECT_EQ(sfx.notExtractedCount, 1);
}
