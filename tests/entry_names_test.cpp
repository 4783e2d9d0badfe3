// Entry names decoded by what wrote them: the rules on stored bytes, then archives from the
// tools people use, extracted and compared with what unzip extracts, single and multi-volume.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/driver.h"
#include "archive/entry_names.h"
#include "archive/state.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {

// An Info-ZIP Unicode Path field naming `utf8` for the stored name whose CRC-32 is crc.
std::string UnicodePathField(uint32_t crc, const std::string& utf8) {
    std::string field = "\x75\x70";
    uint16_t size = static_cast<uint16_t>(5 + utf8.size());
    field += static_cast<char>(size & 0xFF);
    field += static_cast<char>(size >> 8);
    field += '\x01';
    for (int i = 0; i < 4; i++) field += static_cast<char>((crc >> (8 * i)) & 0xFF);
    return field + utf8;
}

uint32_t Crc(const std::string& s) {
    return Crc32Update(0, reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

struct NameCase {
    const char* what;
    std::string stored;
    uint16_t flags;
    uint8_t host;
    std::string extra;
    std::string decoded;
};

TEST(EntryNames, DecodedByWhatWroteThem) {
    const std::string cafe = "caf\xC3\xA9.txt";
    const NameCase cases[] = {
        {"flag bit 11: UTF-8 from any host", cafe, FlagUtf8Name, 0, "", cafe},
        {"bit 11 on bytes that are not UTF-8: code page 437", "caf\x82.txt", FlagUtf8Name, 3, "",
         cafe},
        {"Unix host, valid UTF-8: the bytes", "\xC3\x84rger/\xC3\xBC.txt", 0, 3, "",
         "\xC3\x84rger/\xC3\xBC.txt"},
        {"OS X host, an emoji", "\xF0\x9F\x98\x80", 0, 19, "", "\xF0\x9F\x98\x80"},
        {"Unix host, Latin-1 bytes: Windows-1252", "caf\xE9 \x80", 0, 3, "",
         "caf\xC3\xA9 \xE2\x82\xAC"},
        {"Unix host, an overlong \"/\" is no separator", "a\xC0\xAF..", 0, 3, "",
         "a\xC3\x80\xC2\xAF.."},
        {"Unix host, a surrogate is not UTF-8", "\xED\xA0\x80", 0, 3, "",
         "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"MS-DOS host: code page 437", "caf\x82.txt", 0, 0, "", cafe},
        {"NTFS host, UTF-8-looking bytes: still code page 437", "\xC3\xA9", 0, 10, "",
         "\xE2\x94\x9C\xE2\x8C\x90"},
        {"Unicode Path whose CRC matches the stored name", "cafe.txt", 0, 0,
         UnicodePathField(Crc("cafe.txt"), cafe), cafe},
        {"Unicode Path behind another field", "cafe.txt", 0, 0,
         std::string("UT\x05\x00\x01\x00\x00\x00\x00", 9) + UnicodePathField(Crc("cafe.txt"), cafe),
         cafe},
        {"Unicode Path whose CRC does not match: the stored name", "cafe.txt", 0, 0,
         UnicodePathField(Crc("renamed.txt"), cafe), "cafe.txt"},
        {"Unicode Path that is not UTF-8: the stored name", "cafe.txt", 0, 0,
         UnicodePathField(Crc("cafe.txt"), "caf\xE9"), "cafe.txt"},
        {"Unicode Path field cut short: the stored name", "cafe.txt", 0, 0,
         UnicodePathField(Crc("cafe.txt"), cafe).substr(0, 10), "cafe.txt"},
        {"empty Unicode Path: the stored name", "cafe.txt", 0, 0,
         UnicodePathField(Crc("cafe.txt"), ""), "cafe.txt"},
        {"Unicode Path holding a NUL: the stored name", "cafe.txt", 0, 0,
         UnicodePathField(Crc("cafe.txt"), std::string("caf\0.txt", 8)), "cafe.txt"},
    };
    for (const NameCase& c : cases) {
        char name[EntryNameSize];
        memcpy(name, c.stored.data(), c.stored.size());
        name[c.stored.size()] = 0;
        uint16_t length = DecodeEntryName(name, static_cast<uint16_t>(c.stored.size()), c.flags,
                                          c.host, reinterpret_cast<const uint8_t*>(c.extra.data()),
                                          static_cast<uint16_t>(c.extra.size()));
        EXPECT_EQ(std::string(name), c.decoded) << c.what;
        EXPECT_EQ(length, c.decoded.size()) << c.what;
    }
}

// A stored name that fits a path can decode to more than a path holds: it then counts as
// too long, its first characters kept for the message.
TEST(EntryNames, DecodedLengthDecidesWhatFits) {
    std::string stored(PathSize - 1, '\x82');
    char name[EntryNameSize];
    memcpy(name, stored.data(), stored.size());
    uint16_t length = DecodeEntryName(name, static_cast<uint16_t>(stored.size()), 0, 0, nullptr, 0);
    EXPECT_EQ(length, 2 * stored.size());
    EXPECT_EQ(std::string(name), [] {
        std::string s;
        for (int i = 0; i < (EntryNameSize - 1) / 2; i++) s += "\xC3\xA9";
        return s;
    }());
}

class ToolNames : public ExtractionTest {
  protected:
    void SetUp() override {
        ExtractionTest::SetUp();
        content.Write("caf\xC3\xA9.txt", "coffee\n");
        content.Write("\xC3\x84rger/\xC3\xBC.txt", "u umlaut\n");
        content.Write("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "nihongo\n");
        content.Write("\xF0\x9F\x98\x80.txt", "smile\n");
    }
    // Builds the self-extractor, extracts it into `out` and compares with unzip's tree.
    void ExtractLikeUnzip(const std::string& zip, const std::string& options = "") {
        Load(zip, options);
        if (HasFatalFailure()) return;
        ExtractAll();
        ASSERT_TRUE(FinishedWith(1));
        std::string oracle = dest.path() + "/unzip";
        ASSERT_TRUE(RunShell("unzip -q -o " + Quote(zip) + " -d " + Quote(oracle)));
        ExpectSameTree(out, oracle, false);
    }
};

struct Tool {
    const char* label;
    const char* tool;
    const char* command;  // run in the content folder; {} is the zip
};
void PrintTo(const Tool& t, std::ostream* os) { *os << t.label; }

class ToolNamesOf : public ToolNames, public ::testing::WithParamInterface<Tool> {};

// Info-ZIP on Linux writes UTF-8 with neither bit 11 nor a Unicode Path field (host Unix);
// Python, 7-Zip and bsdtar set bit 11.
TEST_P(ToolNamesOf, ExtractLikeUnzip) {
    if (!HaveTool(GetParam().tool)) GTEST_SKIP() << GetParam().tool << " is not installed";
    std::string zip = Zip(GetParam().command);
    ExtractLikeUnzip(zip);
}

// A set has no central directory: the builder carries each name's host in the local header.
// (One volume of a set is enough: the stub walks its local headers.)
TEST_P(ToolNamesOf, ExtractLikeUnzipFromAVolumeSet) {
    if (!HaveTool(GetParam().tool)) GTEST_SKIP() << GetParam().tool << " is not installed";
    std::string zip = Zip(GetParam().command);
    ExtractLikeUnzip(zip, "--volume-size 64M");
    EXPECT_EQ(sfx.multiVolume, 1);
}

const Tool tools[] = {
    {"infozip", "zip", "zip -q -r {} ."},
    {"python", "python3",
     "python3 -c \"import zipfile,os,sys;z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED);"
     "[z.write(os.path.join(r,n)) for r,d,f in os.walk('.') for n in d+f];z.close()\" {}"},
    {"sevenzip", "7z", "7z a -bd -bso0 -tzip {} ."},
    {"bsdtar", "bsdtar", "bsdtar --format zip -cf {} ."},
};
INSTANTIATE_TEST_SUITE_P(Tools, ToolNamesOf, ::testing::ValuesIn(tools),
                         [](const auto& info) { return std::string(info.param.label); });

// An archive from an MS-DOS host stores "é" as 0x82 of code page 437. unzip writes that as
// the Latin-1 byte 0xE9, which is no UTF-8 name; the stub writes "é" in UTF-8.
TEST_F(ToolNames, MsDosHostNamesAreCodePage437) {
    std::string zip = work.path() + "/dos.zip";
    ASSERT_TRUE(RunPython("import zipfile,sys\n"
                          "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                          "i=zipfile.ZipInfo('caf#.txt'); i.create_system=0\n"
                          "z.writestr(i, 'dos')\n"
                          "z.close()\n"
                          "b=open(sys.argv[1],'rb').read().replace(b'caf#.txt', b'caf\\x82.txt')\n"
                          "open(sys.argv[1],'wb').write(b)",
                          Quote(zip)));
    Load(zip);
    ExtractAll();
    EXPECT_EQ(ReadHostFile(out + "/caf\xC3\xA9.txt"), "dos");
    EXPECT_EQ(StatusTexts(reports).front(), " Copying: " + HostAsDos(out) + "\\caf\xC3\xA9.txt");
}

}  // namespace
