// Every kind of failed entry told as it is, without a display: the question or message on
// standard error with its whole text and its safe answer, the entry named there as not
// extracted, the completion page's count, exit code 3 (the stub run as a program), no partial
// or temporary file left, and a file of the entry's name that was there before unchanged. The
// entries before and after the failed one are extracted all the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/state.h"
#include "platform/kernel/file_faults.h"
#include "platform/present/native.h"
#include "platform/present/presenter.h"
#include "platform/windows.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"
#include "ui/pages.h"
#include "volumes/cipher.h"

namespace fs = std::filesystem;

namespace {

const std::string OwnCopy = "the user's own copy\n";

// Text that deflate shrinks, PPMd and bzip2 too, and that needs several writes.
std::string Victim() {
    std::string text;
    for (int i = 0; text.size() < 120000; i++)
        text += "row " + std::to_string(i * 7919 % 9973) + "\n";
    return text;
}

// The local and central headers of the entry named: the offsets of their flags and CRC-32.
std::vector<std::pair<size_t, size_t>> HeadersOf(const std::vector<uint8_t>& zip,
                                                 const std::string& name) {
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t at = 0; at + 46 <= zip.size(); at++) {
        uint32_t signature = zip[at] | zip[at + 1] << 8 | zip[at + 2] << 16 |
                             static_cast<uint32_t>(zip[at + 3]) << 24;
        bool local = signature == 0x04034B50, central = signature == 0x02014B50;
        size_t nameAt = at + (local ? 30 : 46);
        if ((local || central) && nameAt + name.size() <= zip.size() &&
            std::string(zip.begin() + nameAt, zip.begin() + nameAt + name.size()) == name)
            found.push_back({at + (local ? 6 : 8), at + (local ? 14 : 16)});
    }
    return found;
}

class Outcomes;

struct Failure {
    const char* what;
    // Makes the zip in the content folder from first.txt, victim.txt (or what the case names)
    // and last.txt, then the self-extractor; returns false when the tool it needs is missing.
    std::function<bool(Outcomes&)> make;
    const char* victim;  // the entry not extracted, below the destination
    const char* told;    // what standard error says of it, before its not-extracted line
    const char* reason;  // the reason on that line
    bool seam = false;   // played by the fault seam: in the test's process only
    FileFault fault{};   // armed for the run when seam is set
    bool lastExtracted = true;
};

class Outcomes : public HeadlessTest, public ::testing::WithParamInterface<Failure> {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        content.Write("first.txt", "first\n");
        content.Write("last.txt", "last\n");
        content.Write("victim.txt", Victim());
        zip = work.path() + "/test.zip";
        exe = work.path() + "/setup.exe";
    }
    void TearDown() override {
        DisarmFileFaults();
        CloseArchive();
        InstallPresenter(nullptr);
        HeadlessTest::TearDown();
    }

  public:
    bool Shell(const std::string& command) {
        return RunShell("cd " + Quote(content.path()) + " && " + command);
    }
    bool Wrap(const std::string& options = "") {
        std::string messages;
        int status = RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " + Quote(exe) + " " +
                                  options + " " + Quote(zip),
                              &messages);
        EXPECT_EQ(status, 0) << messages;
        return status == 0;
    }
    // first.txt, the victim by `command` ({} the zip), last.txt.
    bool ZipWith(const std::string& command) {
        std::string c = command;
        c.replace(c.find("{}"), 2, Quote(zip));
        return Shell("zip -q -X " + Quote(zip) + " first.txt") && Shell(c) &&
               Shell("zip -q -X " + Quote(zip) + " last.txt");
    }
    void Patch(const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> bytes = ReadBytes(zip);
        change(bytes);
        WriteBytes(zip, bytes);
    }

    TempDir work, content, dest;
    std::string zip, exe, passwordFile;
    std::string out = dest.path() + "/out";
};

// What every run must leave: the victim's old copy as it was and nothing else of it, the
// entries around it extracted, no temporary file; standard error telling the failure.
void ExpectOutcome(const Failure& f, const std::string& out, const std::string& err) {
    EXPECT_EQ(ReadHostFile(out + "/first.txt"), "first\n") << f.what;
    if (f.lastExtracted) {
        EXPECT_EQ(ReadHostFile(out + "/last.txt"), "last\n") << f.what;
    }
    EXPECT_EQ(ReadHostFile(out + "/" + f.victim), OwnCopy) << f.what;
    for (auto& e : fs::recursive_directory_iterator(fs::path(out).parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind("~SFX", 0), std::string::npos)
            << f.what << ": " << e.path();
    EXPECT_NE(err.find(f.told), std::string::npos) << f.what << ": " << err;
    std::string line = std::string(f.victim) + ": not extracted: " + f.reason + "\n";
    EXPECT_NE(err.find(line), std::string::npos) << f.what << ": " << err;
}

void PlaceOwnCopy(const std::string& out, const Failure& f) {
    fs::create_directories(out);
    std::ofstream(out + "/" + f.victim) << OwnCopy;
}

// In this process, without a display (the seam's cases too): the completion page's line.
void RunInTheProcess(Outcomes& o, const Failure& f) {
    const std::string& out = o.out;
    PlaceOwnCopy(out, f);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    StartUpOn(o.exe);
    ASSERT_GE(sfx.archiveFile, 0);
    CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
    if (!o.passwordFile.empty()) {
        CopyString(sfx.password, ReadHostFile(o.passwordFile).substr(0, 40).c_str(), 41);
        sfx.password[strcspn(sfx.password, "\n")] = 0;
        sfx.passwordGiven = 1;
    }
    InstallHostPresenter("setup.exe");
    if (f.seam) ArmFileFault(f.fault);
    ::testing::internal::CaptureStderr();
    ExtractAll();
    std::string err = ::testing::internal::GetCapturedStderr();
    DisarmFileFaults();
    InstallPresenter(nullptr);
    EXPECT_EQ(sfx.cancelRequested, 0) << f.what;
    EXPECT_EQ(sfx.extractionEnded, 1) << f.what;
    ExpectOutcome(f, out, err);

    sfx.baseUnitX = 8, sfx.baseUnitY = 16;
    HDC dc = CreateCompatibleDC(0);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    char line[400];
    CompletionLine(dc, line, sizeof line);
    DeleteDC(dc);
    std::string expected =
        std::to_string(sfx.notExtractedCount) + " file(s) could not be extracted";
    EXPECT_EQ(std::string(line).rfind(expected, 0), 0u) << f.what << ": " << line;
}

TEST_P(Outcomes, InTheProcessWithoutADisplay) {
    if (!GetParam().make(*this)) GTEST_SKIP() << "a tool is missing";
    RunInTheProcess(*this, GetParam());
}

// The same where the host makes no unnamed file: the files are written under a temporary
// name beside their own, with the same outcome.
TEST_P(Outcomes, InTheProcessWithNamedTemporaryFiles) {
    if (!GetParam().make(*this)) GTEST_SKIP() << "a tool is missing";
    RefuseUnnamedFiles(true);
    RunInTheProcess(*this, GetParam());
    RefuseUnnamedFiles(false);
}

// The stub as a program, quiet from its command line: exit code 3.
TEST_P(Outcomes, AsAProgramWithoutADisplay) {
    const Failure& f = GetParam();
    if (f.seam) GTEST_SKIP() << "the fault seam plays it in the test's process only";
    if (!f.make(*this)) GTEST_SKIP() << "a tool is missing";
    PlaceOwnCopy(out, f);
    std::string errFile = work.path() + "/stderr";
    int status;
    RunCommand("cd " + Quote(work.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(exe) +
                   " -q -d " + Quote(out) +
                   (passwordFile.empty() ? "" : " --password-file " + Quote(passwordFile)) + " 2>" +
                   Quote(errFile) + " >/dev/null",
               &status);
    EXPECT_EQ(status, 3) << f.what << ": " << ReadHostFile(errFile);
    ExpectOutcome(f, out, ReadHostFile(errFile));
}

const char RetryText[] =
    "(the file's data is damaged or could not be written).  Would you like to try copying the "
    "file again? (no window to ask in: No)\n";
// Data that went through the cipher: the password is named as a cause.
const char CipherRetryText[] =
    "(the file's data is damaged, or the password may be wrong).  Would you like to try copying "
    "the file again? (no window to ask in: No)\n";
const char InUseText[] =
    "(this file might currently be in use).  Would you like to try copying the file again? (no "
    "window to ask in: No)\n";

bool Plain(Outcomes& o) { return o.ZipWith("zip -q -X {} victim.txt") && o.Wrap(); }

bool Unsupported(Outcomes& o, const std::string& command) {
    return o.ZipWith(command) && o.Wrap("--any-method");
}

// A byte flipped in the middle of victim.txt's data, in the zip the shell command made.
bool FlipInVictim(Outcomes& o) {
    for (const ZipEntryBytes& e : ReadZipEntries(o.zip))
        if (e.name == "victim.txt")
            o.Patch(
                [&](std::vector<uint8_t>& b) { b[e.dataOffset + e.compressedSize / 2] ^= 0x10; });
    return o.Wrap();
}

bool Damaged(Outcomes& o, const std::string& command) {
    return o.ZipWith(command) && FlipInVictim(o);
}

// victim.txt's uncompressed size, in both its headers, made larger than its data: what comes
// matches the CRC-32 and ends early.
bool SizeBeyondItsData(Outcomes& o, const std::string& command) {
    if (!o.ZipWith(command)) return false;
    o.Patch([](std::vector<uint8_t>& b) {
        for (auto [flags, crc] : HeadersOf(b, "victim.txt")) b[crc + 10] ^= 0x10;  // + 1 MiB
    });
    return o.Wrap();
}

const char PythonLzma[] =
    "python3 -c \"import zipfile,sys;z=zipfile.ZipFile(sys.argv[1],'a',zipfile.ZIP_LZMA);"
    "z.write('victim.txt');z.close()\" {}";

// Zstandard and XZ, which no tool here writes into a zip: the three files packed by the
// packer of zip_by_hand.py.
bool DamagedByHand(Outcomes& o, const std::string& packer) {
    return o.Shell("python3 " + Quote(SFX_SOURCE_DIR "/tests/support/zip_by_hand.py") + " " +
                   Quote(o.zip) + " . " + packer) &&
           FlipInVictim(o);
}

// A wrong password whose check byte passes for victim.txt, stored and encrypted with "right".
bool WrongPasswordThatPasses(Outcomes& o) {
    if (!o.ZipWith("zip -q -X -0 -P right {} victim.txt")) return false;
    for (const ZipEntryBytes& e : ReadZipEntries(o.zip)) {
        if (e.name != "victim.txt") continue;
        uint8_t header[EncryptionHeaderSize];
        memcpy(header, e.data.data(), sizeof header);
        uint32_t check = PasswordCheckValue(e.localFlags, e.localCrc, e.localTime);
        for (int i = 0; i < 100000; i++) {
            std::string guess = "wrong" + std::to_string(i);
            CopyString(sfx.password, guess.c_str(), sizeof sfx.password);
            if (!CheckPassword(header, check)) continue;
            o.passwordFile = o.work.Write("password", guess + "\n");
            ClearSecret(sfx.password, sizeof sfx.password);
            return o.Wrap();
        }
    }
    return false;
}

// victim.txt encrypted by 7-Zip's WinZip AES, "right" given, a byte of its data flipped: only
// the authentication code tells.
bool DamagedAes(Outcomes& o) {
    if (!o.ZipWith("7z a -bd -bso0 -tzip -mx=0 -mem=AES256 -pright {} victim.txt")) return false;
    o.passwordFile = o.work.Write("password", "right\n");
    return FlipInVictim(o);
}

// A set whose second volume is missing: victim.txt, stored, runs into it.
bool CancelledVolume(Outcomes& o) {
    if (!o.ZipWith("zip -q -X -0 {} victim.txt")) return false;
    uintmax_t stub = fs::file_size(BuildPath("sfxstub"));
    if (!o.Wrap("--volume-size " + std::to_string(stub + 60000))) return false;
    return fs::remove(o.work.path() + "/setup2.exe");
}

void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

const Failure Failures[] = {
    {"damaged data",
     [](Outcomes& o) {
         if (!o.ZipWith("zip -q -X {} victim.txt")) return false;
         // Block type 3 in the first byte: no decoder takes it.
         for (const ZipEntryBytes& e : ReadZipEntries(o.zip))
             if (e.name == "victim.txt")
                 o.Patch([&](std::vector<uint8_t>& b) { b[e.dataOffset] = 0xFF; });
         return o.Wrap();
     },
     "victim.txt", RetryText, "its data is damaged"},
    {"damaged bzip2", [](Outcomes& o) { return Damaged(o, "zip -q -X -Z bzip2 {} victim.txt"); },
     "victim.txt", RetryText, "its data is damaged"},
    {"damaged LZMA", [](Outcomes& o) { return Damaged(o, PythonLzma); }, "victim.txt", RetryText,
     "its data is damaged"},
    {"damaged Zstandard", [](Outcomes& o) { return DamagedByHand(o, "zstd"); }, "victim.txt",
     RetryText, "its data is damaged"},
    {"damaged XZ", [](Outcomes& o) { return DamagedByHand(o, "xz"); }, "victim.txt", RetryText,
     "its data is damaged"},
    {"deflate ending before its size",
     [](Outcomes& o) { return SizeBeyondItsData(o, "zip -q -X {} victim.txt"); }, "victim.txt",
     RetryText, "its data is damaged"},
    {"stored ending before its size",
     [](Outcomes& o) { return SizeBeyondItsData(o, "zip -q -X -0 {} victim.txt"); }, "victim.txt",
     RetryText, "its data is damaged"},
    {"bzip2 ending before its size",
     [](Outcomes& o) { return SizeBeyondItsData(o, "zip -q -X -Z bzip2 {} victim.txt"); },
     "victim.txt", RetryText, "its data is damaged"},
    {"CRC-32 mismatch",
     [](Outcomes& o) {
         if (!o.ZipWith("zip -q -X -0 {} victim.txt")) return false;
         o.Patch([](std::vector<uint8_t>& b) {
             for (auto [flags, crc] : HeadersOf(b, "victim.txt")) b[crc] ^= 0x5A;
         });
         return o.Wrap();
     },
     "victim.txt", RetryText, "its data is damaged"},
    // The disk's refusals, each named in the question and on the line as the file call gave it;
    // where it gave none, the question keeps its two guesses.
    {"full disk", Plain, "victim.txt", "(it could not be written: the disk is full).  Would",
     "it could not be written (the disk is full)", true,
     FileFault{FileCall::Write, 1, DosErrDiskFull, FaultOnce, 100}},
    {"failed write", Plain, "victim.txt", RetryText, "it could not be written", true,
     FileFault{FileCall::Write, 1, DosErrGeneralFailure, FaultOnce, 100}},
    {"no room for another file", Plain, "victim.txt",
     "(it could not be written: no room for more files on the disk).  Would",
     "it could not be written (no room for more files on the disk)", true,
     FileFault{FileCall::Create, 1, DosErrDiskFull, FaultOnce}},
    {"read-only folder", Plain, "victim.txt",
     "(it could not be written: permission denied).  Would",
     "it could not be written (permission denied)", true,
     FileFault{FileCall::Create, 1, DosErrAccessDenied, FaultOnce}},
    {"read-only disk", Plain, "victim.txt",
     "(it could not be written: the disk is read-only).  Would",
     "it could not be written (the disk is read-only)", true,
     FileFault{FileCall::Create, 1, DosErrWriteProtect, FaultOnce}},
    {"no descriptor left", Plain, "victim.txt",
     "(it could not be written: too many files are open).  Would",
     "it could not be written (too many files are open)", true,
     FileFault{FileCall::Create, 1, DosErrTooManyFiles, FaultOnce}},
    {"refusal that names no cause", Plain, "victim.txt", InUseText, "it could not be written", true,
     FileFault{FileCall::Create, 1, DosErrGeneralFailure, FaultOnce}},
    {"refused name",
     [](Outcomes& o) {
         return RunPython("import zipfile, sys\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                          "    z.writestr('first.txt', 'first\\n')\n"
                          "    z.writestr('../victim.txt', 'outside\\n')\n"
                          "    z.writestr('last.txt', 'last\\n')\n",
                          Quote(o.zip)) &&
                o.Wrap();
     },
     "../victim.txt", "", "its name leads outside the destination folder"},
    {"Implode",
     [](Outcomes& o) {
         if (!o.ZipWith("zip -q -X {} victim.txt")) return false;
         o.Patch([](std::vector<uint8_t>& b) {
             for (auto [flags, crc] : HeadersOf(b, "victim.txt")) b[flags + 2] = 6;
         });
         return o.Wrap("--any-method");
     },
     "victim.txt",
     "victim.txt could not be extracted: it uses Implode compression, which this "
     "program cannot extract.\n",
     "it uses Implode compression, which this program cannot extract"},
    {"PPMd",
     [](Outcomes& o) { return Unsupported(o, "7z a -bd -bso0 -tzip -mm=PPMd {} victim.txt"); },
     "victim.txt",
     "victim.txt could not be extracted: it uses PPMd compression, which this "
     "program cannot extract.\n",
     "it uses PPMd compression, which this program cannot extract"},
    {"method 20",
     [](Outcomes& o) {
         if (!o.ZipWith("zip -q -X -0 {} victim.txt")) return false;
         o.Patch([](std::vector<uint8_t>& b) {
             for (auto [flags, crc] : HeadersOf(b, "victim.txt")) b[flags + 2] = 20;
         });
         return o.Wrap("--any-method");
     },
     "victim.txt",
     "victim.txt could not be extracted: it uses compression method 20 (an early number for "
     "Zstandard), which this program cannot extract.\n",
     "it uses compression method 20 (an early number for Zstandard), which this program cannot "
     "extract"},
    {"AES of an unknown key strength",
     [](Outcomes& o) {
         if (!o.ZipWith("7z a -bd -bso0 -tzip -mem=AES256 -pright {} victim.txt")) return false;
         o.Patch([](std::vector<uint8_t>& b) {
             const uint8_t tag[] = {0x01, 0x99, 0x07, 0x00};
             // The strength, behind the field's tag and size, version and vendor.
             for (auto at = std::search(b.begin(), b.end(), tag, tag + 4); at != b.end();
                  at = std::search(at + 4, b.end(), tag, tag + 4))
                 at[4 + 4] = 5;
         });
         return o.Wrap("--any-method");
     },
     "victim.txt",
     "victim.txt could not be extracted: it uses AES with an unknown key strength (5), which "
     "this program cannot extract.\n",
     "it uses AES with an unknown key strength (5), which this program cannot extract"},
    {"cancelled volume",
     CancelledVolume,
     "victim.txt",
     "Please enter the location of part 2 of the archive. (no window to ask in)\n",
     "a later part of the archive could not be opened",
     false,
     {},
     false},
    {"wrong password that passes the check byte", WrongPasswordThatPasses, "victim.txt",
     CipherRetryText, "its data is damaged, or the password may be wrong"},
    {"damaged AES data", DamagedAes, "victim.txt", CipherRetryText,
     "its data is damaged, or the password may be wrong"},
};

INSTANTIATE_TEST_SUITE_P(EachKind, Outcomes, ::testing::ValuesIn(Failures),
                         [](const ::testing::TestParamInfo<Failure>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; p++)
                                 if (isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace

namespace {

using TestRun = Outcomes;

// A test run's line for a failed entry names the password as a cause where its data went
// through the cipher, with the check it failed: the CRC-32, or the AES authentication code.
TEST_F(TestRun, NamesThePasswordWhereTheDataWasDeciphered) {
    struct Case {
        const char* what;
        std::function<bool(Outcomes&)> make;
        const char* line;
    };
    const Case cases[] = {
        {"damaged data", [](Outcomes& o) { return Damaged(o, "zip -q -X {} victim.txt"); },
         "victim.txt: damaged data (it fails to decode or to match its CRC-32)\n"},
        {"wrong password that passes the check byte", WrongPasswordThatPasses,
         "victim.txt: damaged data, or the password may be wrong (it fails to decode or to match "
         "its CRC-32)\n"},
        {"damaged AES data", DamagedAes,
         "victim.txt: damaged data, or the password may be wrong (it fails to decode or to match "
         "its authentication code)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(zip);
        passwordFile.clear();
        ASSERT_TRUE(c.make(*this));
        std::string errFile = work.path() + "/stderr";
        int status;
        RunCommand("cd " + Quote(work.path()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                       Quote(exe) + " -t" +
                       (passwordFile.empty() ? "" : " --password-file " + Quote(passwordFile)) +
                       " 2>" + Quote(errFile) + " >/dev/null",
                   &status);
        EXPECT_EQ(status, 3);
        EXPECT_EQ(ReadHostFile(errFile), c.line);
    }
}

}  // namespace
