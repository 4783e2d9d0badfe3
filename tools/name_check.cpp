// Entry names the self-extractor reads otherwise than the system that made the zip: a "\" it
// takes for a folder separator, where that system keeps it as a character of the name.
#include <cstdio>
#include <string>

#include "tools/mksfx.h"
#include "tools/zipfile.h"

namespace {

constexpr uint8_t MsDosHost = 0;  // whose names use "\" as their separator, as unzip reads them
constexpr size_t ListedNames = 10;

}  // namespace

void NoteBackslashName(const ZipEntry& entry, BackslashNames* names) {
    if (entry.central[5] == MsDosHost || entry.name.find('\\') == std::string::npos) return;
    if (names->count++ < ListedNames) names->listed.push_back(entry.name);
}

void WarnOfBackslashNames(const std::string& zip, const BackslashNames& names) {
    if (names.count == 0) return;
    std::string list;
    for (const std::string& name : names.listed) {
        std::string extracted = name;
        for (char& c : extracted)
            if (c == '\\') c = '/';
        list += "  " + name + " (as " + extracted + ")\n";
    }
    if (names.count > names.listed.size())
        list += "  and " + std::to_string(names.count - names.listed.size()) + " more\n";
    const bool one = names.count == 1;
    fprintf(stderr,
            "mksfx: warning: %llu entr%s of %s hold%s \"\\\" in %s name%s, which the "
            "self-extractor reads as a folder separator, where the system that made the zip, "
            "and unzip, keep it in the name; %s extracted into folders:\n%s",
            static_cast<unsigned long long>(names.count), one ? "y" : "ies", zip.c_str(),
            one ? "s" : "", one ? "its" : "their", one ? "" : "s", one ? "it is" : "they are",
            list.c_str());
}
