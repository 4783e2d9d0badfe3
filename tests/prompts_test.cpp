// The password protocol and the volume prompts answered by the scripted user on the headless
// screen: the password dialog for encrypted entries made by Info-ZIP, the disk prompt for a
// set on drive A, and the part-location dialog for other drives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/volume_files.h"
#include "support/zip_entries.h"
#include "ui/ids.h"
#include "volumes/cipher.h"
#include "volumes/volume.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Caption = "Vellorin Self-Extracting Archive";
constexpr int PasswordField = 111, MessageLabel = 112;

void WriteHostFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool PasswordOpens(const ZipEntryBytes& e, const std::string& password) {
    CopyString(sfx.password, password.c_str(), sizeof sfx.password);
    bool opens = CheckPassword(reinterpret_cast<const uint8_t*>(e.data.data()),
                               PasswordCheckValue(e.localFlags, e.localCrc, e.localTime));
    ClearSecret(sfx.password, sizeof sfx.password);
    return opens;
}

// The steps of a person at the password dialog.
std::function<void(Screen&)> TypePassword(const std::string& entry, const std::string& password) {
    return [entry, password](Screen& s) {
        EXPECT_EQ(s.title(), Caption);
        EXPECT_EQ(s.text(s.controlById(MessageLabel)),
                  "The file " + entry + " is encrypted.  Please enter the decryption password.");
        // Empty every time, and where the typing goes.
        EXPECT_EQ(s.text(s.controlById(PasswordField)), "");
        EXPECT_EQ(s.focus(), s.controlById(PasswordField));
        s.type(password);
        s.pressEnter();
    };
}

class PromptsTest : public HeadlessTest {
  protected:
    void SetUp() override {
        hostDirectory = fs::current_path();
        HeadlessTest::SetUp();
        fs::create_directories(dir.path() + "/d");
        fs::create_directories(dir.path() + "/a");
        setenv("W16_DRIVE_D", (dir.path() + "/d").c_str(), 1);
        setenv("W16_DRIVE_A", (dir.path() + "/a").c_str(), 1);
        W16ReloadSettings();
        dos_setdrive(4);
        dos_chdir("D:\\");
    }
    void TearDown() override {
        fs::current_path(hostDirectory);
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        unsetenv("W16_DRIVE_D");
        unsetenv("W16_DRIVE_A");
        W16ReloadSettings();
        HeadlessTest::TearDown();
        ResetState();
    }
    // Encrypted entries of a zip made by Info-ZIP, one command per password. The headers are
    // random, and one wrong password in 256 passes the check byte: the zip is made again
    // until none of the other passwords (nor "wrong") opens an entry, so the prompts
    // come exactly when the test expects them.
    std::vector<ZipEntryBytes>
    EncryptedEntries(const std::vector<std::pair<std::string, std::string>>& filesAndPasswords) {
        std::string zip = dir.path() + "/enc.zip";
        for (int attempt = 0; attempt < 50; attempt++) {
            fs::remove(zip);
            for (const auto& [file, password] : filesAndPasswords) {
                dir.Write("files/" + file, "contents of " + file + "\n");
                EXPECT_TRUE(RunShell("cd '" + dir.path() + "/files' && zip -q -P '" + password +
                                     "' '" + zip + "' '" + file + "'"));
            }
            std::vector<ZipEntryBytes> entries = ReadZipEntries(zip);
            bool clean = entries.size() == filesAndPasswords.size();
            for (size_t i = 0; clean && i < entries.size(); i++) {
                const std::string& own = filesAndPasswords[i].second;
                for (const auto& other : filesAndPasswords) {
                    if (other.second != own && PasswordOpens(entries[i], other.second))
                        clean = false;
                }
                for (const char* wrong : {"wrong", "stale"})
                    if (PasswordOpens(entries[i], wrong)) clean = false;
            }
            if (clean) return entries;
        }
        ADD_FAILURE() << "no zip without a chance match of a wrong password";
        return {};
    }
    bool Unlock(const ZipEntryBytes& e) {
        return UnlockEntry(e.name.c_str(), reinterpret_cast<const uint8_t*>(e.data.data()),
                           PasswordCheckValue(e.localFlags, e.localCrc, e.localTime));
    }
    // The first volume of a set, opened as start-up leaves it, with its data used up.
    void OpenFirstVolume(const std::string& dosPath, const std::string& hostPath) {
        std::string bytes = FirstVolumeBytes(true, std::string(100, 'd'));
        fs::create_directories(fs::path(hostPath).parent_path());
        WriteHostFile(hostPath, bytes);
        CopyString(sfx.exePath, dosPath.c_str(), PathSize);
        sfx.archiveFile = dos_open(dosPath.c_str());
        ASSERT_GE(sfx.archiveFile, 0);
        sfx.multiVolume = 1;
        sfx.moreVolumes = 1;
        sfx.archiveSize = static_cast<LONG>(bytes.size());
        sfx.archivePos = sfx.archiveSize;
    }
    std::string Volume2() { return ContinuationVolumeBytes(2, false, 77, LocalHeaderAt(30)); }
    std::string CurrentDirectory() {
        char cwd[PathSize];
        return dos_getdcwd(0, cwd, PathSize) ? cwd : "<none>";
    }
    void ExpectSwitched() {
        EXPECT_EQ(sfx.volumeIndex, 2);
        EXPECT_EQ(sfx.archivePos, static_cast<LONG>(ContinuationDataOffset()));
        EXPECT_EQ(sfx.continuationSize, 77);
        EXPECT_EQ(CurrentDirectory(), "D:\\");
        EXPECT_EQ(sfx.cancelRequested, 0);
    }
    TempDir dir;
    fs::path hostDirectory;
};

TEST_F(PromptsTest, OnePromptForTwoEntriesWithOnePassword) {
    auto entries = EncryptedEntries({{"one.txt", "sesame"}, {"two.txt", "sesame"}});
    ASSERT_EQ(entries.size(), 2u);
    ScriptedUser user;
    user.then(TypePassword("one.txt", "sesame"));
    EXPECT_TRUE(Unlock(entries[0]));
    EXPECT_TRUE(Unlock(entries[1]));  // the stored password opens it: no step is left
    EXPECT_TRUE(user.finished());
    EXPECT_STREQ(sfx.password, "sesame");
}

TEST_F(PromptsTest, APromptForEachDifferentPassword) {
    auto entries = EncryptedEntries({{"one.txt", "first"}, {"two.txt", "second"}});
    ASSERT_EQ(entries.size(), 2u);
    ScriptedUser user;
    user.then(TypePassword("one.txt", "first"));
    user.then(TypePassword("two.txt", "first"));  // the old one again: refused silently
    user.then(TypePassword("two.txt", "second"));
    EXPECT_TRUE(Unlock(entries[0]));
    EXPECT_TRUE(Unlock(entries[1]));
    EXPECT_TRUE(user.finished());
    EXPECT_STREQ(sfx.password, "second");
}

TEST_F(PromptsTest, AnEmptyEntryBringsTheDialogBack) {
    auto entries = EncryptedEntries({{"one.txt", "sesame"}});
    ASSERT_EQ(entries.size(), 1u);
    CopyString(sfx.password, "stale", sizeof sfx.password);
    ScriptedUser user;
    user.then([](Screen& s) {
        s.pressEnter();  // nothing typed
    });
    user.then([](Screen& s) {
        EXPECT_STREQ(sfx.password, "stale");  // an empty text is neither kept nor tried
        s.type("sesame");
        s.pressEnter();
    });
    EXPECT_TRUE(Unlock(entries[0]));
    EXPECT_TRUE(user.finished());
    EXPECT_STREQ(sfx.password, "sesame");
}

TEST_F(PromptsTest, PasswordsAsLongAsAGivenOneAreUsedWhole) {
    // What --password-file takes, typed: 50 characters, 21 of two bytes each, and 256 bytes.
    std::string fifty, umlauts;
    for (int i = 0; i < 5; i++) fifty += "abcdefghij";
    for (int i = 0; i < 21; i++) umlauts += "\xC3\xA4";
    std::string longest(MaxPasswordLength, 'p');
    auto entries =
        EncryptedEntries({{"one.txt", fifty}, {"two.txt", umlauts}, {"three.txt", longest}});
    ASSERT_EQ(entries.size(), 3u);
    ScriptedUser user;
    user.then(TypePassword("one.txt", fifty));
    user.then(TypePassword("two.txt", umlauts));
    user.then(TypePassword("three.txt", longest));
    EXPECT_TRUE(Unlock(entries[0]));
    EXPECT_EQ(std::string(sfx.password), fifty);
    EXPECT_TRUE(Unlock(entries[1]));
    EXPECT_EQ(std::string(sfx.password), umlauts);
    EXPECT_TRUE(Unlock(entries[2]));
    EXPECT_EQ(std::string(sfx.password), longest);
    EXPECT_TRUE(user.finished());
}

TEST_F(PromptsTest, CancelStopsTheRun) {
    auto entries = EncryptedEntries({{"one.txt", "sesame"}});
    ASSERT_EQ(entries.size(), 1u);
    ScriptedUser user;
    user.then([](Screen& s) {
        s.type("wrong");
        EXPECT_TRUE(s.clickButton("Cancel"));
    });
    EXPECT_FALSE(Unlock(entries[0]));
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.cancelRequested, 1);
    EXPECT_STREQ(sfx.password, "");
    EXPECT_EQ(sfx.promptText[0], 0);  // what was typed is not kept anywhere
}

TEST_F(PromptsTest, DiskPromptForASetOnDriveA) {
    OpenFirstVolume("A:\\SETUP.EXE", dir.path() + "/a/SETUP.EXE");
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_EQ(s.title(), Caption);
        EXPECT_NE(s.describe().find("Please insert disk 2 in drive A:"), std::string::npos)
            << s.describe();
        EXPECT_TRUE(s.clickButton("OK"));  // the disk is not in the drive yet
    });
    user.then([this](Screen& s) {
        WriteHostFile(dir.path() + "/a/setup2.exe", Volume2());
        EXPECT_TRUE(s.clickButton("OK"));
    });
    SeekNextLocalHeader();
    EXPECT_TRUE(user.finished());
    ExpectSwitched();
}

TEST_F(PromptsTest, DiskPromptNamesDriveBAndCancelStops) {
    setenv("W16_DRIVE_B", (dir.path() + "/a").c_str(), 1);
    W16ReloadSettings();
    dos_setdrive(4);
    dos_chdir("D:\\");
    OpenFirstVolume("b:\\setup.exe", dir.path() + "/a/setup.exe");
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_NE(s.describe().find("Please insert disk 2 in drive B:"), std::string::npos)
            << s.describe();
        EXPECT_TRUE(s.clickButton("Cancel"));
    });
    char buffer[100];
    dos_seek(sfx.archiveFile, 0, 2);
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), -1);
    unsetenv("W16_DRIVE_B");
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.archivePos, 0);
    EXPECT_EQ(sfx.cancelRequested, 1);
    EXPECT_EQ(CurrentDirectory(), "D:\\");
}

TEST_F(PromptsTest, PartLocationSuggestsTheProgramsOwnPath) {
    // The set lies in D:\cd, the current directory is D:\; part 2 is put beside the first
    // while the prompt is shown (it would be found there without one): Enter takes the
    // suggestion.
    OpenFirstVolume("D:\\cd\\SETUP.EXE", dir.path() + "/d/cd/SETUP.EXE");
    ScriptedUser user;
    user.then([&](Screen& s) {
        WriteHostFile(dir.path() + "/d/cd/SETUP2.EXE", Volume2());
        EXPECT_EQ(s.title(), Caption);
        EXPECT_EQ(s.text(s.controlById(MessageLabel)),
                  "Please enter the location of part 2 of the archive.");
        EXPECT_EQ(s.text(s.controlById(TextField)), "D:\\cd\\SETUP.EXE");
        EXPECT_EQ(s.focus(), s.controlById(IDOK));
        s.pressEnter();
    });
    SeekNextLocalHeader();
    EXPECT_TRUE(user.finished());
    ExpectSwitched();
}

TEST_F(PromptsTest, PartLocationCanPointElsewhere) {
    // The next part is on another drive under another name; the first answers find nothing,
    // and the dialog comes back with the text last entered.
    OpenFirstVolume("D:\\cd\\SETUP.EXE", dir.path() + "/d/cd/SETUP.EXE");
    WriteHostFile(dir.path() + "/a/parts/DISKTWO.EXE", Volume2());
    auto replaceText = [](Screen& s, const std::string& text) {
        s.clickCenter(s.controlById(TextField));
        s.press(VK_END);
        for (int i = 0; i < 40; i++) s.pressBackspace();
        s.type(text);
        s.pressEnter();
    };
    ScriptedUser user;
    user.then([&](Screen& s) { replaceText(s, "A:\\parts\\"); });  // no part named SETU*.EXE
    user.then([&](Screen& s) {
        EXPECT_EQ(s.text(s.controlById(TextField)), "A:\\parts\\");
        replaceText(s, "A:\\parts\\DISKONE.EXE");
    });
    SeekNextLocalHeader();
    EXPECT_TRUE(user.finished());
    ExpectSwitched();
}

TEST_F(PromptsTest, PartLocationTakesHostPathsSlashesAndFolders) {
    // The next part lies in a folder of its own; each form of location a person types finds
    // it at the first answer, a folder by the set's own name.
    std::string elsewhere = dir.path() + "/d/elsewhere";
    WriteHostFile(elsewhere + "/SETUP2.EXE", Volume2());
    for (const std::string& location :
         {elsewhere + "/SETUP2.EXE", elsewhere, std::string("D:/elsewhere/SETUP2.EXE"),
          std::string("D:\\elsewhere"), std::string("d:/elsewhere/"),
          std::string("D:\\elsewhere\\")}) {
        SCOPED_TRACE(location);
        OpenFirstVolume("D:\\cd\\SETUP.EXE", dir.path() + "/d/cd/SETUP.EXE");
        ScriptedUser user;
        user.then([&](Screen& s) {
            s.retype(s.controlById(TextField), location);
            s.pressEnter();
        });
        SeekNextLocalHeader();
        EXPECT_TRUE(user.finished());
        ExpectSwitched();
        dos_close(sfx.archiveFile);
        sfx.archiveFile = -1;
        sfx.volumeIndex = 1;
    }
}

TEST_F(PromptsTest, CancelInThePartLocationEndsTheSetQuietly) {
    OpenFirstVolume("D:\\cd\\SETUP.EXE", dir.path() + "/d/cd/SETUP.EXE");
    ScriptedUser user;
    user.then([](Screen& s) { EXPECT_TRUE(s.clickButton("Cancel")); });
    SeekNextLocalHeader();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.archivePos, 0);
    EXPECT_EQ(sfx.cancelRequested, 0);  // like the end of the set
    EXPECT_EQ(CurrentDirectory(), "D:\\");
}

TEST_F(PromptsTest, ReadAfterADeclinedSwitchDoesNotAskAgain) {
    OpenFirstVolume("D:\\cd\\SETUP.EXE", dir.path() + "/d/cd/SETUP.EXE");
    ScriptedUser user;
    user.then([](Screen& s) { EXPECT_TRUE(s.clickButton("Cancel")); });
    dos_seek(sfx.archiveFile, 0, 2);
    char buffer[100];
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), -1);
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), -1);  // no second prompt
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(sfx.cancelRequested, 0);
}

TEST_F(PromptsTest, ReadSwitchesThroughThePromptAndKeepsTheDirectory) {
    OpenFirstVolume("D:\\cd\\SETUP.EXE", dir.path() + "/d/cd/SETUP.EXE");
    std::string second = "rest of the entry";
    ScriptedUser user;
    user.then([&](Screen& s) {
        WriteHostFile(dir.path() + "/d/cd/SETUP2.EXE",
                      ContinuationVolumeBytes(2, false, 77, second));
        s.pressEnter();
    });
    dos_seek(sfx.archiveFile, 0, 2);
    char buffer[100];
    EXPECT_EQ(ReadWithVolumeSwitch(buffer, sizeof buffer), static_cast<int16_t>(second.size()));
    EXPECT_EQ(std::string(buffer, second.size()), second);
    EXPECT_TRUE(user.finished());
    ExpectSwitched();
}

}  // namespace
