// The output sink: progress in per mille, the message pump after more than 10000 bytes, the
// writes at their offsets, the running CRC-32, and a full disk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "archive/crc32.h"
#include "archive/sink.h"
#include "archive/state.h"
#include "platform/kernel/kernel.h"
#include "platform/windows.h"
#include "support/extraction.h"
#include "support/scripted_user.h"
#include "support/tempdir.h"
#include "volumes/cipher.h"

namespace {

constexpr UINT ProbeMessage = WM_USER + 7;
int probesSeen = 0;

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ProbeMessage) {
        probesSeen++;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A window that counts the probe messages dispatched to it: a posted probe shows whether the
// sink has pumped the queue.
class Sink : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        ResetState();
        WNDCLASS wc{};
        wc.lpfnWndProc = ProbeProc;
        wc.lpszClassName = "Probe";
        RegisterClass(&wc);
        probe = CreateWindow("Probe", "Probe", WS_POPUP, 0, 0, 10, 10, 0, 0, 1, nullptr);
        probesSeen = 0;
    }
    void TearDown() override {
        ResetState();
        HeadlessTest::TearDown();
    }
    void Post() { PostMessage(probe, ProbeMessage, 0, 0); }
    HWND probe = 0;
};

TEST_F(Sink, PumpsOnlyAfterMoreThan10000Bytes) {
    Post();
    AddProgress(4000);
    AddProgress(6000);
    EXPECT_EQ(probesSeen, 0);  // exactly 10000: no pump yet
    EXPECT_EQ(sfx.bytesSincePump, 10000);
    AddProgress(1);
    EXPECT_EQ(probesSeen, 1);
    EXPECT_EQ(sfx.bytesSincePump, 0);
    EXPECT_EQ(sfx.bytesDone, 10001);
    Post();
    AddProgress(0);  // counts nothing, pumps nothing
    AddProgress(10000);
    EXPECT_EQ(probesSeen, 1);
    AddProgress(20000);
    EXPECT_EQ(probesSeen, 2);
}

TEST_F(Sink, ReportsProgressInPerMille) {
    std::vector<Report> reports;
    sfx.mainWindow = CreateRecorderWindow(&reports);
    sfx.totalSize = 4000;
    AddProgress(1000);
    AddProgress(0);
    AddProgress(3000);
    ASSERT_EQ(reports.size(), 2u);  // one report per counted write, none for 0 bytes
    EXPECT_EQ(reports[0].message, WM_EXTRACT_STATUS);
    EXPECT_EQ(reports[0].value, 250);
    EXPECT_EQ(reports[0].text, "");  // the status text stays as it is
    EXPECT_EQ(reports[1].value, 1000);
    // Multi-volume runs have no total: nothing is reported.
    sfx.totalSize = 0;
    AddProgress(500);
    EXPECT_EQ(reports.size(), 2u);
}

TEST(PerMille, MultipliesUpToAMillionAndDividesAbove) {
    EXPECT_EQ(PerMille(999999, 1000000), 999);
    EXPECT_EQ(PerMille(1000000, 1000000), 1000);
    // Above a million the whole is divided first: 1000000 / (1000001 / 1000) is 1000, where
    // 1000000 * 1000 / 1000001 would give 999.
    EXPECT_EQ(PerMille(1000000, 1000001), 1000);
    EXPECT_EQ(PerMille(2000000000, 2100000000), 952);  // no overflow of 32 bits
    EXPECT_EQ(PerMille(0, 7), 0);
    // Sizes that lie stay within the range of the progress bar.
    EXPECT_EQ(PerMille(5000000, 1000), 1000);
    EXPECT_EQ(PerMille(5, -3000000), 0);
}

uint32_t ByteWiseCrc(const std::string& data) {
    uint32_t c = 0xFFFFFFFFu;
    for (char ch : data) c = Crc32Step(c, static_cast<uint8_t>(ch));
    return ~c;
}

TEST_F(Sink, WritesAtTheOffsetsAndKeepsTheCrc) {
    TempDir dir;
    sfx.outFile = _lcreat(HostAsDos(dir.path() + "/out.bin").c_str(), 0);
    ASSERT_GE(sfx.outFile, 0);
    std::string a(32768, 'a'), b = "tail";
    EXPECT_EQ(WriteOutput(reinterpret_cast<const uint8_t*>(a.data()), 0, 32768), 32768);
    EXPECT_EQ(WriteOutput(reinterpret_cast<const uint8_t*>(b.data()), 32768, 4), 4);
    EXPECT_EQ(WriteOutput(reinterpret_cast<const uint8_t*>(b.data()), 32772, 0), 0);
    _lclose(sfx.outFile);
    EXPECT_TRUE(dir.Read("out.bin") == a + b);
    EXPECT_EQ(sfx.outputCrc, ByteWiseCrc(a + b));
    EXPECT_EQ(sfx.bytesDone, 32772);
}

TEST_F(Sink, FullDiskGivesAShortCount) {
    sfx.outFile = _lcreat("C:\\dev\\full", 0);
    ASSERT_GE(sfx.outFile, 0);
    std::string a(1000, 'a');
    EXPECT_EQ(WriteOutput(reinterpret_cast<const uint8_t*>(a.data()), 0, 1000), 0);
    _lclose(sfx.outFile);
}

}  // namespace
