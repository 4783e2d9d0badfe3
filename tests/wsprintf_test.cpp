// wsprintf with each conversion, flags and widths.
#include <gtest/gtest.h>

#include <string>

#include "platform/windows.h"

namespace {

TEST(Wsprintf, EachConversion) {
    char b[1100];
    struct Case {
        int16_t length;
        std::string text, expected;
    } cases[] = {
        {wsprintf(b, "%s|%c|%d|%ld", "abc", 'Z', -12, LONG(-2147483647 - 1)), b,
         "abc|Z|-12|-2147483648"},
        {wsprintf(b, "%03ld,%03ld", LONG(5), LONG(1234)), b, "005,1234"},
        {wsprintf(b, "%ld,", LONG(2)), b, "2,"},
        {wsprintf(b, "%u %lu", 65535, DWORD(4000000000u)), b, "65535 4000000000"},
        {wsprintf(b, "%d", 40000), b, "-25536"},  // %d is a 16-bit int
        {wsprintf(b, "%x %X %#x %lx", 255, 255, 255, LONG(0x12345678)), b, "ff FF 0xff 12345678"},
        {wsprintf(b, "[%5s][%-5s][%.2s]", "ab", "ab", "abcdef"), b, "[   ab][ab   ][ab]"},
        {wsprintf(b, "[%5d][%-5d][%05d]", 42, 42, -42), b, "[   42][42   ][-0042]"},
        {wsprintf(b, "100%% %s", (const char*)nullptr), b, "100% (null)"},
        {wsprintf(b, "Please insert disk %d in drive %c:", 2, 'A' + 0), b,
         "Please insert disk 2 in drive A:"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        EXPECT_EQ(c.length, int16_t(c.expected.size()));
    }
}

TEST(Wsprintf, OutputStopsAt1024Characters) {
    std::string big(2000, 'x');
    char b[1100];
    b[1023] = '?';
    EXPECT_EQ(wsprintf(b, "%s", big.c_str()), 1023);
    EXPECT_EQ(b[1023], 0);
}

}  // namespace
