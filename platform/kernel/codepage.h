// Code pages of the layer: names above it are OEM (437) at the DOS level and ANSI (1252) at
// the kernel's _l* calls; host names are UTF-8. Both routes meet at the host through ANSI:
// a DOS name becomes UTF-8 of OemToAnsi(name), an ANSI name UTF-8 of itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Unicode code point of one byte of each code page.
uint32_t Cp437ToUnicode(uint8_t b);
uint32_t Cp1252ToUnicode(uint8_t b);
// The byte of a code point, or 0 when the code page has no such character.
uint8_t UnicodeToCp437(uint32_t u);
uint8_t UnicodeToCp1252(uint32_t u);

// One OEM byte in the ANSI code page, with a look-alike where 1252 lacks the character
// (box drawing, Greek letters, symbols), as the keyboard driver's table does.
uint8_t OemByteToAnsi(uint8_t b);
uint8_t AnsiByteToOem(uint8_t b);

enum class CodePage { Oem, Ansi };
// A name in the program's code page as host UTF-8 (DOS names pass through OemToAnsi first).
std::string NameToHost(const std::string& name, CodePage page);
std::string NameToHost(const char* name, size_t length, CodePage page);
void AppendNameToHost(std::string& out, const char* name, size_t length, CodePage page);
// A host UTF-8 name in the program's code page; false when some character has no equivalent
// (the result then holds "_" in its place).
bool HostToName(const std::string& host, CodePage page, std::string* name);

// UTF-8 helpers.
void AppendUtf8(std::string& out, uint32_t u);
// Decodes one code point at text[*i] and advances *i; a stray byte stands for itself.
uint32_t NextUtf8(const std::string& text, size_t* i);
// Case folding for name comparison: ASCII and the Latin letters both code pages hold.
uint32_t FoldCase(uint32_t u);
std::string FoldName(const std::string& utf8);
