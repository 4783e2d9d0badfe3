// The disk prompt and dialogs 110 and 120, shown by the real window layer and answered by the
// scripted user.
#include <cstring>
#include <string>

#include "archive/questions.h"
#include "archive/state.h"
#include "support/scripted_user.h"
#include "ui/ids.h"

namespace {

// Checks the prompts against a real window layer, with a scripted user in place of a person. A
// test queues its steps on a ScriptedUser before it calls a prompt, because the call returns only
// once the dialog is answered. The steps run in the order queued and look at the screen while the
// dialog is up. After the call the test checks the return value, the caller's buffer and the flags
// in the global sfx.
class PromptDialogsTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // Set after the base set-up, so that nothing done there can overwrite it.
        sfx.instance = 1;
    }
};

TEST_F(PromptDialogsTest, DiskPromptNamesDiskAndDrive) {
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_EQ(s.title(), "Vellorin Self-Extracting Archive");
        EXPECT_NE(s.control("Please insert disk 2 in drive A:"), 0);
        s.clickButton("OK");
    });
    // Queued second, so it answers the second call, the one for disk 3.
    user.answer("Vellorin Self-Extracting Archive", "Cancel");
    // The drive is a number counted from 0: this 0 gives the "drive A:" that the first step looks
    // for.
    EXPECT_TRUE(PromptForDisk(2, 0));
    EXPECT_EQ(sfx.cancelRequested, 0);
    EXPECT_FALSE(PromptForDisk(3, 1));
    EXPECT_EQ(sfx.cancelRequested, 1);
}

TEST_F(PromptDialogsTest, PartLocationOpensWithTheTextAndTheFocusOnOk) {
    char location[300] = "C:\\DOWNLOADS\\";
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_EQ(s.focusText(), "OK");
        EXPECT_EQ(s.text(s.controlById(TextField)), "C:\\DOWNLOADS\\");
        EXPECT_EQ(s.text(s.controlById(MessageLabel)),
                  "Please enter the location of part 3 of the archive.");
        s.screenshot("dialog_110_part_location");
        s.pressEnter();
    });
    EXPECT_TRUE(PromptForPartLocation(location, 3));
    EXPECT_STREQ(location, "C:\\DOWNLOADS\\");
    EXPECT_EQ(sfx.dialogCancelled, 0);
}

TEST_F(PromptDialogsTest, PartLocationTakesBackAtMost299Characters) {
    char location[300] = "A:\\";
    // One character more than the buffer holds: 299 fit beside the closing zero, so the last 'x'
    // must be dropped.
    std::string typed(300, 'x');
    ScriptedUser user;
    user.then([&](Screen& s) {
        s.pressTab();
        s.pressTab();  // OK, Cancel, then the field, its text selected
        s.type(typed);
        s.pressEnter();
    });
    EXPECT_TRUE(PromptForPartLocation(location, 2));
    EXPECT_EQ(std::strlen(location), 299u);
    EXPECT_EQ(std::string(location), typed.substr(0, 299));
}

TEST_F(PromptDialogsTest, TabAndShiftTabFollowTheResourceOrder) {
    char location[300] = "D:\\PARTS";
    ScriptedUser user;
    // Each step sends one key and leaves its check to the next step, which sees where the focus
    // went. The circle is OK, Cancel, field, then OK again.
    user.then([](Screen& s) { s.pressTab(); });
    user.then([](Screen& s) {
        EXPECT_EQ(s.focusText(), "Cancel");
        s.pressTab();
    });
    user.then([](Screen& s) {
        EXPECT_EQ(s.focus(), s.controlById(TextField));
        // EM_GETSEL returns the start of the selection in the low word and its end in the high
        // word. "D:\PARTS" has 8 characters, so 0 to 8 is the whole text.
        EXPECT_EQ(SendMessage(s.focus(), EM_GETSEL, 0, 0), MAKELONG(0, 8))
            << "the text is selected";
        s.pressTab();
    });
    user.then([](Screen& s) {
        EXPECT_EQ(s.focusText(), "OK");
        // Going back from OK wraps round to the field, which must select its text again for the
        // typing below to replace it.
        s.pressShiftTab();
    });
    user.then([](Screen& s) {
        EXPECT_EQ(s.focus(), s.controlById(TextField));
        s.type("E:\\");  // replaces the selection
        s.pressEnter();
    });
    EXPECT_TRUE(PromptForPartLocation(location, 2));
    EXPECT_STREQ(location, "E:\\");
}

// Declining a part is told apart from stopping the run: it sets dialogCancelled and leaves
// cancelRequested at 0, whichever way the dialog is closed.
TEST_F(PromptDialogsTest, CancelInPartLocationLeavesCancelRequestedClear) {
    char location[300] = "B:\\";
    struct Case {
        const char* name;
        std::function<void(Screen&)> act;
    } cases[] = {
        {"Cancel", [](Screen& s) { s.clickButton("Cancel"); }},
        {"Escape", [](Screen& s) { s.pressEscape(); }},
        {"Alt+F4", [](Screen& s) { s.pressAltF4(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUser user;
        user.then(c.act);
        EXPECT_FALSE(PromptForPartLocation(location, 2));
        EXPECT_STREQ(location, "B:\\");
        EXPECT_EQ(sfx.cancelRequested, 0);
        EXPECT_EQ(sfx.dialogCancelled, 1);
    }
}

TEST_F(PromptDialogsTest, PasswordStartsEmptyShowsPlaceholdersAndCancelStopsTheRun) {
    char result[300] = "";
    ScriptedUser user;
    user.then([](Screen& s) {
        HWND field = s.controlById(TextField);
        EXPECT_EQ(s.focus(), field);
        EXPECT_EQ(s.text(field), "");
        EXPECT_EQ(s.text(s.controlById(MessageLabel)),
                  "The file DATA\\SECRET.TXT is encrypted.  Please enter the decryption password.");
        // Enter waits for the next step, so that the dialog can be examined with the password
        // still in its field.
        s.type("hunter2");
    });
    user.then([](Screen& s) {
        EXPECT_EQ(s.describe().find("hunter2"), std::string::npos);
        s.screenshot("dialog_120_password");
        s.pressEnter();  // no default button: Enter is OK
    });
    // This step belongs to the second call. The result buffer passed in still holds "hunter2"
    // then, and the field must not show it.
    user.then([](Screen& s) {
        EXPECT_EQ(s.text(s.controlById(TextField)), "") << "a previous password is never shown";
        s.clickButton("Cancel");
    });
    EXPECT_TRUE(PromptForPassword("DATA\\SECRET.TXT", result));
    EXPECT_STREQ(result, "hunter2");
    EXPECT_EQ(sfx.cancelRequested, 0);
    EXPECT_FALSE(PromptForPassword("DATA\\SECRET.TXT", result));
    EXPECT_STREQ(result, "hunter2") << "unchanged on Cancel";
    EXPECT_EQ(sfx.cancelRequested, 1);
}

// The entry's name is data: each '&' in it is drawn, none taken for a mnemonic.
TEST_F(PromptDialogsTest, PasswordPromptShowsAnAmpersandInTheNameAsItIs) {
    char result[300] = "";
    ScriptedUser user;
    user.then([](Screen& s) {
        HWND label = s.controlById(MessageLabel);
        EXPECT_EQ(s.text(label), "The file R&D\\AT&T && co.txt is encrypted.  Please enter the "
                                 "decryption password.");
        // A label normally underlines the character after an '&' and draws "&&" as one, so the
        // matching text above does not yet prove that the name is drawn as it is.
        EXPECT_TRUE(s.showsLiterally(label));
        EXPECT_TRUE(s.fits(label));
        s.clickButton("Cancel");
    });
    EXPECT_FALSE(PromptForPassword("R&D\\AT&T && co.txt", result));
}

// The field takes as many bytes as a password given by --password-file, in whole characters.
TEST_F(PromptDialogsTest, PasswordFieldTakesWhatAGivenPasswordMay) {
    // One character of two bytes in UTF-8; 130 of them make 260 bytes, more than the field takes.
    std::string umlaut = "\xC3\xA4", umlauts;
    for (int i = 0; i < 130; i++) umlauts += umlaut;
    // The limit counts bytes. After 255 'x' only one byte is left, too little for the umlaut, so
    // it is dropped whole. The 260 bytes of umlauts are cut to 256, which is 128 whole characters.
    struct Case {
        std::string typed, taken;
    } cases[] = {
        {std::string(300, 'x'), std::string(MaxPasswordLength, 'x')},
        {std::string(255, 'x') + umlaut, std::string(255, 'x')},  // never half a character
        {umlauts, umlauts.substr(0, MaxPasswordLength)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char result[300] = "";
        ScriptedUser user;
        user.then([&](Screen& s) {
            s.type(c.typed);
            s.pressEnter();
        });
        EXPECT_TRUE(PromptForPassword("A.TXT", result));
        EXPECT_EQ(std::string(result), c.taken);
    }
}

TEST_F(PromptDialogsTest, PromptsWorkWithAndWithoutAMainWindow) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Main";
    RegisterClass(&wc);
    // The other tests leave sfx.mainWindow alone; here the dialog gets an owner, which it has to
    // disable and later release.
    sfx.mainWindow = CreateWindow("Main", "Main", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300,
                                  200, 0, 0, 1, nullptr);
    char location[300] = "A:\\";
    ScriptedUser user;
    user.then([](Screen& s) {
        EXPECT_FALSE(IsWindowEnabled(sfx.mainWindow));
        EXPECT_EQ(GetTopWindow(0), s.active()) << "kept above all other windows";
        s.pressEnter();
    });
    EXPECT_TRUE(PromptForPartLocation(location, 2));
    // A main window left disabled would take no more input once the dialog is gone.
    EXPECT_TRUE(IsWindowEnabled(sfx.mainWindow));
}

// A name too long for the label loses its middle, in whole characters, so that its end and
// the question stay in sight; a short one is shown whole.
TEST_F(PromptDialogsTest, LongEntryNameKeepsItsEndInSight) {
    std::string umlauts;
    for (int i = 0; i < 120; i++) umlauts += "\xC3\xA4";
    // Names of 12, 267 and 250 bytes: the first fits whole, the second is cut among single-byte
    // characters, the third among two-byte ones.
    const std::string names[] = {"docs\\END.TXT", std::string(259, 'N') + "\\END.TXT",
                                 "d\\" + umlauts + "\\END.TXT"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        char result[300] = "";
        ScriptedUser user;
        user.then([&](Screen& s) {
            HWND field = s.controlById(MessageLabel);
            std::string label = s.text(field);
            EXPECT_EQ(label.rfind("The file ", 0), 0u);
            EXPECT_NE(label.find("END.TXT is encrypted.  Please enter the decryption password."),
                      std::string::npos);
            // 100 only separates the short test name from the two long ones; it is not the length
            // at which the label starts to abridge.
            const bool abridged = name.size() > 100;
            EXPECT_EQ(label.find(abridged ? "..." : name) != std::string::npos, true);
            // No character is cut in half at the "...".
            size_t dots = label.find("...");
            if (dots != std::string::npos) {
                // 0xC3 is the first byte of the umlaut. Just before the dots it would have lost
                // its second byte.
                EXPECT_NE(static_cast<unsigned char>(label[dots - 1]), 0xC3u);
                // The second byte of a UTF-8 character has the top bits 10: 0xA4 & 0xC0 gives
                // 0x80. Just after the dots it would have lost its first byte.
                EXPECT_NE(static_cast<unsigned char>(label[dots + 3]) & 0xC0, 0x80u);
            }
            EXPECT_TRUE(s.fits(field));
            if (name[0] == 'N') s.screenshot("dialog_120_password_abridged");
            s.type("x");
            s.pressEnter();
        });
        EXPECT_TRUE(PromptForPassword(name.c_str(), result));
    }
}

}  // namespace
