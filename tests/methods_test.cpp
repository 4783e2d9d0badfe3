// The compression methods and the encryption beyond deflate and the traditional cipher, end
// to end: zips written by 7-Zip, Info-ZIP and Python, wrapped by mksfx, extracted by the run
// and compared with the files they were made from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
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

class Methods : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        out = dest.path() + "/out";
        fs::create_directories(out);
    }
    void TearDown() override {
        CloseArchive();
        HeadlessTest::TearDown();
    }

    // Makes a zip with a shell command run in the content folder ("{}" stands for the zip),
    // wraps it with the builder and loads it as the running program, extracting into out.
    std::string Load(std::string command) {
        std::string zip = work.path() + "/test.zip";
        command.replace(command.find("{}"), 2, Quote(zip));
        int status;
        std::string output =
            RunCommand("cd " + Quote(content.path()) + " && " + command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << output;
        std::string exe = work.path() + "/setup.exe";
        EXPECT_EQ(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " +
                               Quote(zip),
                           &output),
                  0)
            << output;
        StartUpOn(exe);
        EXPECT_GE(sfx.archiveFile, 0);
        sfx.mainWindow = CreateRecorderWindow(&reports);
        CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
        return zip;
    }

    bool FinishedWith(LONG value) const {
        return !reports.empty() && reports.back().message == WM_EXTRACT_FINISHED &&
               reports.back().value == value;
    }

    TempDir work, content, dest;
    std::string out;
    std::vector<Report> reports;
};

// Text, data with repeats 40000 bytes back, a long run, a small and an empty file, a folder.
void FillContent(TempDir& content) {
    std::string text, noise;
    for (int i = 0; text.size() < 200000; i++)
        text += "line " + std::to_string(i * 7919 % 5000) + "\n";
    for (unsigned i = 0; i < 40000; i++) noise += static_cast<char>((i * 2654435761u) >> 24);
    content.Write("docs/manual.txt", text);
    content.Write("far.bin", noise + noise + noise);
    content.Write("run.bin", std::string(100000, 'z'));
    content.Write("small.txt", "small\n");
    content.Write("empty.txt", "");
    fs::create_directories(content.path() + "/emptyfolder");
}

struct ToolCase {
    const char* label;
    const char* command;   // run in the content folder; {} is the zip
    uint16_t method;       // the method of the entries that shrink
    const char* password;  // typed into the password dialog; null when not encrypted
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }

class ToolArchives : public Methods, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolArchives, ExtractLikeTheOriginals) {
    const ToolCase& c = GetParam();
    FillContent(content);
    std::string zip = Load(c.command);
    bool methodSeen = false;
    for (const ZipEntryBytes& e : ReadZipEntries(zip)) methodSeen |= e.method == c.method;
    EXPECT_TRUE(methodSeen) << "no entry of method " << c.method;
    ScriptedUser user;
    if (c.password) {
        std::string password = c.password;
        user.then([password](Screen& s) {
            s.type(password);
            s.pressEnter();
        });
    }
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    ExpectSameTree(out, content.path(), false);
}

const ToolCase toolCases[] = {
    {"sevenzip_deflate64", "7z a -bd -bso0 -tzip -mm=Deflate64 {} .", 9, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Archives, ToolArchives, ::testing::ValuesIn(toolCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
