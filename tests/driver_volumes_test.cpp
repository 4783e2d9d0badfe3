// Multi-volume sets made by mksfx's split mode, extracted end to end by the extraction run
// across their volumes and compared with what unzip extracts from the original zip: all
// volumes in one folder, the disk prompt on drive A, the part-location dialog for other
// drives, progress measured within each volume, encrypted entries, and retries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/volume_files.h"
#include "support/zip_entries.h"
#include "ui/ids.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t StubSize = 4096;
constexpr const char* Password = "sesame";
constexpr const char* Caption = "Vellorin Self-Extracting Archive";

std::string RandomBytes(size_t n, uint32_t seed) {
    std::string bytes(n, 0);
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 23);
    }
    return bytes;
}

class DriverVolumes : public HeadlessTest {
  protected:
    void SetUp() override {
        hostDirectory = fs::current_path();
        HeadlessTest::SetUp();
        WriteBytes(dir.path() + "/stub.exe", FakeStub(StubSize));
        out = dir.path() + "/out";
        fs::create_directories(out);
        // Small first, so that it lies in the first volume; random data is stored, text is
        // deflated; the encrypted pair is stored and deflated too.
        std::string text;
        for (int i = 0; i < 9000; i++) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
        dir.Write("files/small.txt", "a small file\n");
        dir.Write("files/random.bin", RandomBytes(45000, 1));
        dir.Write("files/docs/lines.txt", text);
        dir.Write("files/docs/empty.txt", "");
        dir.Write("files/docs/deep/more.txt", text.substr(0, 20000));
        fs::create_directories(dir.path() + "/files/empty folder");
        std::string locked = dir.Write("files/locked.txt", "read-only\n");
        chmod(locked.c_str(), 0444);
        dir.Write("files/secret.txt", text.substr(0, 40000));
        dir.Write("files/secret.bin", RandomBytes(15000, 2));
        zip = dir.path() + "/set.zip";
        ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q -r " + Quote(zip) +
                             " small.txt random.bin docs 'empty folder' locked.txt && zip -q -P " +
                             Password + " " + Quote(zip) + " secret.txt secret.bin"));
    }
    void TearDown() override {
        // The layer keeps the process's directory in step with the DOS one.
        fs::current_path(hostDirectory);
        CloseArchive();
        unsetenv("W16_DRIVE_A");
        W16ReloadSettings();
        HeadlessTest::TearDown();
    }

    // Splits the zip into volumes of volumeSize bytes in folder; returns the volume count.
    int Split(const std::string& folder, size_t volumeSize, const std::string& form,
              const std::string& from = "", const std::string& options = "") {
        fs::create_directories(folder);
        std::string output;
        int status = RunMksfx("--stub " + Quote(dir.path() + "/stub.exe") + " " + options + " -o " +
                                  Quote(folder + "/SETUP.EXE") + " --volume-size " +
                                  std::to_string(volumeSize) + " --cut-sizes " + form + " " +
                                  Quote(from.empty() ? zip : from),
                              &output);
        EXPECT_EQ(status, 0) << output;
        int count = 0;
        for (auto& f : fs::directory_iterator(folder)) {
            (void)f;
            count++;
        }
        return count;
    }

    // Runs the start-up on the first volume, with a window that records the reports.
    void Start(const std::string& first) {
        ASSERT_EQ(StartUpOn(first), TrailerResult::Read);
        ASSERT_EQ(sfx.multiVolume, 1);
        reports.clear();
        sfx.mainWindow = CreateRecorderWindow(&reports);
        CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
    }
    void EnterFolder(const std::string& dosFolder) {
        dos_setdrive(dosFolder[0] - 'A' + 1);
        ASSERT_EQ(dos_chdir(dosFolder.c_str()), 0);
    }

    // The tree unzip extracts from the original zip.
    std::string Oracle() {
        std::string oracle = dir.path() + "/unzip";
        EXPECT_TRUE(RunShell("unzip -q -o -P " + std::string(Password) + " " + Quote(zip) + " -d " +
                             Quote(oracle)));
        return oracle;
    }
    bool FinishedWith(LONG value) const {
        return !reports.empty() && reports.back().message == WM_EXTRACT_FINISHED &&
               reports.back().value == value;
    }
    static std::function<void(Screen&)> TypePassword() {
        return [](Screen& s) {
            EXPECT_NE(s.describe().find("is encrypted"), std::string::npos) << s.describe();
            s.type(Password);
            s.pressEnter();
        };
    }

    TempDir dir;
    std::string zip, out;
    std::vector<Report> reports;
    fs::path hostDirectory;
};

// Every volume in the current folder: found without a prompt; the only question is the
// password, asked once for both encrypted entries.
TEST_F(DriverVolumes, AllVolumesInOneFolder) {
    struct Case {
        size_t room;  // archive bytes per volume
        const char* form;
    };
    const Case cases[] = {
        {20000, "real"}, {20000, "zero"},   {6000, "zero"},  // entries over three and more volumes
        {6000, "real"},  {1000000, "real"},                  // one volume holds it all
    };
    std::string oracle = Oracle();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.room) + " " + c.form);
        std::string set = dir.path() + "/set-" + std::to_string(c.room) + c.form;
        int volumes = Split(set, StubSize + 12 + c.room, c.form);
        ASSERT_GE(volumes, c.room > 100000 ? 1 : 4);
        fs::remove_all(out);
        Start(set + "/SETUP.EXE");
        EnterFolder(HostAsDos(set));
        ScriptedUser user;
        user.then(TypePassword());
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(sfx.cancelRequested, 0);
        EXPECT_EQ(sfx.volumeIndex, volumes);
        EXPECT_TRUE(FinishedWith(1));
        ExpectSameTree(out, oracle, true);
        CloseArchive();
    }
}

// Each entry's progress is the position of its local header within the volume that holds
// it: it climbs through a volume and starts again in the next; the sink sends nothing of its
// own (no total is known).
TEST_F(DriverVolumes, ProgressIsMeasuredWithinEachVolume) {
    std::string set = dir.path() + "/set";
    int volumes = Split(set, StubSize + 12 + 20000, "real");
    Start(set + "/SETUP.EXE");
    EnterFolder(HostAsDos(set));
    ScriptedUser user;
    user.then(TypePassword());
    ExtractAll();
    EXPECT_TRUE(user.finished());
    std::vector<Report> status;
    for (const Report& r : reports) {
        if (r.message != WM_EXTRACT_STATUS) continue;
        EXPECT_FALSE(r.text.empty()) << "a progress report without a status text";
        status.push_back(r);
    }
    ASSERT_EQ(status.size(), ReadZipEntries(zip).size());
    int drops = 0;
    for (size_t i = 0; i < status.size(); i++) {
        const Report& r = status[i];
        SCOPED_TRACE(r.text);
        std::string name =
            r.volume == 1 ? "SETUP.EXE" : "SETUP" + std::to_string(r.volume) + ".EXE";
        std::vector<uint8_t> volume = ReadBytes(set + "/" + name);
        ASSERT_LE(static_cast<size_t>(r.archivePos) + 4, volume.size());
        EXPECT_EQ(std::string(volume.begin() + r.archivePos, volume.begin() + r.archivePos + 4),
                  "PK\3\4");
        EXPECT_EQ(r.value, static_cast<LONG>(r.archivePos * 1000 / volume.size()));
        if (i == 0) continue;
        if (r.volume == status[i - 1].volume) {
            EXPECT_GT(r.value, status[i - 1].value);
        }
        if (r.value < status[i - 1].value) drops++;
    }
    EXPECT_EQ(status.back().volume, volumes);
    EXPECT_GE(drops, 1);
}

// The set started from drive A: each next volume comes through the disk prompt, the user
// changing the disk (the folder's contents) before clicking OK.
TEST_F(DriverVolumes, DiskPromptOnDriveA) {
    std::string set = dir.path() + "/set", floppy = dir.path() + "/floppy";
    int volumes = Split(set, StubSize + 12 + 20000, "zero");
    ASSERT_GE(volumes, 5);
    auto insertDisk = [set, floppy](int number) {
        fs::remove_all(floppy);
        fs::create_directories(floppy);
        std::string name = number == 1 ? "SETUP.EXE" : "SETUP" + std::to_string(number) + ".EXE";
        fs::copy_file(set + "/" + name, floppy + "/" + name);
    };
    insertDisk(1);
    setenv("W16_DRIVE_A", floppy.c_str(), 1);
    W16ReloadSettings();
    Start(floppy + "/SETUP.EXE");
    ASSERT_STREQ(sfx.exePath, "A:\\SETUP.EXE");
    EnterFolder("A:\\");

    // One step per disk and one for the password, which comes between two disks, wherever
    // the encrypted entries lie.
    ScriptedUser user;
    int nextDisk = 2;
    bool passwordAsked = false;
    for (int step = 0; step < volumes; step++) {
        user.then([&, insertDisk](Screen& s) {
            if (s.describe().find("is encrypted") != std::string::npos) {
                EXPECT_FALSE(passwordAsked);
                passwordAsked = true;
                s.type(Password);
                s.pressEnter();
                return;
            }
            EXPECT_EQ(s.title(), Caption);
            std::string prompt = "Please insert disk " + std::to_string(nextDisk) + " in drive A:";
            EXPECT_NE(s.describe().find(prompt), std::string::npos) << s.describe();
            insertDisk(nextDisk++);
            s.clickButton("OK");
        });
    }
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(passwordAsked);
    EXPECT_EQ(nextDisk, volumes + 1);
    EXPECT_EQ(sfx.volumeIndex, volumes);
    EXPECT_EQ(sfx.cancelRequested, 0);
    EXPECT_TRUE(FinishedWith(1));
    ExpectSameTree(out, Oracle(), true);
}

// Started from drive C with the later parts elsewhere: the part-location dialog suggests the
// program's own path, and the user types where the next part is.
TEST_F(DriverVolumes, PartLocationDialogForOtherDrives) {
    std::string set = dir.path() + "/cd", parts = dir.path() + "/parts";
    int volumes = Split(set, StubSize + 12 + 20000, "real");
    fs::create_directories(parts);
    for (int number = 2; number <= volumes; number++) {
        std::string name = "SETUP" + std::to_string(number) + ".EXE";
        fs::rename(set + "/" + name, parts + "/" + name);
    }
    Start(set + "/SETUP.EXE");
    EnterFolder(HostAsDos(dir.path()));
    std::string exePath = HostAsDos(set + "/SETUP.EXE");
    std::string typed = HostAsDos(parts + "/SETUP.EXE");

    ScriptedUser user;
    int dialogs = 0;
    bool passwordAsked = false;
    for (int step = 0; step < volumes; step++) {  // volumes - 1 parts and the password
        user.then([&, exePath, typed](Screen& s) {
            if (s.describe().find("is encrypted") != std::string::npos) {
                EXPECT_FALSE(passwordAsked);
                passwordAsked = true;
                s.type(Password);
                s.pressEnter();
                return;
            }
            dialogs++;
            EXPECT_EQ(s.text(s.controlById(MessageLabel)), "Please enter the location of part " +
                                                               std::to_string(dialogs + 1) +
                                                               " of the archive.");
            HWND field = s.controlById(TextField);
            EXPECT_EQ(s.text(field), exePath);
            s.clickCenter(field);
            s.press(VK_END);
            for (size_t i = 0; i < exePath.size(); i++) s.pressBackspace();
            s.type(typed);
            s.pressEnter();
        });
    }
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(dialogs, volumes - 1);
    EXPECT_EQ(sfx.volumeIndex, volumes);
    EXPECT_TRUE(FinishedWith(1));
    ExpectSameTree(out, Oracle(), true);
}

// An entry that cannot be created (a folder stands in its place) lies within its volume:
// Yes after the folder is gone extracts it on the second pass.
TEST_F(DriverVolumes, RetryWithinAVolume) {
    std::string set = dir.path() + "/set";
    Split(set, StubSize + 12 + 20000, "zero");
    fs::create_directories(out + "/small.txt");
    dir.Write("out/small.txt/in the way", "x");
    Start(set + "/SETUP.EXE");
    EnterFolder(HostAsDos(set));
    ScriptedUser user;
    user.then([this](Screen& s) {
        EXPECT_NE(s.describe().find(HostAsDos(out) + "\\small.txt (it could not be written: a "
                                                     "folder stands in its place)"),
                  std::string::npos)
            << s.describe();
        fs::remove_all(out + "/small.txt");
        s.clickButton("Yes");
    });
    user.then(TypePassword());
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_TRUE(FinishedWith(1));
    ExpectSameTree(out, Oracle(), true);
}

// A damaged entry whose data ran on into the next volume: its header lies in a volume that
// is closed now, so the retry is refused with a message and the run goes on.
TEST_F(DriverVolumes, RetryRefusedAfterTheDataRanIntoTheNextVolume) {
    std::vector<uint8_t> bytes = ReadBytes(zip);
    for (const ZipEntryBytes& e : ReadZipEntries(zip))
        if (e.name == "random.bin") bytes[e.dataOffset + 100] ^= 0x55;
    std::string damaged = dir.path() + "/damaged.zip";
    WriteBytes(damaged, bytes);
    for (const char* form : {"real", "zero"}) {
        SCOPED_TRACE(form);
        std::string set = dir.path() + "/set-" + form;
        Split(set, StubSize + 12 + 20000, form, damaged);
        fs::remove_all(out);
        Start(set + "/SETUP.EXE");
        EnterFolder(HostAsDos(set));
        ScriptedUser user;
        user.then([this](Screen& s) {
            EXPECT_NE(s.describe().find(HostAsDos(out) + "\\random.bin (the file's data is "
                                                         "damaged or could not be written)"),
                      std::string::npos)
                << s.describe();
            s.clickButton("Yes");
        });
        user.then([](Screen& s) {
            EXPECT_NE(s.describe().find("cannot be extracted again"), std::string::npos)
                << s.describe();
            s.clickButton("OK");
        });
        user.then(TypePassword());
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_TRUE(FinishedWith(1));
        ExpectSameTree(out, Oracle(), true, {"random.bin"});
        CloseArchive();
    }
}

// The next part cannot be found and the user cancels the dialog in the middle of an entry:
// the entry fails without a question, since another try could not read it (its volume is
// closed) and its data is not damaged; the set ends there, without asking for the same part
// again, and the completion page names the entry.
TEST_F(DriverVolumes, NoRetryAfterTheNextPartWasNotGiven) {
    std::string set = dir.path() + "/set";
    Split(set, StubSize + 12 + 20000, "real");
    fs::rename(set + "/SETUP2.EXE", dir.path() + "/SETUP2.EXE");
    Start(set + "/SETUP.EXE");
    EnterFolder(HostAsDos(dir.path() + "/files"));
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find("location of part 2"), std::string::npos) << s.describe();
        s.clickButton("Cancel");
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/small.txt"), "a small file\n");
    EXPECT_EQ(sfx.cancelRequested, 0);
    EXPECT_TRUE(FinishedWith(1));
    ASSERT_GE(sfx.notExtractedCount, 1);
    EXPECT_STREQ(sfx.notExtracted[0].name, "random.bin");
    EXPECT_STREQ(sfx.notExtracted[0].reason, "a later part of the archive could not be opened");
}

// An entry whose data runs on into the next volume is skipped (No to the overwrite
// question), and that data is a zip of its own, stored: the walk steps over the whole entry,
// so no header of the inner zip is taken for an entry of the set.
TEST_F(DriverVolumes, ASkippedEntryIsSteppedOverWhole) {
    for (int i = 0; i < 6; i++)
        dir.Write("inner/part" + std::to_string(i) + ".bin", RandomBytes(6000, 10 + i));
    ASSERT_TRUE(
        RunShell("cd " + Quote(dir.path() + "/inner") + " && zip -q -0 ../files/inner.zip *.bin"));
    dir.Write("files/after.txt", "after\n");
    std::string outer = dir.path() + "/outer.zip";
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/files") + " && zip -q " + Quote(outer) +
                         " small.txt inner.zip after.txt"));
    ASSERT_EQ(ReadZipEntries(outer).at(1).method, 0);
    for (const char* form : {"real", "zero"}) {
        SCOPED_TRACE(form);
        std::string set = dir.path() + "/set-" + form;
        ASSERT_GE(Split(set, StubSize + 12 + 15000, form, outer, "--confirm-overwrite"), 3);
        fs::remove_all(out);
        dir.Write("out/inner.zip", "old");
        Start(set + "/SETUP.EXE");
        EnterFolder(HostAsDos(set));
        ScriptedUser user;
        user.answer("Confirm Overwrite", "&No");
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_TRUE(FinishedWith(1));
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"after.txt", "inner.zip", "small.txt"}));
        EXPECT_EQ(ReadHostFile(out + "/inner.zip"), "old");
        EXPECT_EQ(ReadHostFile(out + "/after.txt"), "after\n");
        CloseArchive();
    }
}

// Cancel in the disk prompt stops the run like any cancel: nothing further is extracted and
// no completion is reported.
TEST_F(DriverVolumes, CancelInTheDiskPromptStops) {
    std::string set = dir.path() + "/set", floppy = dir.path() + "/floppy";
    Split(set, StubSize + 12 + 20000, "real");
    fs::create_directories(floppy);
    fs::copy_file(set + "/SETUP.EXE", floppy + "/SETUP.EXE");
    setenv("W16_DRIVE_A", floppy.c_str(), 1);
    W16ReloadSettings();
    Start(floppy + "/SETUP.EXE");
    EnterFolder("A:\\");
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find("Please insert disk 2 in drive A:"), std::string::npos)
            << s.describe();
        s.clickButton("Cancel");
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.cancelRequested, 1);
    EXPECT_FALSE(FinishedWith(1));
    EXPECT_FALSE(fs::exists(out + "/secret.bin"));
    EXPECT_EQ(sfx.destDir, HostAsDos(out));
}

}  // namespace

namespace {

// A set whose header gives an entry that ends inside its volume compressed size 0 (its
// size not written): the entries behind it in the same volume are found by the scan,
// whether the entry is extracted or skipped, instead of the run jumping to the next volume
// as if the entry ran on into it. Deflated, the data ends with its last block; in Zstandard
// frames, with the frame that no other follows.
TEST_F(DriverVolumes, AnEntryWithoutASizeThatEndsInItsVolume) {
    std::string text;
    for (int i = 0; i < 400; i++) text += "row " + std::to_string(i * 31 % 97) + "\n";
    dir.Write("sized/first.txt", text);
    dir.Write("sized/second.txt", "second\n");
    dir.Write("sized/third.txt", text.substr(0, 900));
    dir.Write("sized/big.bin", RandomBytes(30000, 3));
    std::string sized = dir.path() + "/sized.zip", frames = dir.path() + "/frames.zip";
    ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/sized") + " && zip -q " + Quote(sized) +
                         " first.txt second.txt third.txt big.bin"));
    // Two frames an entry, in name order: big.bin, first.txt, second.txt, third.txt.
    ASSERT_TRUE(RunShell("python3 " SFX_SOURCE_DIR "/tests/support/zip_by_hand.py " +
                         Quote(frames) + " " + Quote(dir.path() + "/sized") + " zstd-frames"));
    struct Case {
        const char* what;
        const std::string& zip;
        bool existing;  // an old first.txt, kept by No to the overwrite question
    };
    for (const Case& c : {Case{"extracted", sized, false}, Case{"skipped", sized, true},
                          Case{"zstd", frames, false}}) {
        SCOPED_TRACE(c.what);
        std::string set = dir.path() + "/set-" + c.what;
        ASSERT_GE(Split(set, StubSize + 12 + 20000, "real", c.zip, "--confirm-overwrite"), 2);
        // The compressed size of first.txt's local header becomes 0, in its volume.
        const std::string header("PK\x03\x04", 4);
        bool found = false;
        for (const char* volume : {"/SETUP.EXE", "/SETUP2.EXE"}) {
            std::vector<uint8_t> bytes = ReadBytes(set + volume);
            std::string image(bytes.begin(), bytes.end());
            for (size_t at = 0; (at = image.find(header, at + 1)) != std::string::npos;) {
                if (image.compare(at + 30, 9, "first.txt") != 0) continue;
                std::fill(bytes.begin() + at + 18, bytes.begin() + at + 22, 0);
                WriteBytes(set + volume, bytes);
                found = true;
                break;
            }
        }
        ASSERT_TRUE(found);

        fs::remove_all(out);
        fs::create_directories(out);
        if (c.existing) dir.Write("out/first.txt", "old");
        Start(set + "/SETUP.EXE");
        EnterFolder(HostAsDos(set));
        ScriptedUser user;
        if (c.existing) user.answer("Confirm Overwrite", "&No");
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_TRUE(FinishedWith(1));
        EXPECT_EQ(ReadHostFile(out + "/first.txt"), c.existing ? "old" : text);
        EXPECT_EQ(ReadHostFile(out + "/second.txt"), "second\n");
        EXPECT_EQ(ReadHostFile(out + "/third.txt"), text.substr(0, 900));
        EXPECT_TRUE(ReadHostFile(out + "/big.bin") == RandomBytes(30000, 3));
        CloseArchive();
    }
}

}  // namespace

namespace {

// An entry cut by a volume's end at every place near its end that matters: a byte of it in the
// next volume, the cut inside an AES entry's authentication code or right in front of it, a
// few KB, and around the 30,000 bytes the stub reads at a time. Each set is extracted whole,
// the entry behind the cut one too, whether the cut entry's local header keeps its sizes or
// gives 0 for the next volume to tell.
TEST_F(DriverVolumes, AnEntryCutAnywhereNearItsEnd) {
    // Hex digits: deflate halves them, so the deflated entries are long enough too.
    std::string pad(200000, 0);
    uint32_t seed = 7;
    for (char& c : pad) {
        seed = seed * 1103515245u + 12345u;
        c = "0123456789abcdef"[seed >> 28];
    }
    dir.Write("cut/pad.txt", pad);
    dir.Write("cut/tail.txt", "after the cut\n");
    struct Kind {
        const char* what;
        const char* command;  // in the folder, "{}" the zip
    };
    const Kind kinds[] = {
        {"plain stored", "zip -q -X -0 {} pad.txt tail.txt"},
        {"plain deflated", "zip -q -X {} pad.txt tail.txt"},
        {"ZipCrypto stored", "zip -q -X -0 -P sesame {} pad.txt tail.txt"},
        {"ZipCrypto deflated", "zip -q -X -P sesame {} pad.txt tail.txt"},
        {"AES stored", "7z a -bd -bso0 -tzip -mx=0 -mem=AES256 -psesame {} pad.txt tail.txt"},
        {"AES deflated", "7z a -bd -bso0 -tzip -mx=1 -mem=AES128 -psesame {} pad.txt tail.txt"},
        // A data descriptor behind the authentication code.
        {"AES stored, descriptor", "bsdtar --format zip --options "
                                   "zip:encryption=aes256,zip:compression=store "
                                   "--passphrase sesame -cf {} pad.txt tail.txt"},
    };
    // Bytes of the entry (its authentication code included) in the next volume.
    const size_t tails[] = {1, 5, 10, 11, 3000, 29990, 30000, 30001, 30010, 35000};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        std::string cut = dir.path() + "/cut.zip", command = k.command;
        command.replace(command.find("{}"), 2, Quote(cut));
        fs::remove(cut);
        ASSERT_TRUE(RunShell("cd " + Quote(dir.path() + "/cut") + " && " + command));
        const ZipEntryBytes entry = ReadZipEntries(cut).at(0);
        ASSERT_EQ(entry.name, "pad.txt");
        // Where the entry's data lies in the first volume, which is the same at any size.
        std::string whole = dir.path() + "/whole";
        fs::remove_all(whole);
        Split(whole, 10000000, "real", cut);
        std::vector<uint8_t> first = ReadBytes(whole + "/SETUP.EXE");
        size_t at = std::string(first.begin(), first.end()).find(entry.data.substr(0, 64));
        ASSERT_NE(at, std::string::npos);
        for (const char* form : {"real", "zero"}) {
            for (size_t tail : tails) {
                SCOPED_TRACE(std::string(form) + ", " + std::to_string(tail) + " bytes cut off");
                std::string set = dir.path() + "/set";
                fs::current_path(hostDirectory);  // out of the set's folder, which goes
                fs::remove_all(set);
                ASSERT_EQ(Split(set, at + entry.data.size() - tail, form, cut), 2);
                std::string second = ReadHostFile(set + "/SETUP2.EXE");
                ASSERT_EQ(second.compare(ContinuationDataOffset(StubSize), tail, entry.data,
                                         entry.data.size() - tail, tail),
                          0);
                fs::remove_all(out);
                Start(set + "/SETUP.EXE");
                EnterFolder(HostAsDos(set));
                CopyString(sfx.password, Password, sizeof sfx.password);
                sfx.passwordGiven = 1;
                ScriptedUser user;  // nothing to ask
                ExtractAll();
                EXPECT_TRUE(user.finished());
                EXPECT_TRUE(FinishedWith(1));
                EXPECT_EQ(sfx.notExtractedCount, 0);
                EXPECT_TRUE(ReadHostFile(out + "/pad.txt") == pad);
                EXPECT_EQ(ReadHostFile(out + "/tail.txt"), "after the cut\n");
                CloseArchive();
            }
        }
    }
}

}  // namespace
