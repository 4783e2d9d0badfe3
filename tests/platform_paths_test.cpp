// DOS paths on the host: drive mapping, case-insensitive names, current directories, code
// pages and directory search.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/codepage.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/host_args.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/unix.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// D: is a temporary folder for each test.
class PlatformPaths : public ::testing::Test {
  protected:
    std::string ReadAll(const char* dosPath) {
        int16_t h = dos_open(dosPath);
        if (h < 0) return "<missing>";
        char buffer[256];
        int16_t n = dos_read(h, buffer, sizeof buffer);
        dos_close(h);
        return std::string(buffer, n > 0 ? n : 0);
    }
    std::set<std::string> Find(const char* pattern, uint16_t attributes = 0x27) {
        std::set<std::string> names;
        DosFind find;
        for (int r = dos_findfirst(pattern, attributes, &find); r == 0; r = dos_findnext(&find))
            names.insert(find.longName);
        dos_findclose(&find);
        return names;
    }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
};

TEST_F(PlatformPaths, DrivesMapToHostFolders) {
    dir.Write("file.txt", "on D");
    EXPECT_EQ(ReadAll("D:\\file.txt"), "on D");
    EXPECT_EQ(ReadAll("d:/file.txt"), "on D");
    // C: is the host root.
    EXPECT_EQ(ReadAll(HostAsDos(dir.path() + "/file.txt").c_str()), "on D");
    // An unmapped drive fails like a missing one.
    EXPECT_LT(dos_open("Q:\\file.txt"), 0);
    DosStat st;
    EXPECT_EQ(dos_stat("Q:\\", &st), -1);
    EXPECT_EQ(dos_stat("D:\\", &st), 0);
    EXPECT_EQ(st.attributes & DosDirectory, DosDirectory);
    EXPECT_EQ(dos_stat("", &st), -1) << "an empty name is no folder, not even the current one";
    char cwd[260];
    EXPECT_EQ(dos_getdcwd(17, cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(dos_getdcwd(4, cwd, sizeof cwd), "D:\\");
}

TEST_F(PlatformPaths, ModuleAndTempAppearOnTheirDrive) {
    setenv("W16_MODULE", (dir.path() + "/setup.exe").c_str(), 1);
    char name[260];
    int n = GetModuleFileName(1, name, sizeof name);
    // D: is the deepest drive holding the folder.
    EXPECT_STREQ(name, "D:\\setup.exe");
    EXPECT_EQ(n, 12);
    EXPECT_EQ(GetModuleFileName(1, name, 5), 4);
    EXPECT_STREQ(name, "D:\\s");
    unsetenv("W16_MODULE");

    const char* savedTemp = getenv("TEMP");
    std::string saved = savedTemp ? savedTemp : "";
    setenv("TEMP", "/var/tmp/", 1);
    EXPECT_STREQ(dos_getenv("TEMP"), "C:\\var\\tmp");
    unsetenv("TEMP");
    setenv("TMPDIR", dir.path().c_str(), 1);
    EXPECT_STREQ(dos_getenv("TEMP"), "D:\\");
    // One without a DOS form is passed over for the next, at last /tmp.
    setenv("TEMP", "/var/a\\b", 1);
    EXPECT_STREQ(dos_getenv("TEMP"), "D:\\");
    setenv("TMPDIR", (dir.path() + "/x\\y").c_str(), 1);
    EXPECT_STREQ(dos_getenv("TEMP"), "C:\\tmp");
    unsetenv("TEMP");
    setenv("W16_ENV_TEMP", "", 1);
    EXPECT_EQ(dos_getenv("TEMP"), nullptr);
    setenv("W16_ENV_TEMP", "E:\\TEMP", 1);
    EXPECT_STREQ(dos_getenv("temp"), "E:\\TEMP");
    unsetenv("W16_ENV_TEMP");
    unsetenv("TMPDIR");
    if (savedTemp) setenv("TEMP", saved.c_str(), 1);
}

TEST_F(PlatformPaths, RemappedRootDriveLeavesTheHostOnZ) {
    setenv("W16_DRIVE_C", dir.path().c_str(), 1);
    W16ReloadSettings();
    setenv("W16_MODULE", "/usr/bin/setup.exe", 1);
    char name[260];
    GetModuleFileName(1, name, sizeof name);
    EXPECT_STREQ(name, "Z:\\usr\\bin\\setup.exe");
    unsetenv("W16_MODULE");
    unsetenv("W16_DRIVE_C");
}

TEST_F(PlatformPaths, NamesResolveIgnoringCase) {
    dir.Write("SubDir/ReadMe.TXT", "mixed");
    EXPECT_EQ(ReadAll("D:\\SUBDIR\\README.TXT"), "mixed");
    EXPECT_EQ(ReadAll("D:\\subdir\\readme.txt"), "mixed");
    EXPECT_EQ(ReadAll("D:\\SubDir\\.\\..\\subdir\\readme.txt"), "mixed");
    EXPECT_EQ(ReadAll("D:\\SubDir.\\ReadMe.TXT. "), "<missing>");  // names of their own
    // The exact case wins over a variant.
    dir.Write("SubDir/readme.txt", "lower");
    EXPECT_EQ(ReadAll("D:\\SubDir\\readme.txt"), "lower");
    EXPECT_EQ(ReadAll("D:\\SUBDIR\\ReadMe.TXT"), "mixed");

    // New files land in the folder as it is spelt on the host.
    HFILE f = _lcreat("D:\\SUBDIR\\NEW.TXT", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "new", 3), 3u);
    _lclose(f);
    EXPECT_EQ(dir.Read("SubDir/NEW.TXT"), "new");
    // ...and recreating it in another case replaces the same file.
    f = _lcreat("D:\\subdir\\new.txt", 0);
    _lwrite(f, "again", 5);
    _lclose(f);
    EXPECT_EQ(dir.Read("SubDir/NEW.TXT"), "again");
    EXPECT_FALSE(fs::exists(dir.path() + "/SubDir/new.txt"));

    EXPECT_EQ(dos_mkdir("D:\\SUBDIR\\Inner"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/SubDir/Inner"));
    EXPECT_EQ(dos_mkdir("D:\\subdir\\INNER"), -1);   // exists already
    EXPECT_EQ(dos_mkdir("D:\\missing\\inner"), -1);  // no parent
}

// Names that MS-DOS would cut or refuse are names like any other on this host: trailing dots
// and spaces, only dots, and the wildcard characters, each beside the plain name.
TEST_F(PlatformPaths, NamesKeepEveryCharacterTheHostAllows) {
    dir.Write("notes", "plain");
    const char* names[] = {"notes.", "notes..", "notes ", "...", "What?.txt", "a*b"};
    for (const char* name : names) {
        std::string dos = std::string("D:\\") + name;
        HFILE f = _lcreat(dos.c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR) << name;
        EXPECT_EQ(_lwrite(f, name, static_cast<UINT>(strlen(name))), strlen(name));
        _lclose(f);
        EXPECT_EQ(dir.Read(name), name);
        EXPECT_EQ(ReadAll(dos.c_str()), name);
        DosStat st;
        EXPECT_EQ(dos_stat(dos.c_str(), &st), 0) << name;
        EXPECT_EQ(dos_setfileattr(dos.c_str(), 0), 0) << name;
        std::string moved = dos + "~";
        EXPECT_EQ(dos_rename(dos.c_str(), moved.c_str()), 0) << name;
        EXPECT_EQ(dir.Read(std::string(name) + "~"), name);
        EXPECT_EQ(dos_unlink(moved.c_str()), 0) << name;
    }
    EXPECT_EQ(dir.Read("notes"), "plain");
    EXPECT_EQ(Find("D:\\*.*"), std::set<std::string>{"notes"});
}

TEST_F(PlatformPaths, CreatingManyFilesReusesOneListing) {
    dir.Write("Big/Seed.txt", "x");
    long before = W16ListingReads();
    char name[64];
    for (int i = 0; i < 3000; i++) {
        snprintf(name, sizeof name, "D:\\BIG\\FILE%04d.TXT", i);
        HFILE f = _lcreat(name, 0);
        ASSERT_NE(f, HFILE_ERROR) << name;
        _lclose(f);
        // What the extraction does next with the file: date, time and attributes.
        int16_t h;
        ASSERT_EQ(dos_open_handle(name, &h), 0);
        dos_setftime(h, 0x5A21, 0x6000);
        dos_close_handle(h);
        dos_setfileattr(name, DosArchive);
    }
    // The folder's case differs, so its listing is needed, but only a few times.
    EXPECT_LE(W16ListingReads() - before, 3);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() + "/Big"), fs::directory_iterator()),
              3001);
    // A file made behind the layer's back (in a later tick of the file system's clock, which
    // dates the folder's change) is still found in another case.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dir.Write("Big/Outside.txt", "outside");
    EXPECT_EQ(ReadAll("D:\\BIG\\OUTSIDE.TXT"), "outside");
}

// Many names alike but for case in one folder, made exactly below the confining folder as an
// extraction makes them, then removed and renamed: a name spelt in a case no file has resolves
// to the first of them still standing, from the listing the layer keeps, never read again.
TEST_F(PlatformPaths, NamesAlikeButForCaseResolveAsTheyComeAndGo) {
    ASSERT_EQ(dos_mkdir("D:\\Mixed"), 0);
    ASSERT_EQ(unix_confine("D:\\"), 0);
    long before = W16ListingReads();
    std::vector<std::string> variants;
    for (int i = 1; i < 512; i++) {  // all but the lower case one
        std::string name = "abcdefghi";
        for (int k = 0; k < 9; k++)
            if ((i >> k) & 1) name[k] = static_cast<char>(name[k] - 'a' + 'A');
        variants.push_back(name);
        HFILE f = _lcreat(("D:\\Mixed\\" + name).c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR) << name;
        _lwrite(f, name.c_str(), static_cast<UINT>(name.size()));
        _lclose(f);
    }
    unix_release();
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path() + "/Mixed"), fs::directory_iterator()),
        511);
    EXPECT_EQ(ReadAll("D:\\MIXED\\abcdefghi"), variants[0]);
    EXPECT_EQ(ReadAll(("D:\\mixed\\" + variants[300]).c_str()), variants[300]);
    EXPECT_EQ(dos_unlink(("D:\\Mixed\\" + variants[0]).c_str()), 0);
    EXPECT_EQ(ReadAll("D:\\MIXED\\abcdefghi"), variants[1]);
    // A variant renamed away leaves its place, one renamed in comes last.
    EXPECT_EQ(dos_rename(("D:\\Mixed\\" + variants[1]).c_str(), "D:\\Mixed\\other"), 0);
    EXPECT_EQ(ReadAll("D:\\MIXED\\abcdefghi"), variants[2]);
    EXPECT_EQ(dos_unlink(("D:\\Mixed\\" + variants[2]).c_str()), 0);
    EXPECT_EQ(ReadAll("D:\\MIXED\\abcdefghi"), variants[3]);
    EXPECT_EQ(ReadAll("D:\\MIXED\\OTHER"), variants[1]);
    EXPECT_EQ(W16ListingReads() - before, 0);
}

// A tree of new folders, each with files, as an extraction makes it: the layer knows every
// folder it made is empty, so it reads no listing, and names still resolve in any case.
TEST_F(PlatformPaths, FoldersTheLayerMakesNeedNoListing) {
    long before = W16ListingReads();
    char folder[64], name[96];
    for (int i = 0; i < 200; i++) {
        snprintf(folder, sizeof folder, "D:\\Tree%03d", i);
        ASSERT_EQ(dos_mkdir(folder), 0);
        snprintf(folder, sizeof folder, "D:\\Tree%03d\\Sub", i);
        ASSERT_EQ(dos_mkdir(folder), 0);
        for (int k = 0; k < 3; k++) {
            snprintf(name, sizeof name, "%s\\File%d.txt", folder, k);
            DosStat status;
            EXPECT_NE(dos_stat(name, &status), 0);  // the look before a file is made
            HFILE f = _lcreat(name, 0);
            ASSERT_NE(f, HFILE_ERROR) << name;
            _lclose(f);
        }
    }
    EXPECT_LE(W16ListingReads() - before, 2);
    DosStat status;
    EXPECT_EQ(dos_stat("D:\\TREE007\\SUB\\FILE2.TXT", &status), 0);
    EXPECT_EQ(dos_stat("D:\\tree199\\sub\\file0.TXT", &status), 0);
    // A file made behind the layer's back in a folder it made is found in another case.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dir.Write("Tree042/Sub/Outside.txt", "outside");
    EXPECT_EQ(ReadAll("D:\\TREE042\\SUB\\OUTSIDE.TXT"), "outside");
}

TEST_F(PlatformPaths, CurrentDirectoryPerDrive) {
    dir.Write("Work/Data.txt", "data");
    dos_setdrive(4);
    EXPECT_EQ(dos_getdrive(), 4);
    EXPECT_EQ(dos_chdir("D:\\WORK"), 0);
    char cwd[260];
    EXPECT_STREQ(dos_getdcwd(0, cwd, sizeof cwd), "D:\\Work");
    EXPECT_EQ(ReadAll("data.txt"), "data");
    EXPECT_EQ(ReadAll("D:data.txt"), "data");
    EXPECT_EQ(ReadAll("..\\work\\data.txt"), "data");
    EXPECT_EQ(dos_getdcwd(0, cwd, 5), nullptr);  // too small a buffer
    EXPECT_EQ(dos_chdir("D:\\nowhere"), -1);
    EXPECT_STREQ(dos_getdcwd(4, cwd, sizeof cwd), "D:\\Work");
    // Changing C:'s directory leaves D: and the current drive alone.
    EXPECT_EQ(dos_chdir("C:\\"), 0);
    EXPECT_EQ(dos_getdrive(), 4);
    EXPECT_STREQ(dos_getdcwd(3, cwd, sizeof cwd), "C:\\");
    EXPECT_STREQ(dos_getdcwd(4, cwd, sizeof cwd), "D:\\Work");
    dos_setdrive(17);  // unmapped: stays
    EXPECT_EQ(dos_getdrive(), 4);
}

// The program's code page is UTF-8, the host's: a DOS name is the host name's bytes, by the
// DOS route and the kernel's alike, and every host name is reached and found again.
TEST_F(PlatformPaths, NamesAreTheHostBytes) {
    for (const char* name : {"\xC3\xBC"
                             "ber.txt",
                             "\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8",
                             "\xE4\xB8\x8B\xE8\xBD\xBD",
                             "T\xC3\xA9l\xC3\xA9"
                             "chargements \xE2\x82\xAC",
                             "\xF0\x9F\x98\x80", "latin1-\xE9"}) {
        SCOPED_TRACE(name);
        HFILE f = _lcreat((std::string("D:\\") + name).c_str(), 0);
        ASSERT_NE(f, HFILE_ERROR);
        _lwrite(f, "kernel", 6);
        _lclose(f);
        EXPECT_EQ(dir.Read(name), "kernel");
        EXPECT_EQ(ReadAll((std::string("D:\\") + name).c_str()), "kernel");
        EXPECT_EQ(ReadAll(HostAsDos(dir.path() + "/" + name).c_str()), "kernel");
        EXPECT_EQ(Find((std::string("D:\\") + name).c_str()), std::set<std::string>{name});
        fs::remove(dir.path() + "/" + name);
    }
    // Capitals of other scripts fold as the Latin ones do.
    dir.Write("\xD0\x97\xD0\xB0\xD0\xB3", "cyrillic");
    EXPECT_EQ(ReadAll("D:\\\xD0\x97\xD0\x90\xD0\x93"), "cyrillic");
    char text[] = "\xC4\xB3\xC5";
    OemToAnsi(text, text);
    EXPECT_STREQ(text, "\xC4\xB3\xC5");
}

TEST_F(PlatformPaths, DirectorySearchMatchesDosWildcards) {
    for (const char* name : {"setup.exe", "SETUP2.EXE", "setup.part3.exe", "readme", "notes.txt",
                             "archive.tar.gz", "setu.exe", "other.exe"})
        dir.Write(name, "x");
    fs::create_directory(dir.path() + "/Folder");
    typedef std::set<std::string> Names;
    struct Case {
        const char* pattern;
        uint16_t attributes;
        Names expected;
    } cases[] = {
        {"D:\\*.*",
         0x27,
         {"setup.exe", "SETUP2.EXE", "setup.part3.exe", "readme", "notes.txt", "archive.tar.gz",
          "setu.exe", "other.exe"}},
        {"D:\\SETU*.EXE", 0x27, {"setup.exe", "SETUP2.EXE", "setup.part3.exe", "setu.exe"}},
        {"D:\\setu?.exe", 0x27, {"setup.exe", "setu.exe"}},
        {"D:\\*.", 0x27, {"readme"}},
        {"D:\\*.GZ", 0x27, {"archive.tar.gz"}},
        {"D:\\*.t?", 0x27, {}},
        {"D:\\*.t??", 0x27, {"notes.txt"}},
        {"D:\\README", 0x27, {"readme"}},
        {"D:\\fol*", 0x27, {}},
        {"D:\\fol*", 0x10, {"Folder"}},
        {"D:\\nothing.*", 0x27, {}},
        {"D:\\missing\\*.*", 0x27, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.pattern, c.attributes), c.expected) << c.pattern;

    DosFind find;
    ASSERT_EQ(dos_findfirst("d:\\setup.part3.exe", 0x27, &find), 0);
    EXPECT_STREQ(find.name, "SETUPPAR.EXE");  // the classic field holds an 8.3 form
    EXPECT_STREQ(find.longName, "setup.part3.exe");
    EXPECT_EQ(find.size, 1);
    EXPECT_NE(dos_findnext(&find), 0);
    EXPECT_EQ(find.search, nullptr);
}

// A host path's ".." is what the host makes of it: the parent of the folder a link leads
// to, not the text before the link's name. Names that do not exist yet are settled on the
// text, as the folders made for them will be; something that is no folder stays in the way.
TEST_F(PlatformPaths, HostPathsStepBackAsTheHostDoes) {
    fs::create_directories(dir.path() + "/real/sub");
    fs::create_symlink("real/sub", dir.path() + "/lk");
    fs::create_symlink("nowhere", dir.path() + "/dangl");
    dir.Write("file", "x");
    const struct {
        const char* given;  // below D:'s folder
        const char* dos;
    } cases[] = {
        {"lk/../zz", "D:\\real\\zz"},
        {"lk/./../../zz", "D:\\zz"},
        {"lk/new/../../zz", "D:\\real\\zz"},
        {"lk/new/../zz", "D:\\lk\\zz"},
        {"lk/zz", "D:\\lk\\zz"},  // no "..": the link's name stays
        {"missing/../zz", "D:\\zz"},
        {"real/sub/../zz", "D:\\real\\zz"},
        {"file/../zz", "D:\\file\\zz"},
        {"dangl/../zz", "D:\\dangl\\zz"},
        {"file/a/../../zz", "D:\\file\\zz"},
    };
    for (const auto& c : cases) {
        char dos[LongPathSize];
        ASSERT_TRUE(HostPathToDos((dir.path() + "/" + c.given).c_str(), dos, sizeof dos))
            << c.given;
        EXPECT_STREQ(dos, c.dos) << c.given;
    }
    // Above D:'s folder: on C:, the host's root.
    char dos[LongPathSize];
    ASSERT_TRUE(HostPathToDos((dir.path() + "/lk/../../..").c_str(), dos, sizeof dos));
    EXPECT_EQ(dos, HostAsDos(fs::path(dir.path()).parent_path().string()));
}

TEST(PlatformSplit, SplitsLikeTheRunTime) {
    struct Case {
        const char *path, *drive, *dir, *name, *ext;
    } cases[] = {
        {"C:\\a\\b\\setup.exe", "C:", "\\a\\b\\", "setup", ".exe"},
        {"setup", "", "", "setup", ""},
        {"C:\\", "C:", "\\", "", ""},
        {"C:\\a.b\\c", "C:", "\\a.b\\", "c", ""},
        {"x/y.tar.gz", "", "x/", "y.tar", ".gz"},
        {"C:a", "C:", "", "a", ""},
    };
    for (const Case& c : cases) {
        char drive[3], dir[256], name[256], ext[256];
        dos_splitpath(c.path, drive, dir, name, ext);
        EXPECT_STREQ(drive, c.drive) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
    }
}

}  // namespace
