// The fault seam of the file services: each kind of call fails on count, once or from then on,
// with the chosen error where the service reports one; a failing write may still write part
// of its bytes; disarmed, every call works again.
#include "platform/kernel/file_faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/kernel/dos.h"
#include "platform/kernel/host_fs.h"
#include "platform/kernel/kernel.h"
#include "support/tempdir.h"

namespace {

class FileFaults : public ::testing::Test {
  public:
    void SetUp() override { dir.Write("data.bin", "0123456789"); }
    void TearDown() override {
        DisarmFileFaults();
        if (open >= 0) _lclose(open);
    }
    HFILE Opened() {
        if (open < 0) open = _lopen("D:\\DATA.BIN", OF_READ);
        return open;
    }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
    HFILE open = HFILE_ERROR;
    int folders = 0;
};

// One service of each kind of call, and whether it worked.
struct Service {
    const char* name;
    FileCall call;
    std::function<bool(FileFaults&)> works;
};

const Service Services[] = {
    {"dos_open", FileCall::Open,
     [](FileFaults&) {
         int16_t h = dos_open("D:\\DATA.BIN");
         if (h >= 0) dos_close(h);
         return h >= 0;
     }},
    {"_lopen", FileCall::Open,
     [](FileFaults&) {
         HFILE h = _lopen("D:\\DATA.BIN", OF_READ);
         if (h >= 0) _lclose(h);
         return h >= 0;
     }},
    {"_lcreat", FileCall::Create,
     [](FileFaults&) {
         HFILE h = _lcreat("D:\\NEW.BIN", 0);
         if (h >= 0) _lclose(h);
         return h >= 0;
     }},
    {"dos_read", FileCall::Read,
     [](FileFaults& t) {
         char b[4];
         return dos_seek(t.Opened(), 0, 0) == 0 && dos_read(t.Opened(), b, 4) == 4;
     }},
    {"_lread", FileCall::Read,
     [](FileFaults& t) {
         char b[4];
         return dos_seek(t.Opened(), 0, 0) == 0 && _lread(t.Opened(), b, 4) == 4;
     }},
    {"dos_seek", FileCall::Seek, [](FileFaults& t) { return dos_seek(t.Opened(), 3, 0) == 3; }},
    {"_llseek", FileCall::Seek, [](FileFaults& t) { return _llseek(t.Opened(), 3, 0) == 3; }},
    {"_lwrite", FileCall::Write,
     [](FileFaults&) {
         HFILE h = _lcreat("D:\\OUT.BIN", 0);
         bool wrote = _lwrite(h, "abcd", 4) == 4;
         _lclose(h);
         return wrote;
     }},
    {"dos_close_handle", FileCall::Close,
     [](FileFaults&) {
         int16_t h = dos_open("D:\\DATA.BIN");
         return dos_close_handle(h) == 0;
     }},
    {"_lclose", FileCall::Close,
     [](FileFaults&) { return _lclose(_lopen("D:\\DATA.BIN", OF_READ)) == 0; }},
    {"dos_mkdir", FileCall::MakeFolder,
     [](FileFaults& t) { return dos_mkdir(("D:\\F" + std::to_string(t.folders++)).c_str()) == 0; }},
};

TEST_F(FileFaults, EachCallFailsOnCountOnceOrFromThenOn) {
    for (const Service& s : Services) {
        for (FaultRepeat repeat : {FaultOnce, FaultFromThenOn}) {
            std::string what = std::string(s.name) + (repeat == FaultOnce ? " once" : " on");
            ArmFileFault({s.call, 2, DosErrAccessDenied, repeat});
            EXPECT_TRUE(s.works(*this)) << what;
            EXPECT_TRUE(s.works(*this)) << what;
            EXPECT_FALSE(s.works(*this)) << what;
            EXPECT_EQ(s.works(*this), repeat == FaultOnce) << what;
            EXPECT_EQ(FileFaultsFired(), repeat == FaultOnce ? 1 : 2) << what;
            DisarmFileFaults();
            EXPECT_TRUE(s.works(*this)) << what << ", disarmed";
        }
    }
}

// A fault of one kind leaves the others alone; the services reporting a DOS error report the
// chosen one, and a failed close still releases the handle.
TEST_F(FileFaults, ErrorsAndHandles) {
    ArmFileFault({FileCall::Create, 0, DosErrAccessDenied});
    EXPECT_EQ(_lcreat("D:\\NEW.BIN", 0), HFILE_ERROR);
    int16_t h = -1;
    EXPECT_EQ(dos_open_handle("D:\\DATA.BIN", &h), 0);

    ArmFileFault({FileCall::Close, 0, DosErrInvalidHandle});
    EXPECT_EQ(dos_close_handle(h), -1);
    char b[4];
    EXPECT_EQ(dos_read(h, b, 4), -1);  // released all the same

    ArmFileFault({FileCall::Open, 0, DosErrTooManyFiles, FaultOnce});
    EXPECT_EQ(dos_open_handle("D:\\DATA.BIN", &h), DosErrTooManyFiles);

    ArmFileFault({FileCall::MakeFolder, 0, DosErrPathNotFound});
    char path[] = "D:\\LONG FOLDER";
    DosRegs regs{0x7139, 0, 0, 0, 0, 0, 0};
    DosSegRegs segs{path, nullptr};
    EXPECT_EQ(dos_intdosx(&regs, &regs, &segs), DosErrPathNotFound);
    EXPECT_TRUE(regs.cflag);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/LONG FOLDER"));
}

// A full disk: the first failing write writes what fits and reports the short count, the
// later ones write nothing. Another error reports HFILE_ERROR, whatever went out before it.
TEST_F(FileFaults, ShortWrites) {
    HFILE h = _lcreat("D:\\OUT.BIN", 0);
    ASSERT_NE(h, HFILE_ERROR);
    ArmFileFault({FileCall::Write, 1, DosErrDiskFull, FaultFromThenOn, 3});
    EXPECT_EQ(_lwrite(h, "abcd", 4), 4u);
    EXPECT_EQ(_lwrite(h, "efgh", 4), 3u);
    EXPECT_EQ(_lwrite(h, "ijkl", 4), 0u);
    ArmFileFault({FileCall::Write, 0, DosErrAccessDenied, FaultOnce, 2});
    EXPECT_EQ(_lwrite(h, "mnop", 4), static_cast<UINT>(HFILE_ERROR));
    ArmFileFault({FileCall::Write, 0, DosErrAccessDenied});
    EXPECT_EQ(_lwrite(h, "qrst", 4), static_cast<UINT>(HFILE_ERROR));
    _lclose(h);
    EXPECT_EQ(dir.Read("OUT.BIN"), "abcdefgmn");
}

}  // namespace
