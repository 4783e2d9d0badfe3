// The pages' two helpers: numbers with thousands separators, and dialog units in pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/run_report.h"
#include "archive/state.h"
#include "platform/windows.h"
#include "ui/pages.h"

namespace {

TEST(FormatThousands, GroupsOfThreeFromTheRight) {
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {1005, "1,005"},
        {999999, "999,999"},
        {1000000, "1,000,000"},
        {1000500, "1,000,500"},
        {1000000000, "1,000,000,000"},
        {2000000007, "2,000,000,007"},
        {2147483647, "2,147,483,647"},
        {2348810240, "2,348,810,240"},  // past 2 and 4 GiB: no wrapping
        {INT64_C(5368709120), "5,368,709,120"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
        {-5000, "-5000"},  // negative values get no separators
        {-2147483647 - 1, "-2147483648"},
    };
    for (const Case& c : cases) {
        char text[32];
        FormatThousands(c.value, text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

// x DLU -> x * baseUnitX / 4, y DLU -> y * baseUnitY / 8, truncating.
TEST(DialogUnits, ScaleByTheBaseUnits) {
    ResetState();
    sfx.baseUnitX = 8, sfx.baseUnitY = 16;
    EXPECT_EQ(DluX(237), 474);
    EXPECT_EQ(DluY(127), 254);
    sfx.baseUnitX = 7, sfx.baseUnitY = 15;
    EXPECT_EQ(DluX(3), 5);      // 21 / 4
    EXPECT_EQ(DluY(133), 249);  // 1995 / 8
    EXPECT_EQ(DluX(-3), -5);    // toward zero
    ResetState();
}

}  // namespace

namespace {

// The completion page's first line tells what the run could not do: the success line when
// every entry was extracted; otherwise the count, with the names when they are few and fit.
TEST(CompletionLine, SaysWhatWasNotExtracted) {
    struct Case {
        std::vector<std::string> names;
        const char* line;
    } cases[] = {
        {{}, "The files have been successfully extracted from the archive."},
        {{"readme.txt"}, "1 file(s) could not be extracted: readme.txt."},
        {{"a.txt", "docs\\b.txt", "c.bin"},
         "3 file(s) could not be extracted: a.txt, docs\\b.txt, c.bin."},
        {{"a", "b", "c", "d"}, "4 file(s) could not be extracted from the archive."},
        {{std::string(120, 'n') + ".txt"}, "1 file(s) could not be extracted from the archive."},
        {{""}, "1 file(s) could not be extracted from the archive."},  // a part of a set
    };
    for (const Case& c : cases) {
        ResetState();
        sfx.baseUnitX = 8, sfx.baseUnitY = 16;
        for (const std::string& name : c.names) NoteNotExtracted(name.c_str(), "why");
        HDC dc = CreateCompatibleDC(0);
        SelectObject(dc, GetStockObject(SYSTEM_FONT));
        char line[400];
        CompletionLine(dc, line, sizeof line);
        DeleteDC(dc);
        EXPECT_STREQ(line, c.line);
    }
}

}  // namespace
