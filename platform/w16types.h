// Basic types of the 16-bit Windows and MS-DOS interfaces, at their original widths.
#pragma once
#include <cstdint>

typedef int32_t LONG;  // `long` of the 16-bit platform: always 32 bits
typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int16_t BOOL;
typedef uint16_t UINT;  // 16-bit unsigned int
typedef int16_t HFILE;  // kernel file handle; HFILE_ERROR (-1) on failure

// Window and GDI objects are 16-bit handles; 0 is "none".
typedef uint16_t HANDLE;
typedef HANDLE HWND, HDC, HGDIOBJ, HBRUSH, HPEN, HFONT, HICON, HCURSOR, HINSTANCE, HMENU;

typedef uint16_t WPARAM;
// LPARAM carries a far pointer in some messages, so on the host it is pointer-sized.
typedef intptr_t LPARAM;
typedef int32_t LRESULT;

#define TRUE 1
#define FALSE 0
#define HFILE_ERROR ((HFILE)-1)
