// The compression methods and the encryption beyond deflate and the traditional cipher, end
// to end: zips written by 7-Zip, Info-ZIP and Python, wrapped by mksfx, extracted by the run
// and compared with the files they were made from.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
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

// Each test may make more than one zip: an old one is removed first, as zip tools add to it.
class Methods : public ExtractionTest {
  protected:
    std::string Zip(const std::string& command) {
        fs::remove(work.path() + "/test.zip");
        return ExtractionTest::Zip(command);
    }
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
    std::string zip = Zip(c.command);
    Load(zip);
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

// Zstandard and XZ entries, which no tool here writes into a zip (see the script).
#define ByHand "python3 " SFX_SOURCE_DIR "/tests/support/zip_by_hand.py {} . "

const ToolCase toolCases[] = {
    {"sevenzip_deflate64", "7z a -bd -bso0 -tzip -mm=Deflate64 {} .", 9, nullptr},
    {"sevenzip_aes128_deflate", "7z a -bd -bso0 -tzip -mem=AES128 -pPa55word {} .", 99, "Pa55word"},
    {"sevenzip_aes256_stored", "7z a -bd -bso0 -tzip -mx=0 -mem=AES256 -pPa55word {} .", 99,
     "Pa55word"},
    {"sevenzip_bzip2", "7z a -bd -bso0 -tzip -mm=BZip2 {} .", 12, nullptr},
    {"sevenzip_lzma", "7z a -bd -bso0 -tzip -mm=LZMA {} .", 14, nullptr},
    {"sevenzip_xz", "7z a -bd -bso0 -tzip -mm=XZ {} .", 95, nullptr},
    {"sevenzip_aes256_lzma", "7z a -bd -bso0 -tzip -mm=LZMA -mem=AES256 -pPa55word {} .", 99,
     "Pa55word"},
    {"infozip_bzip2", "zip -q -r -Z bzip2 {} .", 12, nullptr},
    {"python_bzip2",
     "python3 -c \"import zipfile,os,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_BZIP2);"
     "[z.write(os.path.join(r,n)) for r,d,f in os.walk('.') for n in d+f];z.close()\" {}",
     12, nullptr},
    {"python_lzma",
     "python3 -c \"import zipfile,os,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_LZMA);"
     "[z.write(os.path.join(r,n)) for r,d,f in os.walk('.') for n in d+f];z.close()\" {}",
     14, nullptr},
    {"byhand_zstd", ByHand "zstd zstd-stream zstd-frames", 93, nullptr},
    {"byhand_xz", ByHand "xz xz-sha256", 95, nullptr},
    {"sevenzip_aes192_deflate64", "7z a -bd -bso0 -tzip -mm=Deflate64 -mem=AES192 -pPa55word {} .",
     99, "Pa55word"},
};
INSTANTIATE_TEST_SUITE_P(Archives, ToolArchives, ::testing::ValuesIn(toolCases),
                         [](const auto& info) { return std::string(info.param.label); });

// libzip's test archives of the library methods, an LZMA entry without its end marker among
// them, extracted as bsdtar extracts them; its broken bzip2 entry is damaged data.
TEST_F(Methods, ArchivesOfAnotherWriter) {
    const struct {
        const char* file;
        bool intact;
    } cases[] = {
        {"testbzip2.zip", true},   {"testbzip2broken.zip", false}, {"testfile-lzma.zip", true},
        {"lzma-no-eos.zip", true}, {"testfile-xz.zip", true},      {"testfile-zstd.zip", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string zip = std::string(SFX_CORPUS_DIR) + "/libzip/" + c.file;
        if (!fs::exists(zip)) continue;
        CloseArchive();
        fs::remove_all(out);
        fs::create_directories(out);
        reports.clear();
        Load(zip);
        ScriptedUser user;
        if (!c.intact) user.then([](Screen& s) { s.clickButton("No"); });
        ExtractAll();
        EXPECT_TRUE(user.finished());
        if (c.intact) {
            std::string theirs = work.path() + "/bsdtar";
            fs::remove_all(theirs);
            fs::create_directories(theirs);
            ASSERT_TRUE(RunShell("bsdtar -xf " + Quote(zip) + " -C " + Quote(theirs)));
            EXPECT_TRUE(FinishedWith(1));
            ExpectSameTree(out, theirs, false);
        } else {
            EXPECT_TRUE(fs::is_empty(out));
        }
    }
}

// The entry's data as the archive holds it, for a zip of one entry.
ZipEntryBytes OnlyEntry(const std::string& zip) {
    std::vector<ZipEntryBytes> entries = ReadZipEntries(zip);
    EXPECT_EQ(entries.size(), 1u);
    return entries.empty() ? ZipEntryBytes{} : entries[0];
}

// A wrong password fails the verifier and is asked for again; the right one opens the entry.
TEST_F(Methods, AesWrongPasswordAskedAgain) {
    content.Write("secret.txt", "the secret text\n");
    Load(Zip("7z a -bd -bso0 -tzip -mem=AES256 -pright {} secret.txt"));
    ScriptedUser user;
    user.then([](Screen& s) {
        s.type("wrong");
        s.pressEnter();
    });
    user.then([](Screen& s) {
        EXPECT_EQ(s.title(), "Vellorin Self-Extracting Archive");
        EXPECT_EQ(s.focusText(), "");
        s.type("right");
        s.pressEnter();
    });
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/secret.txt"), "the secret text\n");
    EXPECT_TRUE(FinishedWith(1));
}

// 7-Zip writes AE-2, which has no CRC-32: a byte flipped in the encrypted data, stored or
// deflated, is caught by the authentication code alone. The entry is damaged, nothing is
// kept, and the password is forgotten, so that a retry asks for it again.
TEST_F(Methods, AesFlippedByteCaughtByTheAuthenticationCode) {
    std::string text;
    for (int i = 0; i < 2000; i++) text += "confidential line " + std::to_string(i) + "\n";
    content.Write("secret.txt", text);
    for (const char* level : {"-mx=0", "-mx=5"}) {
        SCOPED_TRACE(level);
        CloseArchive();
        fs::remove_all(out);
        fs::create_directories(out);
        reports.clear();
        std::string zip = Zip(std::string("7z a -bd -bso0 -tzip -mem=AES128 -pright ") + level +
                              " {} secret.txt");
        ZipEntryBytes e = OnlyEntry(zip);
        ASSERT_EQ(e.crc, 0u) << "not AE-2";
        // Behind the 8-byte salt and the verifier, well inside the data.
        std::vector<uint8_t> bytes = ReadBytes(zip);
        bytes[e.dataOffset + 10 + (e.compressedSize - 20) / 2] ^= 0x01;
        WriteBytes(zip, bytes);
        Load(zip);
        ScriptedUser user;
        user.then([](Screen& s) {
            s.type("right");
            s.pressEnter();
        });
        user.then([](Screen& s) {
            EXPECT_NE(s.describe().find("damaged, or the password may be wrong"), std::string::npos)
                << s.describe();
            s.clickButton("Yes");
        });
        user.then([](Screen& s) {
            EXPECT_EQ(s.title(), "Vellorin Self-Extracting Archive");
            s.type("right");
            s.pressEnter();
        });
        user.then([](Screen& s) { s.clickButton("No"); });
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_FALSE(fs::exists(out + "/secret.txt"));
    }
}

// Turns 7-Zip's AE-2 entries into AE-1 ones, which carry the CRC-32 of the plain data: the
// version in both headers' 0x9901 fields, and crc (a CRC-32 of the content, possibly wrong)
// in both CRC fields.
void MakeAe1(const std::string& zip, uint32_t crc) {
    ASSERT_TRUE(RunPython("import struct, sys\n"
                          "path, crc = sys.argv[1], int(sys.argv[2])\n"
                          "d = bytearray(open(path, 'rb').read())\n"
                          "d = d.replace(b'\\x01\\x99\\x07\\x00\\x02\\x00AE', "
                          "b'\\x01\\x99\\x07\\x00\\x01\\x00AE')\n"
                          "for sig, at in ((b'PK\\x03\\x04', 14), (b'PK\\x01\\x02', 16)):\n"
                          "    i = d.find(sig)\n"
                          "    while i >= 0:\n"
                          "        d[i + at:i + at + 4] = struct.pack('<I', crc)\n"
                          "        i = d.find(sig, i + 4)\n"
                          "open(path, 'wb').write(d)\n",
                          Quote(zip) + " " + std::to_string(crc)));
}

// AE-1 keeps the CRC-32 and it is checked: the right one extracts, a wrong one (with a good
// authentication code) is damaged data.
TEST_F(Methods, Ae1ChecksTheCrc) {
    const std::string text = "text whose CRC-32 the entry carries\n";
    content.Write("a.txt", text);
    const uint32_t crc = 0x891ab0fdu;  // of text (zlib.crc32)
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        CloseArchive();
        fs::remove_all(out);
        fs::create_directories(out);
        reports.clear();
        std::string zip = Zip("7z a -bd -bso0 -tzip -mx=0 -mem=AES128 -pright {} a.txt");
        MakeAe1(zip, right ? crc : crc ^ 1);
        Load(zip);
        ScriptedUser user;
        user.then([](Screen& s) {
            s.type("right");
            s.pressEnter();
        });
        if (!right) user.then([](Screen& s) { s.clickButton("No"); });
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_EQ(fs::exists(out + "/a.txt"), right);
    }
}

// A set cuts the AES entries (deflated and stored) across small volumes, with real and with
// zero sizes in the local header of a cut entry: each entry's data, and its authentication
// code behind it, are read on through the next volume.
TEST_F(Methods, AesEntriesAcrossVolumes) {
    std::string noise, text;
    for (unsigned i = 0; i < 150000; i++) noise += static_cast<char>((i * 2654435761u) >> 24);
    for (int i = 0; text.size() < 200000; i++) text += "line " + std::to_string(i) + "\n";
    content.Write("noise.bin", noise);
    content.Write("text.txt", text);
    std::string zip = Zip("7z a -bd -bso0 -tzip -mem=AES256 -pright {} noise.bin text.txt");
    std::string stub = work.path() + "/stub.exe";
    WriteBytes(stub, FakeStub(4096));
    for (const char* form : {"real", "zero"}) {
        SCOPED_TRACE(form);
        std::string set = work.path() + "/set-" + form, output;
        fs::create_directories(set);
        ASSERT_EQ(RunMksfx("--stub " + Quote(stub) + " -o " + Quote(set + "/SETUP.EXE") +
                               " --volume-size 30000 --cut-sizes " + form + " " + Quote(zip),
                           &output),
                  0)
            << output;
        CloseArchive();
        fs::remove_all(out);
        fs::create_directories(out);
        reports.clear();
        ASSERT_EQ(StartUpOn(set + "/SETUP.EXE"), TrailerResult::Read);
        sfx.mainWindow = CreateRecorderWindow(&reports);
        CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
        ScriptedUser user;
        user.then([](Screen& s) {
            s.type("right");
            s.pressEnter();
        });
        ExtractAll();
        EXPECT_TRUE(user.finished());
        EXPECT_TRUE(ReadHostFile(out + "/noise.bin") == noise);
        EXPECT_TRUE(ReadHostFile(out + "/text.txt") == text);
    }
}

// A cancel inside a long entry of each library method stops it within the output piece it
// is writing: the progress goes no further and nothing of the file is kept.
TEST_F(Methods, CancelStopsWithinTheEntry) {
    std::string text;
    for (unsigned i = 0; text.size() < 2000000; i++)
        text += "line " + std::to_string(i * 7919 % 100003) + "\n";
    content.Write("long.txt", text);
    const char* commands[] = {
        "zip -q -Z bzip2 {} long.txt",
        "7z a -bd -bso0 -tzip -mm=LZMA {} long.txt",
        "7z a -bd -bso0 -tzip -mm=XZ {} long.txt",
        ByHand "zstd",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        CloseArchive();
        fs::remove_all(out);
        fs::create_directories(out);
        reports.clear();
        Load(Zip(command));
        onReport = [](const Report& r) {
            if (r.message == WM_EXTRACT_STATUS && r.text.empty()) sfx.cancelRequested = 1;
        };
        ExtractAll();
        EXPECT_EQ(sfx.cancelRequested, 1);
        EXPECT_LE(sfx.bytesDone, 65536);
        EXPECT_TRUE(fs::is_empty(out));
    }
}

// A stream that asks for more memory than its decoder allows (an XZ dictionary of 4 GiB, a
// Zstandard window of 2 GiB) is refused as such, not called damaged, and not offered again;
// the entry is not extracted, and the one behind it is.
TEST_F(Methods, MoreMemoryThanAllowedIsNotDamage) {
    content.Write("huge.txt", std::string(3000, 'h'));
    content.Write("long.txt", std::string(3000, 'l'));
    content.Write("plain.txt", "plain\n");
    Load(Zip(ByHand "xz-hugedict zstd-long xz"));
    ScriptedUser user;
    for (const char* name : {"huge.txt", "long.txt"}) {
        user.then([name](Screen& s) {
            EXPECT_NE(s.describe().find(std::string(name) + " could not be extracted: it needs "
                                                            "more memory than this program allows"),
                      std::string::npos)
                << s.describe();
            s.clickButton("OK");
        });
    }
    ExtractAll();
    EXPECT_TRUE(user.finished());
    EXPECT_EQ(ReadHostFile(out + "/plain.txt"), "plain\n");
    EXPECT_FALSE(fs::exists(out + "/huge.txt"));
    ASSERT_EQ(sfx.notExtractedCount, 2);
    for (int i = 0; i < 2; i++)
        EXPECT_STREQ(sfx.notExtracted[i].reason, "it needs more memory than this program allows");
}

// Changes both headers of every entry of a zip: `python` is run with `d` the zip's bytes (a
// bytearray) and `headers` the offsets of its local and central headers.
void PatchHeaders(const std::string& zip, const std::string& python) {
    ASSERT_TRUE(RunPython("import struct, sys\n"
                          "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                          "headers = [i for i in range(len(d) - 4) "
                          "if d[i:i + 4] in (b'PK\\x03\\x04', b'PK\\x01\\x02')]\n" +
                              python + "\nopen(sys.argv[1], 'wb').write(d)\n",
                          Quote(zip)));
}

// Python that sets the bytes of every 0x9901 field from `offset` within it (-4 its tag, 2 the
// vendor, 4 the key strength) to `value`, a Python bytes literal.
std::string EachAesField(int offset, const std::string& value) {
    const std::string find = "d.find(b'\\x01\\x99\\x07\\x00'";
    const std::string from = "at + 4 + " + std::to_string(offset);
    return "at = " + find + ")\n" + "while at >= 0:\n" + "    d[" + from + ":" + from + " + len(" +
           value + ")] = " + value + "\n" + "    at = " + find + ", at + 4)\n";
}

// mksfx takes what the stub extracts and names what it cannot: a method by its name (or its
// number, with what the number was), an AES entry by what is wrong with its 0x9901 field.
TEST_F(Methods, MksfxRefusesMethodsTheStubCannotExtract) {
    content.Write("text.txt", std::string(5000, 'x') + "some text\n");
    struct Case {
        const char* command;
        std::string patch;  // Python run on the zip's bytes (see PatchHeaders), or empty
        const char* named;
    };
    const char* aes = "7z a -bd -bso0 -tzip -mem=AES128 -pright {} text.txt";
    const Case cases[] = {
        {"7z a -bd -bso0 -tzip -mm=PPMd {} text.txt", "", "PPMd"},
        {"7z a -bd -bso0 -tzip -mm=PPMd -mem=AES128 -pright {} text.txt", "", "PPMd (inside AES)"},
        {"7z a -bd -bso0 -tzip -mx=0 {} text.txt",
         "for h in headers: d[h + (8 if d[h + 2] == 3 else 10)] = 20",
         "text.txt: compression method 20 (an early number for Zstandard)\n"},
        {aes, EachAesField(4, "b'\\x05'"), "text.txt: AES with an unknown key strength (5)\n"},
        {aes, EachAesField(2, "b'XX'"), "text.txt: AES of an unknown vendor (\"XX\")\n"},
        {aes, EachAesField(-4, "b'\\x02\\x99'"), "text.txt: AES without its 0x9901 field\n"},
        {aes, "for h in headers: d[h + (6 if d[h + 2] == 3 else 8)] &= 0xFE",
         "text.txt: method 99 (AES) without the encryption flag\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        std::string zip = Zip(c.command), output;
        if (!c.patch.empty()) PatchHeaders(zip, c.patch);
        EXPECT_NE(RunMksfx("--stub " + Quote(BuildPath("sfxstub")) + " -o " +
                               Quote(work.path() + "/out.exe") + " " + Quote(zip),
                           &output),
                  0)
            << c.command;
        EXPECT_NE(output.find(c.named), std::string::npos) << output;
        EXPECT_FALSE(fs::exists(work.path() + "/out.exe")) << c.command;
    }
}

}  // namespace
