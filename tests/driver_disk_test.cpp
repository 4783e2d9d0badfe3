// The extraction run against a file system that refuses it: a disk that fills up in the
// middle of an entry (the file-size limit of a child process stands in for it) and a
// destination folder the user may not write to. Each failure is reported and the run goes on
// or stops as the user answers; nothing counts as extracted that was not written whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/state.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

constexpr rlim_t DiskRoom = 64 * 1024;  // the largest file the child may write

// Runs body in a forked child, whose failures are printed there, and expects it to pass.
void InChild(const std::function<void()>& body) {
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        fflush(stdout);
        fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the run in the child process failed (its messages are above)";
}

class DriverDisk : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        out = dir.path() + "/out";
        fs::create_directories(out);
    }
    void TearDown() override {
        CloseArchive();
        HeadlessTest::TearDown();
    }
    void Load(const std::string& zip) {
        std::string exe = dir.path() + "/setup.exe";
        std::string messages;
        ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " +
                               Quote(zip),
                           &messages),
                  0)
            << messages;
        StartUpOn(exe);
        ASSERT_GE(sfx.archiveFile, 0);
        sfx.mainWindow = CreateRecorderWindow(&reports);
        CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
    }
    bool FinishedWith(LONG value) const {
        return !reports.empty() && reports.back().message == WM_EXTRACT_FINISHED &&
               reports.back().value == value;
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

    TempDir dir;
    std::string out;
    std::vector<Report> reports;
};

// A stored and a deflated entry each larger than the room left: the short write fails the
// entry with the question about its data, Yes fails again, No goes on with the next entry.
TEST_F(DriverDisk, AFullDiskFailsTheEntry) {
    std::string text;
    for (int i = 0; i < 30000; i++) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    dir.Write("files/before.txt", "before\n");
    dir.Write("files/big.bin", text);
    dir.Write("files/big.txt", text);
    dir.Write("files/after.txt", "after\n");
    std::string zip = dir.path() + "/full.zip";
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q -n .bin " + Quote(zip) +
                         " before.txt big.bin big.txt after.txt"));
    std::vector<ZipEntryBytes> entries = ReadZipEntries(zip);
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_EQ(entries[1].method, 0);
    ASSERT_EQ(entries[2].method, 8);
    Load(zip);

    InChild([&] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
        struct rlimit limit = {DiskRoom, DiskRoom};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const std::string reason = "the file's data is damaged or could not be written";
        ScriptedUser user;
        user.then(Question("big.bin", reason, "Yes"));
        user.then(Question("big.bin", reason, "No"));
        user.then(Question("big.txt", reason, "No"));
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(ReadHostFile(out + "/before.txt"), "before\n");
        EXPECT_EQ(ReadHostFile(out + "/after.txt"), "after\n");
        EXPECT_TRUE(FinishedWith(1));
    });
    // What was written of the big files stops at the room there was.
    EXPECT_LE(fs::file_size(out + "/big.bin"), DiskRoom);
    EXPECT_LE(fs::file_size(out + "/big.txt"), DiskRoom);
}

// A destination folder without write permission (for root the child gives up its rights
// first): every file fails at creation with the question as the run asks it; No goes on and
// Cancel ends the run.
TEST_F(DriverDisk, AnUnwritableDestination) {
    dir.Write("files/a.txt", "a");
    dir.Write("files/b.txt", "b");
    dir.Write("files/c.txt", "c");
    std::string zip = dir.path() + "/three.zip";
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q " + Quote(zip) +
                         " a.txt b.txt c.txt"));
    Load(zip);
    // Everyone may read the archive and enter the folders.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        fs::permissions(e.path(),
                        fs::perms::others_read | fs::perms::group_read |
                            (e.is_directory() ? fs::perms::others_exec | fs::perms::group_exec
                                              : fs::perms::none),
                        fs::perm_options::add);
    fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::others_read,
                    fs::perm_options::add);
    fs::permissions(out,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);

    InChild([&] {
        if (geteuid() == 0) {
            ASSERT_EQ(setgid(65534), 0);
            ASSERT_EQ(setuid(65534), 0);
        }
        const std::string reason = "this file might currently be in use";
        ScriptedUser user;
        user.then(Question("a.txt", reason, "No"));
        user.then(Question("b.txt", reason, "Cancel"));
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(sfx.cancelRequested, 1);
        EXPECT_TRUE(FinishedWith(0));
        EXPECT_TRUE(fs::is_empty(out));
    });
}

}  // namespace
