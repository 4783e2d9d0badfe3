// Writing one entry with ExtractEntry: stored copies (chunks, deciphering, progress, a
// truncated archive, a full disk, a cancel, a run into the next volume) and deflated entries
// made by Info-ZIP zip and 7-Zip, plain and encrypted, and other methods.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "archive/entry.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/file_faults.h"
#include "platform/kernel/settings.h"
#include "platform/windows.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "support/volume_files.h"
#include "support/zip_entries.h"
#include "volumes/cipher.h"

namespace {

std::string Pattern(size_t n, int seed) {
    std::string s(n, 0);
    unsigned x = static_cast<unsigned>(seed) * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 20);
    }
    return s;
}

uint32_t Crc(const std::string& s) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

std::string Deflated(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

constexpr UINT CancelMessage = WM_USER + 9;

LRESULT CancelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CancelMessage) {
        sfx.cancelRequested = 1;  // what the abort dialog does when confirmed
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// D: is a temporary folder: the archive is D:\SETUP.EXE, outputs go below D:\out.
class Entry : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ResetState();
        dos_setdrive(4);
        dos_chdir("D:\\");
        CopyString(sfx.exePath, "D:\\SETUP.EXE", PathSize);
        sfx.sizesKnown = 1;
    }
    void TearDown() override {
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        ResetState();
        HeadlessTest::TearDown();
    }
    void OpenArchive(const std::string& bytes) {
        dir.Write("SETUP.EXE", bytes);
        sfx.archiveFile = dos_open("D:\\SETUP.EXE");
        ASSERT_GE(sfx.archiveFile, 0);
        sfx.archiveSize = static_cast<LONG>(bytes.size());
        sfx.moreVolumes = static_cast<uint8_t>(bytes.size() > 0x1E2 ? bytes[0x1E2] : 0);
    }
    // size: compressed bytes; written: the uncompressed size the headers would give. The
    // file is named whatever the result (the driver discards a failed one), so that what the
    // entry wrote can be read.
    int16_t Extract(LONG offset, uint16_t method, LONG size, LONG written, int16_t encrypted = 0,
                    const char* path = "D:\\out\\sub\\file.bin") {
        int16_t result =
            ExtractEntry(path, sfx.archiveFile, offset, method, size, written, encrypted);
        if (sfx.outFile >= 0) {
            EXPECT_EQ(dos_commitfile(sfx.outFile, path), 0);
            sfx.outFile = -1;
        }
        return result;
    }
    std::string Output() { return dir.Read("out/sub/file.bin"); }
    // A window whose message makes the user's cancel, posted so the sink's pump delivers it.
    void CancelAtTheNextPump() {
        WNDCLASS wc{};
        wc.lpfnWndProc = CancelProc;
        wc.lpszClassName = "Canceller";
        RegisterClass(&wc);
        HWND w = CreateWindow("Canceller", "", WS_POPUP, 0, 0, 1, 1, 0, 0, 1, nullptr);
        PostMessage(w, CancelMessage, 0, 0);
    }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
};

TEST_F(Entry, StoredCopiesExactlyTheEntry) {
    const size_t block = StoredCopyBlock;
    for (size_t size : {size_t{0}, size_t{1}, size_t{5000}, size_t{5001}, size_t{70000}, block,
                        block + 1, 2 * block + 70000}) {
        std::string data = Pattern(size, static_cast<int>(size));
        OpenArchive("head" + data + "behind");
        // The header read in front of the data leaves part of it read ahead, as the driver's.
        char head[4];
        ASSERT_EQ(dos_read(sfx.archiveFile, head, 4), 4);
        sfx.bytesDone = 0;
        EXPECT_EQ(Extract(4, 0, static_cast<LONG>(size), static_cast<LONG>(size)), 1) << size;
        EXPECT_TRUE(Output() == data) << size;
        EXPECT_EQ(sfx.outputCrc, Crc(data)) << size;
        EXPECT_EQ(sfx.bytesDone, static_cast<LONG>(size)) << size;  // counted as progress
        dos_close(sfx.archiveFile);
        sfx.archiveFile = -1;
    }
}

TEST_F(Entry, StoredEntryCutByTheArchivesEndFails) {
    OpenArchive(Pattern(3000, 1));
    EXPECT_EQ(Extract(0, 0, 8000, 8000), 0);
    EXPECT_EQ(Output().size(), 3000u);  // what there was is on disk, the entry counts as failed
}

TEST_F(Entry, DeflatedAndOtherMethods) {
    std::string data = Pattern(100000, 2);
    std::string stream = Deflated(data);
    OpenArchive("xx" + stream);
    const LONG size = static_cast<LONG>(stream.size()), written = static_cast<LONG>(data.size());
    EXPECT_EQ(Extract(2, 8, size, written), 1);
    EXPECT_TRUE(Output() == data);
    EXPECT_EQ(sfx.outputCrc, Crc(data));
    // Any method but 0 goes to the decoder: deflate data under method 99 decodes...
    EXPECT_EQ(Extract(2, 99, size, written), 1);
    EXPECT_TRUE(Output() == data);
    // ...and other data fails there.
    EXPECT_EQ(Extract(0, 12, 5000, 5000), 0);
    // Data that runs past the size the headers give fails, and no byte beyond it is written.
    EXPECT_EQ(Extract(2, 8, size, written - 1), 0);
    EXPECT_LE(Output().size(), data.size() - 1);
    dos_close(sfx.archiveFile);
    OpenArchive("xx" + data);
    EXPECT_EQ(Extract(2, 0, written, written - 1), 0);
    EXPECT_LE(Output().size(), data.size() - 1);
}

TEST_F(Entry, OutputThatCannotBeCreatedReadsNothing) {
    OpenArchive(Pattern(100, 3));
    dir.Write("out/blocker", "a file where a folder would be");
    dos_seek(sfx.archiveFile, 17, 0);
    EXPECT_EQ(Extract(0, 0, 100, 100, 0, "D:\\out\\blocker\\file.bin"), 0);
    EXPECT_EQ(dos_seek(sfx.archiveFile, 0, 1), 17);
}

TEST_F(Entry, FullDiskFailsBothMethods) {
    std::string data = Pattern(50000, 4);
    std::string stream = Deflated(data);
    OpenArchive(data + stream);
    ArmFileFault({FileCall::Write, 0, DosErrDiskFull});
    EXPECT_EQ(Extract(0, 0, 50000, 50000), 0);
    EXPECT_EQ(Extract(50000, 8, static_cast<LONG>(stream.size()), 50000), 0);
    DisarmFileFaults();
}

TEST_F(Entry, CancelBeforeAndDuringTheEntry) {
    std::string data = Pattern(100000, 5);
    std::string stream = Deflated(data);
    OpenArchive(data + stream);
    sfx.cancelRequested = 1;
    EXPECT_EQ(Extract(100000, 8, static_cast<LONG>(stream.size()), 100000), 0);
    EXPECT_EQ(Output(), "");
    // During a deflated entry: the pump after the first window delivers the cancel, and
    // nothing is written after that window.
    sfx.cancelRequested = 0;
    CancelAtTheNextPump();
    EXPECT_EQ(Extract(100000, 8, static_cast<LONG>(stream.size()), 100000), 0);
    EXPECT_EQ(Output().size(), 32768u);
    // During a stored entry: the pump after the first block delivers the cancel, and that
    // block is the last written.
    std::string stored = Pattern(StoredCopyBlock + 100000, 5);
    dos_close(sfx.archiveFile);
    OpenArchive(stored);
    sfx.cancelRequested = 0;
    CancelAtTheNextPump();
    EXPECT_EQ(Extract(0, 0, static_cast<LONG>(stored.size()), static_cast<LONG>(stored.size())), 0);
    EXPECT_EQ(Output().size(), static_cast<size_t>(StoredCopyBlock));
}

// Archives made by Info-ZIP zip and 7-Zip with a password: every entry unlocked with the
// password test, then written with the keys it leaves.
TEST_F(Entry, EncryptedEntriesOfToolArchives) {
    TempDir work;
    std::string text = Pattern(150000, 6), small = "short text\n";
    work.Write("in/text.txt", text);
    work.Write("in/small.txt", small);
    for (const char* command :
         {"zip -q -X -P secret ../a.zip text.txt small.txt",
          "zip -q -X -0 -P secret ../a.zip text.txt small.txt",
          "7z a -tzip -psecret -mem=ZipCrypto ../a.zip text.txt small.txt",
          "7z a -tzip -psecret -mem=ZipCrypto -mx=0 ../a.zip text.txt small.txt"}) {
        std::remove((work.path() + "/a.zip").c_str());
        ASSERT_TRUE(RunShell("cd '" + work.path() + "/in' && " + command + " >/dev/null"))
            << command;
        std::string zip = ReadHostFile(work.path() + "/a.zip");
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        OpenArchive(zip);
        CopyString(sfx.password, "secret", sizeof sfx.password);
        for (const ZipEntryBytes& e : ReadZipEntries(work.path() + "/a.zip")) {
            ASSERT_TRUE(e.localFlags & 1) << command;
            ASSERT_TRUE(CheckPassword(reinterpret_cast<const uint8_t*>(e.data.data()),
                                      PasswordCheckValue(e.localFlags, e.localCrc, e.localTime)))
                << command;
            EXPECT_EQ(Extract(static_cast<LONG>(e.dataOffset) + 12, e.method,
                              static_cast<LONG>(e.compressedSize) - 12,
                              static_cast<LONG>(e.uncompressedSize), 1),
                      1)
                << command << " " << e.name;
            EXPECT_TRUE(Output() == (e.name == "text.txt" ? text : small))
                << command << " " << e.name;
            EXPECT_EQ(sfx.outputCrc, e.crc) << command << " " << e.name;
        }
    }
}

// A stored and a deflated entry cut by the end of the first volume, with sizes known only
// from the continuation volume: written up to the entry's end, the rest of the second volume
// untouched, and the bytes in that volume reported in tailSize.
TEST_F(Entry, EntriesRunOnIntoTheNextVolume) {
    std::string data = Pattern(30000, 7);
    std::string stream = Deflated(Pattern(200000, 8) + Pattern(200000, 9));
    for (uint16_t method : {0, 8}) {
        const std::string& entry = method == 0 ? data : stream;
        size_t cut = entry.size() * 2 / 3;
        dir.Write("SETUP2.EXE",
                  ContinuationVolumeBytes(2, false, static_cast<uint32_t>(entry.size()),
                                          entry.substr(cut) + LocalHeaderAt(40)));
        if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
        OpenArchive(FirstVolumeBytes(true, entry.substr(0, cut)));
        sfx.volumeIndex = 1;
        sfx.multiVolume = 1;
        sfx.sizesKnown = 0;
        sfx.tailSize = 0;
        EXPECT_EQ(Extract(static_cast<LONG>(FirstVolumeDataOffset()), method, 0, 0), 1) << method;
        std::string expected = method == 0 ? data : Pattern(200000, 8) + Pattern(200000, 9);
        EXPECT_TRUE(Output() == expected) << method << ": " << Output().size();
        EXPECT_EQ(sfx.tailSize, static_cast<LONG>(entry.size() - cut)) << method;
        EXPECT_EQ(sfx.volumeIndex, 2) << method;
    }
}

}  // namespace
