// The confining folder of the file services: below it no link is followed and the last name
// of a path is taken in its exact case; and the host services for Unix metadata (permission
// bits, UTC times, symbolic links).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/unix.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

// Everything below a folder as lstat sees it: kind, mode, size, time, bytes or link target.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st;
        lstat(entry.path().c_str(), &st);
        std::string value = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtime) + " ";
        if (S_ISLNK(st.st_mode)) value += fs::read_symlink(entry.path()).string();
        if (S_ISREG(st.st_mode)) value += ReadHostFile(entry.path().string());
        tree[entry.path().lexically_relative(root).string()] = value;
    }
    return tree;
}

bool Writes(const char* path, const std::string& bytes) {
    HFILE f = _lcreat(path, 0);
    if (f == HFILE_ERROR) return false;
    bool whole = _lwrite(f, bytes.data(), static_cast<UINT>(bytes.size())) == bytes.size();
    return _lclose(f) == 0 && whole;
}

class Confined : public ::testing::Test {
  public:
    void SetUp() override {
        fs::create_directories(dir.path() + "/dest");
        dir.Write("outside/secret", "keep me\n");
        std::string locked = dir.Write("outside/locked", "read-only\n");
        chmod(locked.c_str(), 0444);
        fs::create_directories(dir.path() + "/outside/folder");
        ASSERT_EQ(unix_confine("D:\\DEST"), 0);
    }
    void TearDown() override { unix_release(); }
    std::string Dest(const std::string& name) const { return dir.path() + "/dest/" + name; }
    void Plant(const std::string& name, const std::string& target) const {
        ASSERT_EQ(symlink(target.c_str(), Dest(name).c_str()), 0);
    }
    bool IsLink(const std::string& name) const { return fs::is_symlink(Dest(name)); }

    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
};

struct PlantedCase {
    const char* label;
    const char* link;    // planted in dest
    const char* target;  // what it points to
    std::function<void(Confined&)> act;
    std::function<void(Confined&)> check;  // what dest holds afterwards
};

class PlantedLinks : public Confined, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLinks, NothingOutsideChanges) {
    const PlantedCase& c = GetParam();
    Plant(c.link, c.target);
    auto before = Snapshot(dir.path() + "/outside");
    c.act(*this);
    EXPECT_EQ(Snapshot(dir.path() + "/outside"), before);
    c.check(*this);
}

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.label; }

const PlantedCase plantedCases[] = {
    {"dangling_file", "notes.txt", "../outside/new",
     [](Confined&) { EXPECT_TRUE(Writes("D:\\dest\\notes.txt", "entry")); },
     [](Confined& t) {
         EXPECT_FALSE(t.IsLink("notes.txt"));
         EXPECT_EQ(ReadHostFile(t.Dest("notes.txt")), "entry");
     }},
    {"file_outside_hidden_name", ".profile", "../outside/secret",
     [](Confined&) {
         DosRegs regs{};
         regs.ax = 0x7141;
         regs.cx = 0x25;  // as the extraction deletes: hidden files stay
         DosSegRegs segs{"D:\\dest\\.profile", nullptr};
         dos_intdosx(&regs, &regs, &segs);
         EXPECT_TRUE(Writes("D:\\dest\\.profile", "entry"));
     },
     [](Confined& t) { EXPECT_EQ(ReadHostFile(t.Dest(".profile")), "entry"); }},
    {"read_only_outside", "locked", "../outside/locked",
     [](Confined&) {
         EXPECT_EQ(dos_setfileattr("D:\\dest\\locked", 0), 0);
         EXPECT_NE(unix_setmode("D:\\dest\\locked", 0666), 0);
         EXPECT_EQ(unix_settime("D:\\dest\\locked", 86400), 0);  // the link's own time
         int16_t handle;
         EXPECT_NE(dos_open_handle("D:\\dest\\locked", &handle), 0);
     },
     [](Confined& t) { EXPECT_TRUE(t.IsLink("locked")); }},
    {"folder_outside", "sub", "../outside/folder",
     [](Confined&) {
         EXPECT_FALSE(Writes("D:\\dest\\sub\\x.txt", "entry"));
         EXPECT_NE(dos_mkdir("D:\\dest\\sub"), 0);
         EXPECT_NE(dos_mkdir("D:\\dest\\sub\\deeper"), 0);
         DosStat status;
         EXPECT_NE(dos_stat("D:\\dest\\sub\\x.txt", &status), 0);
     },
     [](Confined& t) { EXPECT_TRUE(t.IsLink("sub")); }},
    {"folder_outside_as_link", "sub", "../outside/folder",
     [](Confined&) { EXPECT_EQ(unix_symlink("D:\\dest\\sub", "elsewhere"), 0); },
     [](Confined& t) { EXPECT_EQ(fs::read_symlink(t.Dest("sub")), "elsewhere"); }},
};
INSTANTIATE_TEST_SUITE_P(Tree, PlantedLinks, ::testing::ValuesIn(plantedCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Confined, AnAbsoluteLinkIsReplacedToo) {
    Plant("abs.txt", dir.path() + "/outside/secret");
    auto before = Snapshot(dir.path() + "/outside");
    EXPECT_TRUE(Writes("D:\\dest\\abs.txt", "entry"));
    EXPECT_EQ(unix_setmode("D:\\dest\\abs.txt", 0600), 0);
    EXPECT_EQ(Snapshot(dir.path() + "/outside"), before);
    EXPECT_FALSE(IsLink("abs.txt"));
}

// A pipe where a file goes would hang the writer: it is replaced like a link.
TEST_F(Confined, APipeIsReplaced) {
    ASSERT_EQ(mkfifo(Dest("pipe").c_str(), 0666), 0);
    EXPECT_TRUE(Writes("D:\\dest\\pipe", "entry"));
    EXPECT_EQ(ReadHostFile(Dest("pipe")), "entry");
}

TEST_F(Confined, TheLastNameIsExact) {
    dir.Write("dest/a.txt", "lower");
    dir.Write("dest/A.TXT", "upper");
    EXPECT_TRUE(Writes("D:\\dest\\A.txt", "mixed"));
    DosStat status;
    EXPECT_NE(dos_stat("D:\\dest\\a.TXT", &status), 0);
    EXPECT_EQ(dos_mkdir("D:\\dest\\A.Txt"), 0);  // a folder beside the files
    EXPECT_EQ(ReadHostFile(Dest("a.txt")), "lower");
    EXPECT_EQ(ReadHostFile(Dest("A.TXT")), "upper");
    EXPECT_EQ(ReadHostFile(Dest("A.txt")), "mixed");
    EXPECT_TRUE(fs::is_directory(Dest("A.Txt")));
}

TEST_F(Confined, NoFolderOfAnotherCaseIsTaken) {
    fs::create_directories(Dest("Docs/sub"));
    EXPECT_TRUE(Writes("D:\\dest\\Docs\\sub\\x.txt", "in Docs"));
    // Neither the folder that holds the file nor one further up.
    EXPECT_FALSE(Writes("D:\\dest\\docs\\sub\\x.txt", "lost"));
    EXPECT_FALSE(Writes("D:\\dest\\docs\\x.txt", "lost"));
    EXPECT_FALSE(Writes("D:\\dest\\Docs\\SUB\\x.txt", "lost"));
    EXPECT_EQ(ReadHostFile(Dest("Docs/sub/x.txt")), "in Docs");
    // The folder of the exact name, once there, is the one taken.
    fs::create_directories(Dest("docs/sub"));
    EXPECT_TRUE(Writes("D:\\dest\\docs\\sub\\x.txt", "in docs"));
    EXPECT_EQ(ReadHostFile(Dest("docs/sub/x.txt")), "in docs");
    EXPECT_EQ(ReadHostFile(Dest("Docs/sub/x.txt")), "in Docs");
}

// The folders of the last path are kept for the next ones. A folder moved away and replaced
// by a link to the outside since is never followed; one removed since fails the file once,
// and the next try finds the folder made in its place (at once when the layer made it).
TEST_F(Confined, KeptFoldersAreNeverFollowedByName) {
    ASSERT_EQ(dos_mkdir("D:\\dest\\sub"), 0);
    EXPECT_TRUE(Writes("D:\\dest\\sub\\a.txt", "first"));
    fs::rename(Dest("sub"), dir.path() + "/outside/moved");
    Plant("sub", "../outside/folder");
    auto before = Snapshot(dir.path() + "/outside/folder");
    Writes("D:\\dest\\sub\\b.txt", "second");
    EXPECT_EQ(Snapshot(dir.path() + "/outside/folder"), before);
    fs::remove(Dest("sub"));
    fs::remove_all(dir.path() + "/outside/moved");
    ASSERT_EQ(dos_mkdir("D:\\dest\\sub"), 0);
    EXPECT_TRUE(Writes("D:\\dest\\sub\\c.txt", "third"));
    fs::remove_all(Dest("sub"));
    fs::create_directories(Dest("sub"));
    EXPECT_FALSE(Writes("D:\\dest\\sub\\d.txt", "lost"));
    EXPECT_TRUE(Writes("D:\\dest\\sub\\d.txt", "fourth"));
    EXPECT_EQ(ReadHostFile(Dest("sub/d.txt")), "fourth");
}

// Deep in a tree only a few folders stay open: the others are opened again from the one
// before, by name, so a link planted on the way since is not followed, nor is the folder it
// replaced (moved outside) written into.
TEST_F(Confined, DeepFoldersAreOpenedAgainWithoutFollowingLinks) {
    std::string path = "D:\\dest", tenth;
    for (int level = 1; level <= 12; level++) {
        path += "\\d" + std::to_string(level);
        ASSERT_EQ(dos_mkdir(path.c_str()), 0);
        if (level == 10) tenth = path;
    }
    EXPECT_TRUE(Writes((path + "\\a.txt").c_str(), "deep"));
    std::string host = Dest(tenth.substr(strlen("D:\\dest\\")));
    std::replace(host.begin(), host.end(), '\\', '/');
    fs::rename(host, dir.path() + "/outside/moved");
    Plant(host.substr(Dest("").size()), dir.path() + "/outside/folder");
    auto before = Snapshot(dir.path() + "/outside");
    EXPECT_FALSE(Writes((tenth + "\\b.txt").c_str(), "through the link"));
    EXPECT_EQ(Snapshot(dir.path() + "/outside"), before);
}

// A folder this run made reads back the attributes it was given, without asking the host.
TEST_F(Confined, MadeFoldersKeepTheirAttributes) {
    ASSERT_EQ(dos_mkdir("D:\\dest\\made"), 0);
    DosStat status;
    ASSERT_EQ(dos_stat("D:\\dest\\made", &status), 0);
    EXPECT_EQ(status.attributes, DosDirectory);
    dos_setfileattr("D:\\dest\\made", DosHidden | DosArchive);
    ASSERT_EQ(dos_stat("D:\\dest\\made", &status), 0);
    EXPECT_EQ(status.attributes, DosDirectory | DosHidden | DosArchive);
    dos_setfileattr("D:\\dest\\made", 0);
    ASSERT_EQ(dos_stat("D:\\dest\\made", &status), 0);
    EXPECT_EQ(status.attributes, DosDirectory);
}

// Outside the confining folder, and with none, names are found ignoring case as before; the
// folder itself is found so too (what the user typed).
TEST_F(Confined, OutsideCaseIsIgnored) {
    DosStat status;
    EXPECT_EQ(dos_stat("D:\\OUTSIDE\\SECRET", &status), 0);
    unix_release();
    ASSERT_EQ(unix_confine("D:\\dEsT"), 0);
    dir.Write("dest/Read.Me", "x");
    EXPECT_NE(dos_stat("D:\\DEST\\READ.ME", &status), 0);
    EXPECT_EQ(dos_stat("D:\\DEST\\Read.Me", &status), 0);
    unix_release();
    EXPECT_EQ(dos_stat("D:\\DEST\\READ.ME", &status), 0);
}

// The destination may itself be a link the user chose: it is followed, once.
TEST_F(Confined, TheFolderItselfMayBeALink) {
    unix_release();
    ASSERT_EQ(symlink("dest", (dir.path() + "/chosen").c_str()), 0);
    ASSERT_EQ(unix_confine("D:\\chosen"), 0);
    EXPECT_TRUE(Writes("D:\\chosen\\f.txt", "through the chosen link"));
    EXPECT_EQ(ReadHostFile(Dest("f.txt")), "through the chosen link");
}

struct ModeCase {
    bool folder;
    mode_t before;  // the mode it has
    uint16_t mode;
    mode_t expected;  // before the umask
};

// A folder keeps the setgid bit it has (from a shared group's folder above it); the mode's own
// setuid, setgid and sticky bits are never set.
TEST_F(Confined, ModesLessTheUmaskNeverSetuid) {
    const ModeCase cases[] = {
        {false, 0644, 0755, 0755},  {false, 0644, 0644, 0644},  {false, 0644, 0444, 0444},
        {false, 0644, 04755, 0755}, {false, 0644, 02775, 0775}, {false, 0644, 01777, 0777},
        {false, 02755, 0755, 0755}, {true, 0755, 02775, 0775},  {true, 0755, 01777, 0777},
        {true, 02775, 0755, 02755}, {true, 02755, 0700, 02700}, {true, 02755, 02755, 02755},
    };
    mode_t mask = umask(022);
    for (const ModeCase& c : cases) {
        const std::string path = Dest("x");
        fs::remove_all(path);
        if (c.folder)
            fs::create_directory(path);
        else
            dir.Write("dest/x", "");
        ASSERT_EQ(chmod(path.c_str(), c.before), 0);
        ASSERT_EQ(unix_setmode("D:\\dest\\x", c.mode), 0) << std::oct << c.mode;
        struct stat st;
        stat(path.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.expected & ~022)
            << (c.folder ? "folder " : "file ") << std::oct << c.before << " given " << c.mode;
    }
    umask(mask);
}

// The access time is set with the modification time (exFAT through FUSE keeps neither
// otherwise), by name and by handle.
TEST_F(Confined, TimesInUtc) {
    dir.Write("dest/f", "");
    fs::create_directories(Dest("folder"));
    const int64_t when = 1234567890;  // 2009-02-13 23:31:30 UTC
    auto times = [&](const std::string& name) {
        struct stat st;
        stat(Dest(name).c_str(), &st);
        return std::to_string(st.st_atime) + " " + std::to_string(st.st_mtime);
    };
    const std::string both = std::to_string(when) + " " + std::to_string(when);
    EXPECT_EQ(unix_settime("D:\\dest\\f", when), 0);
    EXPECT_EQ(unix_settime("D:\\dest\\folder", when), 0);
    EXPECT_EQ(times("f"), both);
    EXPECT_EQ(times("folder"), both);
    EXPECT_NE(unix_settime("D:\\dest\\missing", when), 0);
    int16_t h = dos_open("D:\\dest\\f");
    ASSERT_GE(h, 0);
    EXPECT_EQ(unix_sethandletime(h, when + 10), 0);
    EXPECT_EQ(times("f"), std::to_string(when + 10) + " " + std::to_string(when + 10));
    dos_close(h);
}

TEST_F(Confined, LinksReplaceFilesNotFolders) {
    dir.Write("dest/l", "a file first");
    EXPECT_EQ(unix_symlink("D:\\dest\\l", "target.txt"), 0);
    EXPECT_EQ(fs::read_symlink(Dest("l")), "target.txt");
    fs::create_directories(Dest("folder"));
    EXPECT_NE(unix_symlink("D:\\dest\\folder", "x"), 0);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Dest("folder"))));
    for (auto& entry : fs::directory_iterator(dir.path() + "/dest"))
        EXPECT_NE(entry.path().filename().string().rfind("~SFX", 0), 0u);
}

// A link takes the longest name the host takes, new or over a file, inside the confining
// folder and outside it; a temporary name already taken, here by a planted link, is passed
// over and left as it is.
TEST_F(Confined, LinksTakeTheLongestNames) {
    const std::string longest(255, 'L'), other(255, 'M');
    dir.Write("dest/" + other, "a file first");
    Plant("~SFX0001.TMP", "../outside/secret");
    const auto outside = Snapshot(dir.path() + "/outside");
    for (bool confined : {true, false}) {
        if (!confined) unix_release();
        const std::string to = confined ? "in" : "out";
        EXPECT_EQ(unix_symlink(("D:\\dest\\" + longest).c_str(), to.c_str()), 0) << to;
        EXPECT_EQ(unix_symlink(("D:\\dest\\" + other).c_str(), to.c_str()), 0) << to;
        EXPECT_EQ(fs::read_symlink(Dest(longest)), to);
        EXPECT_EQ(fs::read_symlink(Dest(other)), to);
    }
    EXPECT_EQ(fs::read_symlink(Dest("~SFX0001.TMP")), "../outside/secret");
    EXPECT_EQ(Snapshot(dir.path() + "/outside"), outside);
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(dir.path() + "/dest"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{longest, other, "~SFX0001.TMP"}));
}

// Files checked before they take their name, as the host makes them (unnamed) and as a host
// without unnamed files does (a temporary name beside them): the same outcome either way.
class Unnamed : public Confined, public ::testing::WithParamInterface<bool> {
  public:
    void SetUp() override {
        RefuseUnnamedFiles(GetParam());
        Confined::SetUp();
    }
    void TearDown() override {
        Confined::TearDown();
        RefuseUnnamedFiles(false);
    }
    // The same, then given its name.
    void Committed(const char* path, const std::string& bytes) {
        int16_t h = Made(path, bytes);
        if (h >= 0) dos_commitfile(h, path);
    }
    // A file of bytes made without its name in dest; -1 when it could not be.
    int16_t Made(const char* path, const std::string& bytes) {
        int16_t h = -1;
        if (dos_createunnamed(path, &h) != 0) return -1;
        EXPECT_EQ(_lwrite(h, bytes.data(), static_cast<UINT>(bytes.size())), bytes.size());
        return h;
    }
    std::map<std::string, std::string> DestNow() { return Snapshot(dir.path() + "/dest"); }
    // The folder of dest removed since the last path found it: a file there is said to want
    // its folder, and once the folder is made again the file goes into it.
    void RemovedThenMadeAgain(const std::string& folder) {
        fs::remove_all(Dest(folder));
        const std::string path = "D:\\dest\\" + folder + "\\late.txt";
        int16_t h = -1;
        EXPECT_EQ(dos_createunnamed(path.c_str(), &h), DosErrPathNotFound);
        ASSERT_EQ(dos_mkdir(("D:\\dest\\" + folder).c_str()), 0);
        h = Made(path.c_str(), "late");
        ASSERT_GE(h, 0);
        EXPECT_EQ(dos_commitfile(h, path.c_str()), 0);
        EXPECT_EQ(ReadHostFile(Dest(folder + "/late.txt")), "late");
    }
};

TEST_P(Unnamed, NamedOnlyWhenCommitted) {
    dir.Write("dest/old.txt", "old");
    auto before = DestNow();
    int16_t fresh = Made("D:\\dest\\new.txt", "new");
    int16_t over = Made("D:\\dest\\old.txt", "replaced");
    ASSERT_GE(fresh, 0);
    ASSERT_GE(over, 0);
    // Neither the new name nor the old file changes until the commit (a temporary name
    // aside, on a host without unnamed files).
    auto meanwhile = DestNow();
    EXPECT_EQ(meanwhile.count("new.txt"), 0u);
    EXPECT_EQ(meanwhile["old.txt"], before["old.txt"]);
    EXPECT_EQ(meanwhile.size(), before.size() + (GetParam() ? 2 : 0));
    EXPECT_EQ(dos_commitfile(fresh, "D:\\dest\\new.txt"), 0);
    EXPECT_EQ(dos_commitfile(over, "D:\\dest\\old.txt"), 0);
    EXPECT_EQ(DestNow().size(), 2u);
    EXPECT_EQ(ReadHostFile(Dest("new.txt")), "new");
    EXPECT_EQ(ReadHostFile(Dest("old.txt")), "replaced");
    DosStat status;
    EXPECT_EQ(dos_stat("D:\\dest\\new.txt", &status), 0);
}

TEST_P(Unnamed, DiscardedLeavesNothing) {
    dir.Write("dest/old.txt", "old");
    auto before = DestNow();
    int16_t h = Made("D:\\dest\\old.txt", "partial");
    ASSERT_GE(h, 0);
    EXPECT_EQ(_lclose(h), 0);
    h = Made("D:\\dest\\new.txt", "partial");
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(DestNow(), before);
}

// A failure the host reports only when the file is closed (a network or FUSE file system over
// its quota) fails the commit with its cause: the old file stays as it was, and neither the new
// name nor a temporary one is left.
TEST_P(Unnamed, AFailedCloseNamesNothing) {
    dir.Write("dest/old.txt", "old");
    const auto before = DestNow();
    for (const char* name : {"new.txt", "old.txt"}) {
        const std::string path = std::string("D:\\dest\\") + name;
        int16_t h = Made(path.c_str(), "cut short");
        ASSERT_GE(h, 0);
        ArmFileFault({FileCall::Close, 0, DosErrDiskFull, FaultOnce});
        EXPECT_EQ(dos_commitfile(h, path.c_str()), DosErrDiskFull) << name;
        EXPECT_EQ(FileFaultsFired(), 1) << name;
        DisarmFileFaults();
        EXPECT_EQ(DestNow(), before) << name;
    }
}

TEST_P(Unnamed, FoldersAreRefusedLinksReplaced) {
    fs::create_directories(Dest("folder"));
    Plant("link", "../outside/secret");
    auto outside = Snapshot(dir.path() + "/outside");
    int16_t h = Made("D:\\dest\\folder", "x");
    ASSERT_GE(h, 0);
    EXPECT_NE(dos_commitfile(h, "D:\\dest\\folder"), 0);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(Dest("folder"))));
    h = Made("D:\\dest\\link", "entry");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_commitfile(h, "D:\\dest\\link"), 0);
    EXPECT_FALSE(IsLink("link"));
    EXPECT_EQ(ReadHostFile(Dest("link")), "entry");
    EXPECT_EQ(Snapshot(dir.path() + "/outside"), outside);
    EXPECT_EQ(DestNow().size(), 2u);  // folder and link: no temporary name left
}

TEST_P(Unnamed, AMissingFolderIsSaidSo) {
    int16_t h = -1;
    EXPECT_EQ(dos_createunnamed("D:\\dest\\none\\x.txt", &h), DosErrPathNotFound);
    // A folder removed since the last path found it.
    ASSERT_EQ(dos_mkdir("D:\\dest\\gone"), 0);
    int16_t first = Made("D:\\dest\\gone\\a.txt", "a");
    ASSERT_GE(first, 0);
    dos_close(first);
    RemovedThenMadeAgain("gone");
}

// A folder made again where the last path had folders below it (removed behind the layer's
// back): what is made below the new one goes into it, not into the old ones.
TEST_P(Unnamed, AFolderMadeAgainKeepsNothingOfTheOldOneBelowIt) {
    for (const char* folder : {"D:\\dest\\x", "D:\\dest\\x\\y", "D:\\dest\\x\\y\\z"})
        ASSERT_EQ(dos_mkdir(folder), 0);
    int16_t first = Made("D:\\dest\\x\\y\\z\\a.txt", "a");
    ASSERT_GE(first, 0);
    dos_close(first);
    fs::remove_all(Dest("x/y"));
    ASSERT_EQ(dos_mkdir("D:\\dest\\x\\y"), 0);
    ASSERT_EQ(dos_mkdir("D:\\dest\\x\\y\\z"), 0);
    int16_t h = Made("D:\\dest\\x\\y\\z\\b.txt", "b");
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_commitfile(h, "D:\\dest\\x\\y\\z\\b.txt"), 0);
    EXPECT_EQ(ReadHostFile(Dest("x/y/z/b.txt")), "b");
}

// Enough files in one folder that the host's files are made ahead for it, then another
// folder, the first again, and the first removed while files are ready for it.
TEST_P(Unnamed, ManyFilesInOneFolder) {
    ASSERT_EQ(dos_mkdir("D:\\dest\\many"), 0);
    ASSERT_EQ(dos_mkdir("D:\\dest\\other"), 0);
    std::map<std::string, std::string> expected;
    auto make = [&](const std::string& folder, int i) {
        std::string name = folder + "/f" + std::to_string(i) + ".txt";
        std::string path = "D:\\dest\\" + folder + "\\f" + std::to_string(i) + ".txt";
        int16_t h = Made(path.c_str(), "file " + name);
        ASSERT_GE(h, 0) << name;
        ASSERT_EQ(dos_commitfile(h, path.c_str()), 0) << name;
        expected[name] = "file " + name;
    };
    for (int i = 0; i < 700; i++) make(i < 400 || i >= 403 ? "many" : "other", i);
    std::map<std::string, std::string> found;
    std::set<mode_t> modes;
    for (auto& entry : fs::recursive_directory_iterator(dir.path() + "/dest")) {
        if (!entry.is_regular_file()) continue;
        found[entry.path().lexically_relative(dir.path() + "/dest").string()] =
            ReadHostFile(entry.path().string());
        struct stat st;
        lstat(entry.path().c_str(), &st);
        modes.insert(st.st_mode);
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(modes.size(), 1u);  // every file as the host makes it on the spot
    // Removed while files may be ready there: made again, as a folder never stocked.
    RemovedThenMadeAgain("many");
}

// A process ended by a signal while it writes files leaves no temporary name and the file
// it was replacing as it was, and ends by that signal: each that a user, a script, a
// terminal, a limit or a timer sends; a signal the caller ignores stays ignored.
TEST_P(Unnamed, ASignalLeavesNoTemporaryName) {
    dir.Write("dest/old.txt", "old");
    const auto before = DestNow();
    for (int signal :
         {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGXCPU, SIGUSR1, SIGUSR2, SIGVTALRM,
          SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT, SIGSYS, SIGRTMIN, SIGRTMAX}) {
        pid_t child = fork();
        if (child == 0) {
            const struct rlimit noCore {};  // SIGQUIT, SIGXCPU and SIGSYS dump none
            setrlimit(RLIMIT_CORE, &noCore);
            if (Made("D:\\dest\\old.txt", "replaced") < 0 || Made("D:\\dest\\new.txt", "new") < 0)
                _exit(1);
            kill(getpid(), signal);
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
        EXPECT_EQ(DestNow(), before) << strsignal(signal);
    }
    pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, SIG_IGN);
        int16_t h = Made("D:\\dest\\old.txt", "replaced");
        kill(getpid(), SIGHUP);
        _exit(h >= 0 && dos_commitfile(h, "D:\\dest\\old.txt") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadHostFile(Dest("old.txt")), "replaced");
    EXPECT_EQ(DestNow().size(), 1u);
}

// A signal that comes the moment the host has made a name that stands only for a while (the
// file's temporary name, or its own before the commit ends, as it replaces a file or not; a
// link's temporary name) waits until the name is noted: it ends the process all the same and
// the folder is as it was.
TEST_P(Unnamed, ASignalAsANameIsMadeLeavesNothing) {
    dir.Write("dest/old.txt", "old");
    const auto before = DestNow();
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"a new file", [this] { Committed("D:\\dest\\new.txt", "new"); }},
        {"a file replaced", [this] { Committed("D:\\dest\\old.txt", "replaced"); }},
        {"a new link", [] { unix_symlink("D:\\dest\\link", "old.txt"); }},
        {"a file replaced by a link", [] { unix_symlink("D:\\dest\\old.txt", "elsewhere"); }},
    };
    for (const auto& [label, act] : cases) {
        pid_t child = fork();
        if (child == 0) {
            SignalWhenNamed(SIGTERM);
            act();
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << label;
        EXPECT_EQ(DestNow(), before) << label;
    }
}

// The threads the layer starts take none of the signals that end the process: those reach
// the run's own thread, which holds them while it makes a name, and never a thread that would
// end the process while the name is not noted yet.
TEST(Threads, TakeNoEndingSignal) {
    static std::vector<int> taken;
    taken.clear();
    ASSERT_TRUE(unix_startthread(
        [](void*) {
            sigset_t mask;
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGPROF, SIGRTMIN})
                if (!sigismember(&mask, signal)) taken.push_back(signal);
        },
        nullptr));
    unix_jointhreads();
    EXPECT_EQ(taken, std::vector<int>{});
    sigset_t mask;  // the caller's own mask is as it was
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}

INSTANTIATE_TEST_SUITE_P(Tree, Unnamed, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "NamedTemporary" : "AsTheHostMakesThem");
});

// A process killed while it writes an unnamed file leaves nothing of it behind (on a host
// without unnamed files, its temporary file would stay).
TEST_F(Confined, AKilledProcessLeavesNoUnnamedFile) {
    RefuseUnnamedFiles(false);  // the child learns afresh what the host can
    auto Made = [](const char* path, const std::string& bytes) {
        int16_t h = -1;
        if (dos_createunnamed(path, &h) != 0) return int16_t{-1};
        _lwrite(h, bytes.data(), static_cast<UINT>(bytes.size()));
        return h;
    };
    pid_t child = fork();
    if (child == 0) {
        if (Made("D:\\dest\\killed.txt", "partial") < 0) _exit(1);
        kill(getpid(), SIGKILL);
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    auto now = Snapshot(dir.path() + "/dest");
    EXPECT_TRUE(now.empty());
}

}  // namespace
