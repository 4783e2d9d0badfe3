// wsprintf: %s, %c, %d, %i, %u, %x, %X with flags (- 0 #), width and precision; the l prefix
// takes a LONG instead of a 16-bit int. Output stops at 1024 characters, NUL included, the
// limit of the original.
#include <cstdarg>
#include <cstring>

#include "platform/windows.h"

namespace {

constexpr int kLimit = 1024;

struct Output {
    char* buffer;
    int length = 0;
    void Put(char c) {
        if (length < kLimit - 1) buffer[length++] = c;
    }
    void Pad(int n, char c) {
        while (n-- > 0) Put(c);
    }
};

}  // namespace

int16_t wsprintf(char* buffer, const char* format, ...) {
    if (!buffer || !format) return 0;
    va_list args;
    va_start(args, format);
    Output out{buffer};
    for (const char* p = format; *p; p++) {
        if (*p != '%') {
            out.Put(*p);
            continue;
        }
        const char* start = p++;
        bool left = false, zero = false, alternate = false;
        for (;; p++) {
            if (*p == '-')
                left = true;
            else if (*p == '0')
                zero = true;
            else if (*p == '#')
                alternate = true;
            else
                break;
        }
        int width = 0, precision = -1;
        while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
        if (*p == '.') {
            precision = 0;
            for (p++; *p >= '0' && *p <= '9'; p++) precision = precision * 10 + (*p - '0');
        }
        bool isLong = false;
        if (*p == 'l' || *p == 'L') {
            isLong = true;
            p++;
        }
        char digits[40];
        int n = 0;
        const char* text = nullptr;
        int textLength = 0;
        const char* prefix = "";
        switch (*p) {
        case 's': {
            text = va_arg(args, const char*);
            if (!text) text = "(null)";
            textLength =
                static_cast<int>(precision >= 0 ? strnlen(text, precision) : std::strlen(text));
            zero = false;
            break;
        }
        case 'c': {
            digits[0] = static_cast<char>(va_arg(args, int));
            text = digits;
            textLength = 1;
            zero = false;
            break;
        }
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            int32_t raw = va_arg(args, int32_t);
            bool isSigned = *p == 'd' || *p == 'i';
            // Without l, the argument is a 16-bit int of the original platform.
            uint32_t magnitude;
            bool negative = false;
            if (isSigned) {
                int32_t v = isLong ? raw : static_cast<int16_t>(raw);
                negative = v < 0;
                magnitude = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
            } else {
                magnitude = isLong ? static_cast<uint32_t>(raw) : static_cast<uint16_t>(raw);
            }
            unsigned base = (*p == 'x' || *p == 'X') ? 16 : 10;
            const char* set = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char reversed[40];
            int r = 0;
            do {
                reversed[r++] = set[magnitude % base];
                magnitude /= base;
            } while (magnitude);
            while (r < precision && r < 32) reversed[r++] = '0';
            if (negative)
                prefix = "-";
            else if (alternate && base == 16)
                prefix = *p == 'X' ? "0X" : "0x";
            while (r > 0) digits[n++] = reversed[--r];
            text = digits;
            textLength = n;
            break;
        }
        case '%': out.Put('%'); continue;
        default:
            // Not a conversion: copy it as it stands.
            for (const char* q = start; q <= p && *q; q++) out.Put(*q);
            if (!*p) p--;
            continue;
        }
        int prefixLength = static_cast<int>(std::strlen(prefix));
        int pad = width - textLength - prefixLength;
        if (!left && !zero) out.Pad(pad, ' ');
        for (const char* q = prefix; *q; q++) out.Put(*q);
        if (!left && zero) out.Pad(pad, '0');
        for (int i = 0; i < textLength; i++) out.Put(text[i]);
        if (left) out.Pad(pad, ' ');
    }
    va_end(args);
    buffer[out.length] = 0;
    return static_cast<int16_t>(out.length);
}
