/*
 * Runs an extraction in-process, notes what it reports to its main window, and compares the
 * resulting folder with a reference one. A test makes a zip, wraps and loads it, starts the
 * extraction, then checks the collected reports and the trees. The recorder window gets its
 * targets from two file-level variables set when it is created, so one recorder is live at a time.
 * Loading has to come before the run, since it resets the shared state and then fills in the
 * window and destination.
 */
#include "support/extraction.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "archive/state.h"
#include "support/fixtures.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

std::vector<Report>* recorded = nullptr;
std::function<void(const Report&)> observer;

LRESULT RecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_EXTRACT_STATUS || message == WM_EXTRACT_FINISHED) {
        // The text is copied and the archive's position read now, because both may change as soon
        // as the run goes on.
        Report report{message,
                      static_cast<LONG>(wParam),
                      lParam ? reinterpret_cast<const char*>(lParam) : "",
                      sfx.volumeIndex,
                      sfx.archivePos,
                      sfx.archiveSize};
        if (recorded) recorded->push_back(report);
        if (observer) observer(report);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Every file and folder below root: relative path -> host status.
std::map<std::string, struct stat> Tree(const std::string& root,
                                        const std::vector<std::string>& except) {
    std::map<std::string, struct stat> tree;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string name = e.path().lexically_relative(root).string();
        // An excluded folder is left out by its own name only; the walk still goes into it, so
        // what it holds must be listed too.
        if (std::find(except.begin(), except.end(), name) != except.end()) continue;
        struct stat st {};
        // lstat describes a symbolic link itself, where stat would describe its target.
        lstat(e.path().c_str(), &st);
        tree[name] = st;
    }
    return tree;
}

std::vector<std::string> Names(const std::map<std::string, struct stat>& tree) {
    std::vector<std::string> names;
    for (const auto& [name, st] : tree) names.push_back(name);
    return names;
}

}  // namespace

HWND CreateRecorderWindow(std::vector<Report>* reports,
                          std::function<void(const Report&)> onReport) {
    // This takes over from an earlier recorder, as the window procedure reads only these two
    // variables.
    recorded = reports;
    observer = std::move(onReport);
    WNDCLASS wc{};
    wc.lpfnWndProc = RecorderProc;
    wc.lpszClassName = "Recorder";
    RegisterClass(&wc);
    return CreateWindow("Recorder", "Recorder", WS_POPUP, 0, 0, 10, 10, 0, 0, 1, nullptr);
}

std::vector<std::string> StatusTexts(const std::vector<Report>& reports) {
    std::vector<std::string> texts;
    for (const Report& r : reports)
        if (r.message == WM_EXTRACT_STATUS && !r.text.empty()) texts.push_back(r.text);
    return texts;
}

void ExtractionTest::SetUp() {
    HeadlessTest::SetUp();
    out = dest.path() + "/out";
    fs::create_directories(out);
}

void ExtractionTest::TearDown() {
    CloseArchive();
    HeadlessTest::TearDown();
}

std::string ExtractionTest::Zip(std::string command, const std::string& name) {
    std::string zip = work.path() + "/" + name;
    // The first "{}" becomes the zip's quoted path in `work`. A command without it makes replace
    // throw std::out_of_range.
    command.replace(command.find("{}"), 2, Quote(zip));
    int status;
    std::string output =
        RunCommand("cd " + Quote(content.path()) + " && " + command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << output;
    return zip;
}

void ExtractionTest::Load(const std::string& zip, const std::string& options) {
    std::string exe = work.path() + "/setup.exe", messages;
    // A failed assertion here returns from Load alone, so the calling test goes on unless it
    // checks for the failure.
    ASSERT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " +
                           options + " " + Quote(zip),
                       &messages),
              0)
        << messages;
    StartUpOn(exe);
    ASSERT_GE(sfx.archiveFile, 0);
    // The window and destination are set after StartUpOn, which resets the state. The lambda looks
    // up onReport at each report, so a test may set it after Load.
    sfx.mainWindow = CreateRecorderWindow(&reports, [this](const Report& r) {
        if (onReport) onReport(r);
    });
    CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
}

bool ExtractionTest::FinishedWith(LONG value) const {
    return !reports.empty() && reports.back().message == WM_EXTRACT_FINISHED &&
           reports.back().value == value;
}

bool HaveTool(const std::string& tool) {
    int status;
    RunCommand("command -v " + tool + " >/dev/null", &status);
    return status == 0;
}

// Read-only is compared only where the archive carries MS-DOS attributes; zips that keep
// Unix modes alone give unzip a permission the program does not read.
void ExpectSameTree(const std::string& ours, const std::string& theirs, bool dosAttributes,
                    const std::vector<std::string>& except) {
    auto a = Tree(ours, except), b = Tree(theirs, except);
    // Differing names stop the comparison: b[name] below would otherwise insert a zeroed entry for
    // a file that only one side has.
    ASSERT_EQ(Names(a), Names(b));
    for (auto& [name, st] : a) {
        const struct stat& other = b[name];
        ASSERT_EQ(S_ISDIR(st.st_mode), S_ISDIR(other.st_mode)) << name;
        // Folders are done here: their times and permissions are not compared.
        if (S_ISDIR(st.st_mode)) continue;
        EXPECT_TRUE(ReadHostFile(ours + "/" + name) == ReadHostFile(theirs + "/" + name)) << name;
        // MS-DOS times have a 2-second step; unzip may use a finer time from an extra field.
        EXPECT_LE(std::abs(static_cast<long>(st.st_mtime - other.st_mtime)), 2) << name;
        if (dosAttributes) {
            EXPECT_EQ((st.st_mode & S_IWUSR) != 0, (other.st_mode & S_IWUSR) != 0) << name;
        }
    }
}

void ExpectSameUnixTree(const std::string& ours, const std::string& theirs, bool times) {
    auto a = Tree(ours, {}), b = Tree(theirs, {});
    ASSERT_EQ(Names(a), Names(b));
    for (auto& [name, st] : a) {
        const struct stat& other = b[name];
        ASSERT_EQ(st.st_mode & S_IFMT, other.st_mode & S_IFMT) << name;
        if (S_ISLNK(st.st_mode)) {
            EXPECT_EQ(fs::read_symlink(ours + "/" + name).string(),
                      fs::read_symlink(theirs + "/" + name).string())
                << name;
            continue;
        }
        // The mask takes in setuid, setgid and the sticky bit as well as the nine permission bits.
        EXPECT_EQ(st.st_mode & 07777, other.st_mode & 07777) << name;
        if (times) {
            // Within the 2-second MS-DOS step: unzip passes over the NTFS field's finer time.
            EXPECT_LE(std::abs(static_cast<long>(st.st_mtime - other.st_mtime)), 2) << name;
        }
        if (S_ISREG(st.st_mode)) {
            EXPECT_TRUE(ReadHostFile(ours + "/" + name) == ReadHostFile(theirs + "/" + name))
                << name;
        }
    }
}
