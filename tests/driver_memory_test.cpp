// The extraction run when an allocation of the program's own (operator new: the layer's
// paths, tables and buffers) is refused, at each of them in turn: the run ends there, its
// report naming the entry it stopped at, or goes on without what it asked for where it can
// (a thread, a read-ahead block); either way it leaves nothing partial.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "archive/ahead.h"
#include "archive/driver.h"
#include "archive/state.h"
#include "support/extraction.h"
#include "support/fixtures.h"
#include "support/zip_entries.h"

namespace fs = std::filesystem;

namespace {
// The allocation to refuse, counted from 0 while the countdown runs; -1: none.
std::atomic<long> newsBeforeRefusal{-1};
std::atomic<bool> refused{false};
}  // namespace

void* operator new(size_t size) {
    if (newsBeforeRefusal.load() >= 0 && newsBeforeRefusal.fetch_sub(1) == 0) {
        refused = true;
        throw std::bad_alloc();
    }
    if (void* p = malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
// The replacement pairs operator new with malloc, which the compiler cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
#pragma GCC diagnostic pop

namespace {

using DriverMemory = ExtractionTest;

TEST_F(DriverMemory, ARefusedAllocationEndsTheRunAtItsEntry) {
    // numbers.txt packs to more than a kilobyte: the threads decode it ahead of the run.
    std::string numbers;
    for (uint32_t x = 1; numbers.size() < 20000; x = x * 1103515245 + 12345)
        numbers += std::to_string(x >> 16) + "\n";
    const std::map<std::string, std::string> files = {
        {"first.txt", "first\n"},
        {"docs/notes.txt", std::string(20000, 'n')},
        {"docs/deep/er/numbers.txt", numbers},
        {"last.txt", "last\n"},
    };
    for (const auto& [name, data] : files) content.Write(name, data);
    const std::string zip =
        Zip("zip -q -X -r {} first.txt docs/notes.txt docs/deep/er/numbers.txt last.txt");
    DecodeAheadForTests(1, true);
    const long takenBefore = EntriesTakenAhead();
    Load(zip);
    const std::string exe = work.path() + "/setup.exe";
    long n = 0, stopped = 0;
    for (;; n++) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        if (n > 0) {  // the same self-extractor, started afresh
            CloseArchive();
            reports.clear();
            fs::remove_all(out);
            ASSERT_EQ(StartUpOn(exe), TrailerResult::Read);
            sfx.mainWindow = CreateRecorderWindow(&reports);
            CopyString(sfx.destDir, HostAsDos(out).c_str(), sizeof sfx.destDir);
        }
        refused = false;
        newsBeforeRefusal = n;
        ExtractAll();
        newsBeforeRefusal = -1;
        EXPECT_TRUE(FinishedWith(1));
        // What was written is whole, and nothing else stands in the destination.
        int found = 0;
        if (fs::exists(out))
            for (const auto& e : fs::recursive_directory_iterator(out)) {
                if (!e.is_regular_file()) continue;
                const std::string name = e.path().lexically_relative(out).string();
                ASSERT_EQ(files.count(name), 1u) << name;
                EXPECT_EQ(ReadHostFile(e.path().string()), files.at(name)) << name;
                found++;
            }
        // Not refused, or refused where the program does without (a thread, a read-ahead
        // block): every file is there.
        if (sfx.notExtractedCount == 0) {
            EXPECT_EQ(found, 4);
            if (refused) continue;
            EXPECT_GT(EntriesTakenAhead(), takenBefore);
            break;
        }
        ASSERT_TRUE(refused);
        stopped++;
        const int last = sfx.notExtractedCount - 1;
        EXPECT_STREQ(sfx.notExtracted[last].name, "");
        EXPECT_NE(std::string(sfx.notExtracted[last].reason).find("the memory ran out at entry "),
                  std::string::npos)
            << sfx.notExtracted[last].reason;
    }
    DecodeAheadForTests(-1, false);
    EXPECT_GT(stopped, 10) << "too few of the run's allocations were refused to show it";
}

}  // namespace
