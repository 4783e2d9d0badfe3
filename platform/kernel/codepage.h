// Code pages of the layer. The emulated system's OEM and ANSI code page is UTF-8 (65001, as
// Windows offers it), the host's own: a DOS or kernel name is the host name's bytes, so every
// host path has a DOS form that leads back to exactly it. Code pages 437 and 1252 remain for
// what other systems wrote in them (archive names, the self-extractor's trailer).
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

// Text in code page 437 or 1252 as UTF-8 (every byte has a character, so the result is
// always valid UTF-8).
void AppendCp437AsUtf8(std::string& out, const char* text, size_t length);
void AppendCp1252AsUtf8(std::string& out, const char* text, size_t length);

enum class CodePage { Oem, Ansi };
// A name in the program's code page as the host spells it: the same bytes.
std::string NameToHost(const std::string& name, CodePage page);
std::string NameToHost(const char* name, size_t length, CodePage page);
void AppendNameToHost(std::string& out, const char* name, size_t length, CodePage page);
// A host name in the program's code page (the same bytes); false when the DOS side cannot
// spell it (a backslash in a host name would read as a separator).
bool HostToName(const std::string& host, CodePage page, std::string* name);

// UTF-8 helpers.
void AppendUtf8(std::string& out, uint32_t u);
// Decodes one code point at text[*i] and advances *i; a stray byte stands for itself.
uint32_t NextUtf8(const std::string& text, size_t* i);
// The length of the well-formed sequence at text[0] (1 to 4: no overlong form, surrogate or
// code point above U+10FFFF), or 0 when the bytes there are not one.
int Utf8SequenceLength(const char* text, size_t length);
// Decodes one character at text[*i] (length bytes in all) and advances *i past it; a byte
// that starts no well-formed sequence is one character, U+FFFD.
uint32_t DecodeUtf8(const char* text, size_t length, size_t* i);
bool IsValidUtf8(const char* text, size_t length);
// The longest prefix of at most max bytes that ends between two characters.
size_t Utf8Prefix(const char* text, size_t length, size_t max);
// Where the character before byte `at` starts (at > 0).
size_t Utf8Previous(const char* text, size_t at);
// Case folding for name comparison: ASCII, Latin-1, Greek and Cyrillic capitals.
uint32_t FoldCase(uint32_t u);
std::string FoldName(const std::string& utf8);
