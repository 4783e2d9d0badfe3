// Destination paths: the entry path in `destDir`, the 8.3 form, and folder creation and the
// file services through both the classic and the long-name calls, on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "archive/paths.h"
#include "archive/state.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/settings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class PathsTest : public ::testing::Test {
  protected:
    // D: is a temporary folder, so that paths on it are short enough for 8.3 tests.
    void SetUp() override { ResetState(); }
    void TearDown() override { ResetState(); }
    bool Exists(const std::string& relative) { return fs::exists(dir.path() + "/" + relative); }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
};

TEST_F(PathsTest, ShortenPathMakesEightDotThreeComponents) {
    struct Case {
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\My App\\read me.txt", "C:\\Program_\\My_App\\read_me.txt"},
        {"C:\\x\\archive.tar.gz", "C:\\x\\archive.tar"},
        {"C:\\x\\a.b.c", "C:\\x\\a.b.c"},
        {"C:\\ab", "C:\\ab"},    // fewer than 6 characters: untouched
        {"C:\\a b", "C:\\a_b"},  // 6 characters: converted
        {"C:\\verylongname", "C:\\verylong"},
        {"C:\\x\\a<b>c|d", "C:\\x\\a_b_c_d"},
        {"C:\\x\\q\"x\".t:t", "C:\\x\\q_x_.t_t"},
        {"C:\\x\\a*b?.txt", "C:\\x\\a*b?.txt"},  // wildcards stay
        {"C:\\x\\.profile", "C:\\x\\.pro"},
        {"C:\\a\\.\\b", "C:\\a\\\\b"},     // a lone "." becomes empty
        {"C:\\a\\..\\b", "C:\\a\\..\\b"},  // ".." keeps leading to the parent
        {"Long Name Without Folder.txt", "Long Name Without Folder.txt"},
        {"Long Drive:\\x", "Long Drive:\\x"},  // the first component is never changed
        {".\\docs\\long name.text", ".\\docs\\long_nam.tex"},
        {"C:\\docs\\sub\\", "C:\\docs\\sub\\"},
        // Eight and three bytes of UTF-8, never half of a character.
        {"C:\\\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80\xD1\x83\xD0\xB7\xD0\xBA\xD0\xB8",
         "C:\\\xD0\x97\xD0\xB0\xD0\xB3\xD1\x80"},
        {"C:\\\xE4\xB8\x8B\xE8\xBD\xBD\xE6\x96\x87.t\xC3\xA9x",
         "C:\\\xE4\xB8\x8B\xE8\xBD\xBD.t\xC3\xA9"},
        {"C:\\a\xF0\x9F\x98\x80\xF0\x9F\x98\x80.\xE2\x82\xAC\xE2\x82\xAC",
         "C:\\a\xF0\x9F\x98\x80.\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        char target[PathSize];
        memset(target, 'x', sizeof target);
        ShortenPath(c.source, target);
        EXPECT_STREQ(target, c.expected) << c.source;
    }
    sfx.longNames = 1;
    char target[PathSize];
    ShortenPath(cases[0].source, target);
    EXPECT_STREQ(target, cases[0].source);
}

// The destination's names are the user's: only the names below it take their 8.3 form, and
// a folder whose own 8.3 form names another folder is never taken for that one.
TEST_F(PathsTest, ShortenPathKeepsTheDestinationAsNamed) {
    struct Case {
        const char* dest;  // destDir, the entry's name behind destLength bytes during a run
        int16_t destLength;
        const char* source;
        const char* expected;
    };
    const Case cases[] = {
        // Outside a run: the folder alone, and the folders on its way.
        {"D:\\projects-2024\\My Files", 0, "D:\\projects-2024\\My Files",
         "D:\\projects-2024\\My Files"},
        {"D:\\projects-2024\\My Files", 0, "D:\\projects-2024", "D:\\projects-2024"},
        {"D:\\projects-2024\\My Files", 0, "D:\\projects-2024\\My Files\\long name.txt",
         "D:\\projects-2024\\My Files\\long_nam.txt"},
        {"D:\\projects-2024\\", 0, "D:\\projects-2024\\long name.txt",
         "D:\\projects-2024\\long_nam.txt"},
        // Another folder that starts alike is not the destination.
        {"D:\\projects-2024", 0, "D:\\projects-20245\\long name.txt", "D:\\projects\\long_nam.txt"},
        {"D:\\projects-2024", 0, "D:\\projects-2\\x", "D:\\projects\\x"},
        // During a run: the entry's names behind the folder, already shortened or not.
        {"D:\\projects-2024\\Long Folder\\long name.txt", 17,
         "D:\\projects-2024\\Long Folder\\long name.txt",
         "D:\\projects-2024\\Long_Fol\\long_nam.txt"},
        {"D:\\projects-2024\\Long Folder\\long name.txt", 17, "D:\\projects-2024\\Long_Fol",
         "D:\\projects-2024\\Long_Fol"},
        {"D:\\Program Files\\", 17, "D:\\Program Files\\", "D:\\Program Files\\"},
        {"C:\\", 3, "C:\\verylongname", "C:\\verylong"},
    };
    for (const Case& c : cases) {
        CopyString(sfx.destDir, c.dest, PathSize);
        sfx.destLength = c.destLength;
        char target[PathSize];
        ShortenPath(c.source, target);
        EXPECT_STREQ(target, c.expected) << c.dest << " / " << c.source;
    }
    // A destination made with its parents: each folder as named, beside the one of its 8.3
    // form, which stays as it was.
    fs::create_directories(dir.path() + "/projects");
    sfx.destLength = 0;
    CopyString(sfx.destDir, "D:\\projects-2024\\Read Me First", PathSize);
    EXPECT_EQ(CreateFolderWithParents(sfx.destDir), 1);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/projects-2024/Read Me First"));
    EXPECT_TRUE(fs::is_empty(dir.path() + "/projects"));
}

TEST_F(PathsTest, EntryPathIsPlacedBehindTheDestination) {
    struct Case {
        const char* dest;  // with its trailing "\" as the driver leaves it
        const char* name;
        EntryPath result;
        const char* expected;  // destDir afterwards
    };
    const Case cases[] = {
        {"C:\\", "x.txt", EntryPath::Ok, "C:\\x.txt"},
        {"C:\\dest\\", "docs/sub/", EntryPath::Ok, "C:\\dest\\docs\\sub"},
        {"C:\\dest\\", "docs/sub/file.txt", EntryPath::Ok, "C:\\dest\\docs\\sub\\file.txt"},
        {"C:/dest\\", "a/b", EntryPath::Ok, "C:\\dest\\a\\b"},
        {"C:\\dest\\", "..x/y../a..b/...", EntryPath::Ok, "C:\\dest\\..x\\y..\\a..b\\..."},
        {"C:\\dest\\", "../x.txt", EntryPath::DotDot, "C:\\dest\\"},
        {"C:\\dest\\", "docs/../../x.txt", EntryPath::DotDot, "C:\\dest\\"},
        {"C:\\dest\\", "docs/..", EntryPath::DotDot, "C:\\dest\\"},
        {"C:\\dest\\", "docs/../", EntryPath::DotDot, "C:\\dest\\"},
        {"C:\\dest\\", "..", EntryPath::DotDot, "C:\\dest\\"},
        {"C:\\dest\\", "a\\..\\b", EntryPath::DotDot, "C:\\dest\\"},
        // Nothing below the destination: the path names the folder itself.
        {"C:\\dest\\", "", EntryPath::Destination, "C:\\dest\\"},
        {"C:\\dest\\", "/", EntryPath::Destination, "C:\\dest\\"},
        {"C:\\dest\\", ".", EntryPath::Destination, "C:\\dest\\."},
        {"C:\\dest\\", "./", EntryPath::Destination, "C:\\dest\\."},
        {"C:\\dest\\", "././/.", EntryPath::Destination, "C:\\dest\\.\\.\\\\."},
        {"C:\\dest\\", "./a", EntryPath::Ok, "C:\\dest\\.\\a"},
        {"C:\\dest\\", ".a/.", EntryPath::Ok, "C:\\dest\\.a\\."},
    };
    for (const Case& c : cases) {
        CopyString(sfx.destDir, c.dest, PathSize);
        EXPECT_EQ(ComposeEntryPath(strlen(c.dest), c.name, strlen(c.name)), c.result) << c.name;
        EXPECT_STREQ(sfx.destDir, c.expected) << c.name;
    }
    // Only nameLength bytes are taken, and a NUL among them ends the name.
    CopyString(sfx.destDir, "C:\\d\\", PathSize);
    EXPECT_EQ(ComposeEntryPath(5, "abcdef", 3), EntryPath::Ok);
    EXPECT_STREQ(sfx.destDir, "C:\\d\\abc");
    EXPECT_EQ(ComposeEntryPath(5, "ab\0cd", 5), EntryPath::Ok);
    EXPECT_STREQ(sfx.destDir, "C:\\d\\ab");
}

TEST_F(PathsTest, EntryPathNeverRunsPastTheBuffer) {
    // The buffer is surrounded by other fields; fill past destDir's end and check nothing
    // there changes.
    std::string base = "C:\\" + std::string(200, 'd') + "\\";  // 204 characters
    // Folders of 100 bytes and a file: the longest path the buffer holds, and one more byte.
    std::string fits;
    while (base.size() + fits.size() + 101 < PathSize - 1) fits += std::string(99, 'f') + "/";
    fits += std::string(PathSize - 1 - base.size() - fits.size(), 'n');
    std::string tooLong = fits + "n";
    sfx.longNames = 1;
    char after[sizeof sfx.longNames + sizeof sfx.password];
    memcpy(after, reinterpret_cast<char*>(&sfx.longNames), sizeof after);
    struct Case {
        std::string name;
        EntryPath result;
    };
    const Case cases[] = {
        {fits, EntryPath::Ok},
        {tooLong, EntryPath::TooLong},
        {fits + "/", EntryPath::Ok},  // a folder entry: its trailing "/" is dropped
        {std::string(PathSize, 'x'), EntryPath::NameTooLong},
        {"a/" + std::string(HostNameMax, 'x') + "/b", EntryPath::Ok},
        {"a/" + std::string(HostNameMax + 1, 'x') + "/b", EntryPath::NameTooLong},
    };
    for (const Case& c : cases) {
        CopyString(sfx.destDir, base.c_str(), PathSize);
        EXPECT_EQ(ComposeEntryPath(base.size(), c.name.data(), c.name.size()), c.result);
        if (c.result == EntryPath::Ok)
            EXPECT_EQ(strlen(sfx.destDir), base.size() + c.name.size() - (c.name.back() == '/'));
        else
            EXPECT_EQ(std::string(sfx.destDir), base);
    }
    EXPECT_EQ(memcmp(after, reinterpret_cast<char*>(&sfx.longNames), sizeof after), 0);
    // 8.3 names are short, whatever the stored ones.
    sfx.longNames = 0;
    CopyString(sfx.destDir, base.c_str(), PathSize);
    EXPECT_EQ(ComposeEntryPath(base.size(), tooLong.data(), HostNameMax + 1), EntryPath::Ok);
}

TEST_F(PathsTest, CreateParentFoldersNeverMakesTheLastComponent) {
    for (int16_t longNames : {0, 1}) {
        sfx.longNames = longNames;
        std::string top = longNames ? "lfn" : "classic";
        std::string original = "D:\\" + top + "\\a\\b\\c.txt";
        char path[PathSize];
        CopyString(path, original.c_str(), PathSize);
        CreateParentFolders(path);
        EXPECT_EQ(path, original);  // every cut is restored
        EXPECT_TRUE(fs::is_directory(dir.path() + "/" + top + "/a/b"));
        EXPECT_FALSE(Exists(top + "/a/b/c.txt"));
    }
    // Under 8.3 the folders get their short names.
    sfx.longNames = 0;
    char path[PathSize] = "D:\\Program Files\\x.txt";
    CreateParentFolders(path);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/Program_"));
    EXPECT_FALSE(Exists("Program Files"));
    char tiny[] = "D:\\";
    EXPECT_EQ(CreateParentFolders(tiny), 0);  // nothing to make
    // Its cause: none where all are made or a file stands in a folder's place, else the
    // refusal of a folder that could not be made.
    sfx.longNames = 1;
    char made[] = "D:\\made\\sub\\x.txt";
    EXPECT_EQ(CreateParentFolders(made), 0);
    dir.Write("blocker", "x");
    char blocked[] = "D:\\blocker\\sub\\x.txt";
    EXPECT_EQ(CreateParentFolders(blocked), 0);
    ArmFileFault({FileCall::MakeFolder, 1, DosErrWriteProtect});
    char refused[] = "D:\\made\\new\\sub\\x.txt";
    EXPECT_EQ(CreateParentFolders(refused), DosErrWriteProtect);
    DisarmFileFaults();
    EXPECT_FALSE(Exists("made/new"));
}

// A relative path is made full from the current folder however many of its folders are
// missing yet.
TEST_F(PathsTest, MakeFullPathNeedsNoneOfItsFolders) {
    sfx.longNames = 1;
    fs::create_directories(dir.path() + "/cur/there");
    dos_setdrive(4);  // D:
    ASSERT_EQ(dos_chdir("D:\\cur"), 0);
    const struct {
        const char* given;
        const char* full;
    } cases[] = {
        {"rel", "D:\\cur\\rel"},
        {"there", "D:\\cur\\there"},
        {"there\\new", "D:\\cur\\there\\new"},
        {"p\\q\\r", "D:\\cur\\p\\q\\r"},
        {".\\p\\q", "D:\\cur\\p\\q"},
        {"..\\p\\q", "D:\\p\\q"},
        {"D:p\\q", "D:\\cur\\p\\q"},
    };
    for (const auto& c : cases) {
        char path[PathSize];
        CopyString(path, c.given, PathSize);
        EXPECT_TRUE(MakeFullPath(path)) << c.given;
        EXPECT_STREQ(path, c.full) << c.given;
    }
    EXPECT_FALSE(Exists("cur/p"));  // nothing is made
}

TEST_F(PathsTest, CreateFolderWithParentsReportsTheLastFolder) {
    for (int16_t longNames : {0, 1}) {
        sfx.longNames = longNames;
        std::string a = longNames ? "D:\\first" : "D:\\second";
        EXPECT_EQ(CreateFolderWithParents((a + "\\b").c_str()), 1);
        EXPECT_TRUE(fs::is_directory(dir.path() + (longNames ? "/first/b" : "/second/b")));
        // Existing now: the last MakeFolder fails.
        EXPECT_EQ(CreateFolderWithParents((a + "\\b").c_str()), 0);
        // A trailing "\" names the same folder.
        EXPECT_EQ(CreateFolderWithParents((a + "\\c\\d\\").c_str()), 1);
        EXPECT_TRUE(fs::is_directory(dir.path() + (longNames ? "/first/c/d" : "/second/c/d")));
    }
    EXPECT_EQ(CreateFolderWithParents("D:\\"), 0);  // fewer than 4 characters
    EXPECT_EQ(CreateFolderWithParents("D:"), 0);
    CreateFolderChain("D:\\chain\\of\\folders");
    EXPECT_TRUE(fs::is_directory(dir.path() + "/chain/of/folders"));
    // A file in the way: the folder cannot be made.
    dir.Write("file", "x");
    EXPECT_EQ(CreateFolderWithParents("D:\\file\\sub"), 0);
}

TEST_F(PathsTest, MakeFolderAndRemoveFileThroughBothServices) {
    sfx.longNames = 1;
    EXPECT_EQ(MakeFolder("D:\\Long Folder Name"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/Long Folder Name"));
    EXPECT_EQ(MakeFolder("D:\\Long Folder Name"), DosErrAccessDenied);  // as DOS says it
    EXPECT_EQ(MakeFolder("D:\\missing\\child"), DosErrPathNotFound);
    sfx.longNames = 0;
    EXPECT_EQ(MakeFolder("D:\\Long Folder Name"), 0);  // made as "Long_Fol"
    EXPECT_TRUE(fs::is_directory(dir.path() + "/Long_Fol"));

    sfx.longNames = 1;
    dir.Write("long file name.txt", "x");
    std::string readOnly = dir.Write("read only.txt", "x");
    chmod(readOnly.c_str(), 0444);
    dir.Write(".hidden", "x");
    EXPECT_EQ(RemoveFile("D:\\long file name.txt"), 0);
    EXPECT_FALSE(Exists("long file name.txt"));
    EXPECT_EQ(RemoveFile("D:\\read only.txt"), 0);  // read-only files may go
    EXPECT_FALSE(Exists("read only.txt"));
    EXPECT_EQ(RemoveFile("D:\\.hidden"), -1);  // hidden ones may not
    EXPECT_TRUE(Exists(".hidden"));
    EXPECT_EQ(RemoveFile("D:\\nothing.txt"), -1);
    EXPECT_EQ(RemoveFile("D:\\*.txt"), -1);  // no wildcards

    sfx.longNames = 0;
    dir.Write("plain.txt", "x");
    dir.Write("long_nam.txt", "x");
    EXPECT_EQ(RemoveFile("D:\\plain.txt"), 0);
    EXPECT_FALSE(Exists("plain.txt"));
    EXPECT_EQ(RemoveFile("D:\\long name.txt"), 0);  // the 8.3 form is what is deleted
    EXPECT_FALSE(Exists("long_nam.txt"));
}

TEST_F(PathsTest, ShortPathOfAnExistingPath) {
    dir.Write("some long name.txt", "x");
    const char* path = "D:\\some long name.txt";
    char output[PathSize];
    sfx.longNames = 1;
    // The host keeps no 8.3 aliases: the short form of an existing path is the path itself.
    EXPECT_EQ(ShortPathOf(path, output, sizeof output), static_cast<int>(strlen(path)));
    EXPECT_STREQ(output, path);
    EXPECT_EQ(ShortPathOf("D:\\absent.txt", output, sizeof output), 0);
    EXPECT_EQ(ShortPathOf(path, output, 79), 0);
    EXPECT_EQ(ShortPathOf(path, output, 80), static_cast<int>(strlen(path)));
    // A buffer of at least 80 bytes that is still too small gets nothing rather than a part.
    std::string deep = std::string("D:\\") + std::string(90, 'x');
    dir.Write(std::string(90, 'x'), "x");
    EXPECT_EQ(ShortPathOf(deep.c_str(), output, 80), 0);
    EXPECT_EQ(ShortPathOf(deep.c_str(), output, sizeof output), 93);
    // A path as long as the host takes (D: is a folder of its own): folders of 200 bytes.
    std::string rest;
    for (int i = 0; rest.size() + 202 < HostPathMax - dir.path().size(); i++)
        rest += std::string(200, static_cast<char>('a' + i)) + "/";
    rest += std::string(HostPathMax - dir.path().size() - 1 - rest.size(), 'z');
    dir.Write(rest, "x");
    std::string longest = "D:\\" + rest;
    std::replace(longest.begin(), longest.end(), '/', '\\');
    EXPECT_EQ(ShortPathOf(longest.c_str(), output, sizeof output), int(longest.size()));
    EXPECT_EQ(output, longest);
    sfx.longNames = 0;
    EXPECT_EQ(ShortPathOf("D:\\absent.txt", output, sizeof output), 13);
    EXPECT_STREQ(output, "D:\\absent.txt");
}

}  // namespace
