// The DOS and kernel file services: reads and seeks, attributes, date and time, deletion,
// the long-file-name calls, and the Windows version.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/settings.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

class PlatformFiles : public ::testing::Test {
  protected:
    // Carry flag of a long-name call, with AX out.
    int Lfn(uint16_t ax, DosRegs regs, const void* ds, void* es = nullptr,
            uint16_t* axOut = nullptr) {
        regs.ax = ax;
        DosSegRegs segs{ds, es};
        DosRegs out;
        dos_intdosx(&regs, &out, &segs);
        if (axOut) *axOut = out.ax;
        return out.cflag;
    }
    bool KeepsAttributes() {
        std::string probe = dir.Write("probe", "");
        return setxattr(probe.c_str(), "user.test", "1", 1, 0) == 0;
    }
    TempDir dir;
    MappedDrive driveD{'D', dir.path()};
};

TEST_F(PlatformFiles, ReadSeekAndClose) {
    dir.Write("data.bin", "0123456789");
    int16_t h = dos_open("D:\\DATA.BIN");
    ASSERT_GE(h, 0);
    char buffer[16];
    EXPECT_EQ(dos_seek(h, 0, 2), 10);
    EXPECT_EQ(dos_read(h, buffer, 4), 0);  // at the end
    EXPECT_EQ(dos_seek(h, 7, 0), 7);
    EXPECT_EQ(dos_read(h, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(dos_seek(h, -3, 2), 7);
    EXPECT_EQ(dos_seek(h, -1, 0), -1);
    EXPECT_EQ(dos_seek(h, 0, 5), -1);
    dos_close(h);
    EXPECT_EQ(dos_read(h, buffer, 4), -1);
    EXPECT_EQ(dos_seek(h, 0, 0), -1);
    EXPECT_LT(dos_open("D:\\missing.bin"), 0);
    fs::create_directory(dir.path() + "/folder");
    EXPECT_LT(dos_open("D:\\FOLDER"), 0);  // a folder is not a file
}

// A file read through its blocks and then changed by another process is read anew after a
// seek: cut short or grown (the size tells), or rewritten in place (the time tells).
TEST_F(PlatformFiles, AFileChangedMeanwhileIsReadAnewAfterASeek) {
    std::string path = dir.Write("data.bin", "0123456789");
    int16_t h = dos_open("D:\\DATA.BIN");
    ASSERT_GE(h, 0);
    char buffer[16];
    ASSERT_EQ(dos_read(h, buffer, 4), 4);
    dir.Write("data.bin", "abcdefghijk");
    EXPECT_EQ(dos_seek(h, 0, 0), 0);
    ASSERT_EQ(dos_read(h, buffer, sizeof buffer), 11);
    EXPECT_EQ(std::string(buffer, 11), "abcdefghijk");
    dir.Write("data.bin", "ABCDEFGHIJK");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(dos_seek(h, 2, 0), 2);
    ASSERT_EQ(dos_read(h, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "CDE");
    dos_close(h);
}

// What this process writes through one handle is read through another that read the file
// before, though size and time stay as they were: the write itself drops the blocks read. A
// reader of another file closed first leaves the bookkeeping of the others as it was.
TEST_F(PlatformFiles, AWriteIsReadThroughAnotherHandleOfTheFile) {
    std::string path = dir.Write("data.bin", "0123456789");
    dir.Write("other.bin", "other");
    int16_t reader = dos_open("D:\\DATA.BIN");
    int16_t other = dos_open("D:\\OTHER.BIN");
    ASSERT_GE(other, 0);
    ASSERT_GE(reader, 0);
    char buffer[16];
    ASSERT_EQ(dos_read(other, buffer, 2), 2);
    ASSERT_EQ(dos_read(reader, buffer, 4), 4);
    dos_close(other);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    HFILE writer = _lopen("D:\\DATA.BIN", 1);  // OF_WRITE
    ASSERT_NE(writer, HFILE_ERROR);
    EXPECT_EQ(_lwrite(writer, "ab", 2), 2u);
    _lclose(writer);
    struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(dos_seek(reader, 0, 0), 0);
    ASSERT_EQ(dos_read(reader, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "ab23456789");
    dos_close(reader);
}

TEST_F(PlatformFiles, KernelFileCalls) {
    HFILE f = _lcreat("D:\\out.bin", 0);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, "abcdef", 6), 6u);
    EXPECT_EQ(_llseek(f, 2, 0), 2);
    EXPECT_EQ(_lwrite(f, "XY", 2), 2u);
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(dir.Read("out.bin"), "abXYef");
    f = _lopen("D:\\OUT.BIN", OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    char buffer[8];
    EXPECT_EQ(_lread(f, buffer, 8), 6u);
    _lclose(f);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    EXPECT_EQ(_lopen("D:\\none.bin", OF_READ), HFILE_ERROR);
    EXPECT_EQ(_lcreat("D:\\nofolder\\out.bin", 0), HFILE_ERROR);
    // _lcreat truncates an existing file.
    f = _lcreat("D:\\out.bin", 0);
    _lclose(f);
    EXPECT_EQ(fs::file_size(dir.path() + "/out.bin"), 0u);
}

TEST_F(PlatformFiles, ReadOnlyFollowsWritePermission) {
    std::string host = dir.Write("locked.txt", "keep");
    EXPECT_EQ(dos_setfileattr("D:\\LOCKED.TXT", DosReadOnly | DosArchive), 0);
    struct stat st;
    stat(host.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    DosStat ds;
    ASSERT_EQ(dos_stat("D:\\locked.txt", &ds), 0);
    EXPECT_EQ(ds.attributes & DosReadOnly, DosReadOnly);
    EXPECT_EQ(ds.size, 4);
    // DOS refuses to write or delete it, whoever runs the program.
    EXPECT_EQ(_lcreat("D:\\locked.txt", 0), HFILE_ERROR);
    EXPECT_EQ(_lopen("D:\\locked.txt", 2), HFILE_ERROR);
    EXPECT_EQ(dos_unlink("D:\\locked.txt"), -1);
    EXPECT_EQ(dir.Read("locked.txt"), "keep");
    EXPECT_EQ(dos_setfileattr("D:\\locked.txt", DosArchive), 0);
    stat(host.c_str(), &st);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    EXPECT_EQ(dos_unlink("D:\\locked.txt"), 0);
    EXPECT_FALSE(fs::exists(host));
    EXPECT_EQ(dos_unlink("D:\\locked.txt"), -1);
    EXPECT_EQ(dos_setfileattr("D:\\locked.txt", 0), -1);
}

TEST_F(PlatformFiles, HiddenSystemAndArchiveKeptWhereTheHostCan) {
    dir.Write("plain.txt", "");
    DosStat ds;
    ASSERT_EQ(dos_stat("D:\\plain.txt", &ds), 0);
    EXPECT_EQ(ds.attributes, DosArchive);
    fs::create_directory(dir.path() + "/sub");
    ASSERT_EQ(dos_stat("D:\\SUB", &ds), 0);
    EXPECT_EQ(ds.attributes, DosDirectory);
    // Setting the folder's read-only bit leaves it writable.
    EXPECT_EQ(dos_setfileattr("D:\\sub", DosReadOnly), 0);
    EXPECT_EQ(dos_mkdir("D:\\sub\\inner"), 0);
    if (!KeepsAttributes()) GTEST_SKIP() << "the host folder keeps no extended attributes";
    EXPECT_EQ(dos_setfileattr("D:\\plain.txt", DosHidden | DosSystem), 0);
    ASSERT_EQ(dos_stat("D:\\plain.txt", &ds), 0);
    EXPECT_EQ(ds.attributes, DosHidden | DosSystem);
    // Searches leave hidden and system files out unless asked for.
    DosFind find;
    EXPECT_NE(dos_findfirst("D:\\plain.*", 0, &find), 0);
    EXPECT_EQ(dos_findfirst("D:\\plain.*", 0x27, &find), 0);
    dos_findclose(&find);
    // A file neither hidden nor system carries no attribute at all: it reads as archive.
    EXPECT_EQ(dos_setfileattr("D:\\plain.txt", 0), 0);
    EXPECT_EQ(getxattr((dir.path() + "/plain.txt").c_str(), "user.DOSATTRIB", nullptr, 0), -1);
    ASSERT_EQ(dos_stat("D:\\plain.txt", &ds), 0);
    EXPECT_EQ(ds.attributes, DosArchive);
}

TEST_F(PlatformFiles, DateAndTimeOfAnOpenHandle) {
    std::string host = dir.Write("dated.txt", "x");
    int16_t h;
    ASSERT_EQ(dos_open_handle("D:\\DATED.TXT", &h), 0);
    // 2005-03-17 14:36:58 local time.
    uint16_t date = ((2005 - 1980) << 9) | (3 << 5) | 17;
    uint16_t time = (14 << 11) | (36 << 5) | (58 / 2);
    EXPECT_EQ(dos_setftime(h, date, time), 0);
    EXPECT_EQ(dos_close_handle(h), 0);
    EXPECT_EQ(dos_close_handle(h), -1);
    struct tm local = {};
    local.tm_year = 105;
    local.tm_mon = 2;
    local.tm_mday = 17;
    local.tm_hour = 14;
    local.tm_min = 36;
    local.tm_sec = 58;
    local.tm_isdst = -1;
    struct stat st;
    stat(host.c_str(), &st);
    EXPECT_EQ(st.st_mtime, mktime(&local));
    DosFind find;
    ASSERT_EQ(dos_findfirst("D:\\dated.txt", 0x27, &find), 0);
    EXPECT_EQ(find.date, date);
    EXPECT_EQ(find.time, time);
    dos_findclose(&find);
    EXPECT_NE(dos_open_handle("D:\\undated.txt", &h), 0);
    EXPECT_EQ(dos_setftime(-1, date, time), -1);
}

TEST_F(PlatformFiles, LongNameCalls) {
    // 7139h makes one folder.
    DosRegs regs = {};
    EXPECT_EQ(Lfn(0x7139, regs, "D:\\Program Files"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/Program Files"));
    uint16_t ax;
    EXPECT_NE(Lfn(0x7139, regs, "D:\\program files", nullptr, &ax), 0);
    EXPECT_EQ(ax, 5);

    // 7141h with CL = 25h deletes read-only files but not hidden ones.
    dir.Write("Program Files/old file.txt", "old");
    dos_setfileattr("D:\\PROGRAM FILES\\OLD FILE.TXT", DosReadOnly | DosArchive);
    regs.cx = 0x0025;
    EXPECT_EQ(Lfn(0x7141, regs, "D:\\program files\\old file.txt"), 0);
    EXPECT_FALSE(fs::exists(dir.path() + "/Program Files/old file.txt"));
    EXPECT_NE(Lfn(0x7141, regs, "D:\\program files\\old file.txt", nullptr, &ax), 0);
    EXPECT_EQ(ax, 2);
    if (KeepsAttributes()) {
        dir.Write("hidden.txt", "h");
        dos_setfileattr("D:\\hidden.txt", DosHidden);
        EXPECT_NE(Lfn(0x7141, regs, "D:\\hidden.txt"), 0);
        EXPECT_TRUE(fs::exists(dir.path() + "/hidden.txt"));
    }

    // 7160h: the short form of an existing path is the path itself on this host; CL = 0 and
    // 2 give the full path with the host's spelling.
    dir.Write("Program Files/App/Read Me.txt", "r");
    char out[260];
    regs = {};
    regs.cx = 1;
    const char* path = "D:\\PROGRAM FILES\\APP\\READ ME.TXT";
    ASSERT_EQ(Lfn(0x7160, regs, path, out), 0);
    EXPECT_STREQ(out, path);
    EXPECT_NE(Lfn(0x7160, regs, "D:\\PROGRAM FILES\\APP\\GONE.TXT", out), 0);
    regs.cx = 2;
    ASSERT_EQ(Lfn(0x7160, regs, path, out), 0);
    EXPECT_STREQ(out, "D:\\Program Files\\App\\Read Me.txt");
    dos_setdrive(4);
    dos_chdir("D:\\program files");
    regs.cx = 0;
    ASSERT_EQ(Lfn(0x7160, regs, "app\\new.txt", out), 0);
    EXPECT_STREQ(out, "D:\\Program Files\\App\\new.txt");
    dos_setdrive(3);

    // Registers: DS:DX is a base and an offset.
    const char buffer[] = "xxxxD:\\offset";
    regs = {};
    regs.dx = 4;
    EXPECT_EQ(Lfn(0x7139, regs, buffer), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/offset"));

    // Anything else is answered as by a DOS without long names.
    EXPECT_NE(Lfn(0x7143, regs, buffer, nullptr, &ax), 0);
    EXPECT_EQ(ax, 0x7100);
}

TEST(PlatformVersion, ReportsTheConfiguredWindows) {
    unsetenv("W16_WINVER");
    DWORD v = GetVersion();
    EXPECT_EQ(v & 0xFF, 3u);
    EXPECT_EQ((v >> 8) & 0xFF, 95u);
    struct Case {
        const char* setting;
        unsigned major, minor;
    } cases[] = {{"3.10", 3, 10}, {"3.1", 3, 10}, {"3.0", 3, 0},
                 {"3.11", 3, 11}, {"4.0", 4, 0},  {"junk", 3, 95}};
    for (const Case& c : cases) {
        setenv("W16_WINVER", c.setting, 1);
        v = GetVersion();
        EXPECT_EQ(v & 0xFF, c.major) << c.setting;
        EXPECT_EQ((v >> 8) & 0xFF, c.minor) << c.setting;
    }
    unsetenv("W16_WINVER");
}

}  // namespace
