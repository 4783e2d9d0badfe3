// The traditional zip cipher against archives encrypted by independent tools: Info-ZIP zip,
// 7-Zip and the third-party corpus. The right password passes the check byte and deciphers
// the data to bytes whose CRC-32 is the entry's; a wrong one fails the check.
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <cstring>
#include <string>

#include "archive/state.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"
#include "volumes/cipher.h"

namespace {

uint32_t Crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) crc = Crc32Step(crc, static_cast<uint8_t>(c));
    return crc ^ 0xFFFFFFFFu;
}

// Raw deflate data inflated by Python's zlib, the oracle for deflated entries.
std::string InflateWithPython(const std::string& raw) {
    TempDir dir;
    std::string in = dir.Write("raw.bin", raw);
    std::string out = dir.path() + "/out.bin";
    RunShell("python3 -c \"import zlib,sys; open(sys.argv[2],'wb').write("
             "zlib.decompress(open(sys.argv[1],'rb').read(), -15))\" '" +
             in + "' '" + out + "'");
    return ReadHostFile(out);
}

void SetPassword(const char* text) {
    ClearSecret(sfx.password, sizeof sfx.password);
    CopyString(sfx.password, text, sizeof sfx.password);
}

// The one entry "encrypted" of libzip's encrypt.zip (password "foo", contents "foo\n").
ZipEntryBytes LibzipEncrypted() {
    for (const ZipEntryBytes& e :
         ReadZipEntries(std::string(SFX_CORPUS_DIR) + "/libzip/encrypt.zip"))
        if (e.name == "encrypted") return e;
    return {};
}

uint32_t CheckValueOf(const ZipEntryBytes& e) {
    return PasswordCheckValue(e.localFlags, e.localCrc, e.localTime);
}

// Tests the password on the entry's header and deciphers the rest of its data, as the stored
// copy and the inflate source do; returns the entry's plain contents.
bool OpenEntry(const ZipEntryBytes& e, const char* password, std::string* contents) {
    SetPassword(password);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(e.data.data());
    if (e.data.size() < 12 || !CheckPassword(header, CheckValueOf(e))) return false;
    std::string plain;
    for (size_t i = 12; i < e.data.size(); i++)
        plain += static_cast<char>(DecipherByte(static_cast<uint8_t>(e.data[i])));
    *contents = e.method == 0 ? plain : InflateWithPython(plain);
    return true;
}

class CipherTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetState(); }
    void TearDown() override { ResetState(); }
    TempDir dir;
};

const std::string Contents =
    "The quick brown fox jumps over the lazy dog.\n"
    "The quick brown fox jumps over the lazy dog again, and again, and again.\n";

TEST_F(CipherTest, ToolsEncryptedEntriesOpenWithTheRightPassword) {
    dir.Write("plain.txt", Contents);
    struct Case {
        const char* label;
        const char* command;  // run in the folder, writes out.zip from plain.txt
        uint16_t method;
    };
    const Case cases[] = {
        {"Info-ZIP stored", "zip -q -0 -P 'pass word' out.zip plain.txt", 0},
        {"Info-ZIP deflated", "zip -q -9 -P 'pass word' out.zip plain.txt", 8},
        {"7-Zip stored", "7z a -bd -bso0 -tzip -mem=ZipCrypto -mx0 '-ppass word' out.zip plain.txt",
         0},
        {"7-Zip deflated",
         "7z a -bd -bso0 -tzip -mem=ZipCrypto -mx9 '-ppass word' out.zip plain.txt", 8},
        // Written to a pipe: the local header carries neither CRC nor sizes (flag bit 3).
        {"Info-ZIP streamed", "zip -q -P 'pass word' - plain.txt | cat > out.zip", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove((dir.path() + "/out.zip").c_str());
        ASSERT_TRUE(RunShell("cd '" + dir.path() + "' && " + c.command));
        auto entries = ReadZipEntries(dir.path() + "/out.zip");
        ASSERT_EQ(entries.size(), 1u);
        const ZipEntryBytes& e = entries[0];
        ASSERT_EQ(e.localFlags & 1, 1);
        EXPECT_EQ(e.method, c.method);
        std::string contents;
        ASSERT_TRUE(OpenEntry(e, "pass word", &contents));
        EXPECT_EQ(contents, Contents);
        EXPECT_EQ(Crc32Of(contents), e.crc);
        // A wrong password fails the one-byte check but for about one in 256; of these
        // five near misses at most one may slip through by chance.
        int passed = 0;
        for (const char* wrong : {"pass", "Pass word", "pass word ", "pass  word", "xyz"})
            passed += OpenEntry(e, wrong, &contents);
        EXPECT_LE(passed, 1);
    }
}

TEST_F(CipherTest, ZipWithFlagBit3ChecksTheTimeByte) {
    // Info-ZIP sets bit 3 when encrypting and puts the high byte of the modification time in
    // header byte 11, even where the local header holds the real CRC-32.
    dir.Write("plain.txt", Contents);
    ASSERT_TRUE(RunShell("cd '" + dir.path() +
                         "' && touch -t 202001021234.56 plain.txt && "
                         "zip -q -0 -P secret out.zip plain.txt"));
    auto entries = ReadZipEntries(dir.path() + "/out.zip");
    ASSERT_EQ(entries.size(), 1u);
    const ZipEntryBytes& e = entries[0];
    ASSERT_EQ(e.localFlags & 0x0009, 0x0009);
    ASSERT_EQ(e.localCrc, e.crc);
    // 12:34:56 is 0x6458 in MS-DOS form; its high byte is the check value.
    EXPECT_EQ(e.localTime >> 8, 0x64);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(e.data.data());
    SetPassword("secret");
    EXPECT_TRUE(CheckPassword(header, CheckValueOf(e)));
    if ((e.crc >> 24) != 0x64) {
        EXPECT_FALSE(CheckPassword(header, e.crc));
    }
}

TEST_F(CipherTest, CorpusEntriesGiveTheirKnownAnswers) {
    struct Case {
        const char* file;
        const char* password;
        bool opens;  // with the CRC-32 rule for bit 3 clear and the time rule for bit 3 set
    };
    const Case cases[] = {
        {"cpython/derived-from-test_zipfile/test_zipfile.DecryptionTests.data.zip", "python", true},
        {"cpython/derived-from-test_zipfile/test_zipfile.DecryptionTests.data2.zip", "12345", true},
        {"libzip/encrypt.zip", "foo", true},
        {"libzip/encrypt-1234.zip", "1234", true},
        {"libzip/broken.zip", "crypt", true},
        {"libzip/encrypt-pkware-noentropy.zip", "no-entropy", true},
        {"wuffs/archive.password-is-asdf.zip", "asdf", true},
        {"zip4jvm/winrar/deflate_solid_pkware.zip", "1", true},
        // An empty file: its CRC-32 is 0, and so is its check byte.
        {"libzip/empty-pkware.zip", "1", true},
        // Bit 3 clear but the time byte in the header: refused, as unzip refuses it.
        {"libzip/encrypt_plus_extra_modified_c.zip", "foo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(SFX_CORPUS_DIR) + "/" + c.file;
        if (!std::filesystem::exists(path)) continue;  // not in the corpus subset
        auto entries = ReadZipEntries(path);
        ASSERT_FALSE(entries.empty());
        int tried = 0;
        for (const ZipEntryBytes& e : entries) {
            if (!(e.localFlags & 1) || (e.method != 0 && e.method != 8)) continue;
            SCOPED_TRACE(e.name);
            tried++;
            std::string contents;
            bool opened = OpenEntry(e, c.password, &contents);
            EXPECT_EQ(opened, c.opens);
            if (opened) {
                EXPECT_EQ(Crc32Of(contents), e.crc);
            }
        }
        EXPECT_GT(tried, 0);
    }
    // Wrong passwords on fixed bytes: refused by the check byte...
    std::string contents;
    EXPECT_FALSE(OpenEntry(LibzipEncrypted(), "notfoo", &contents));
    // "sample" deciphers this entry's byte 11 to its CRC's high byte: a CRC-only test lets
    // it through, the time byte of a bit-3 entry does not.
    auto sample = ReadZipEntries(std::string(SFX_CORPUS_DIR) + "/libzip/encrypt-1234.zip");
    ASSERT_EQ(sample.size(), 1u);
    EXPECT_FALSE(OpenEntry(sample[0], "sample", &contents));
    EXPECT_TRUE(
        CheckPassword(reinterpret_cast<const uint8_t*>(sample[0].data.data()), sample[0].localCrc));
}

TEST_F(CipherTest, CrcFieldOfZeroPassesOnlyAZeroCheckByte) {
    auto entries =
        ReadZipEntries(std::string(SFX_CORPUS_DIR) +
                       "/cpython/derived-from-test_zipfile/test_zipfile.DecryptionTests.data.zip");
    ASSERT_EQ(entries.size(), 1u);
    const ZipEntryBytes& e = entries[0];
    ASSERT_EQ(e.localFlags & 0x0008, 0);
    ASSERT_NE(e.localCrc >> 24, 0u);  // its check byte is 0x3F
    const uint8_t* header = reinterpret_cast<const uint8_t*>(e.data.data());
    SetPassword("python");
    EXPECT_TRUE(CheckPassword(header, e.localCrc));
    EXPECT_FALSE(CheckPassword(header, 0));
    EXPECT_EQ(PasswordCheckValue(0x0001, 0, e.localTime), 0u);
}

TEST_F(CipherTest, CheckLeavesTheHeaderAndReinitialisesTheKeys) {
    ZipEntryBytes e = LibzipEncrypted();
    ASSERT_EQ(e.data.size(), 16u);
    uint8_t header[12];
    memcpy(header, e.data.data(), 12);
    SetPassword("wrong");
    EXPECT_FALSE(CheckPassword(header, CheckValueOf(e)));
    EXPECT_EQ(memcmp(header, e.data.data(), 12), 0);
    // The failed attempt's keys do not leak into the next one.
    SetPassword("foo");
    ASSERT_TRUE(CheckPassword(header, CheckValueOf(e)));
    std::string plain;
    for (size_t i = 12; i < e.data.size(); i++)
        plain += static_cast<char>(DecipherByte(static_cast<uint8_t>(e.data[i])));
    EXPECT_EQ(plain, "foo\n");
}

TEST_F(CipherTest, Crc32TableIsTheStandardOne) {
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    EXPECT_EQ(Crc32Of("123456789"), 0xCBF43926u);
}

TEST_F(CipherTest, StoredPasswordIsTriedFirstWithoutAPrompt) {
    ZipEntryBytes e = LibzipEncrypted();
    ASSERT_EQ(e.data.size(), 16u);
    const uint8_t* header = reinterpret_cast<const uint8_t*>(e.data.data());
    SetPassword("foo");
    EXPECT_TRUE(UnlockEntry("encrypted", header, CheckValueOf(e)));
    EXPECT_EQ(sfx.cancelRequested, 0);
    EXPECT_STREQ(sfx.password, "foo");
}

}  // namespace
