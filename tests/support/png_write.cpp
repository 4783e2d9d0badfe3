// Screenshots of the headless screen as RGB PNG files.
#include "support/screenshots.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The stride counts pixels, not bytes. The file is created before libpng is set up, so a failure
// after that point leaves an empty or partial file behind.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride) {
    if (width <= 0 || height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. A
    // failed allocation and an error in the middle of writing therefore share one cleanup path.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; y++) {
        const uint32_t* src = pixels + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; x++) {
            // The casts keep the low 8 bits: 0x00102030 is stored as 0x10, 0x20, 0x30. The top
            // byte is dropped.
            row[x * 3] = static_cast<png_byte>(src[x] >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(src[x] >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a write error may only show up here.
    return std::fclose(file) == 0;
}

}  // namespace

namespace headless {

bool SaveScreenPng(const std::string& path) {
    int width, height;
    std::vector<uint32_t> screen = ComposeScreen(&width, &height);
    return WritePng(path, screen.data(), width, height, width);
}

bool SaveWindowPng(HWND window, const std::string& path) {
    const Framebuffer* fb = WindowPixels(window);
    // Without pixels for the window the result is false and no file is created.
    return fb && WritePng(path, fb->pixels.data(), fb->width, fb->height, fb->width);
}

}  // namespace headless
