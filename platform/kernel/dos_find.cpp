// Directory search (4Eh/4Fh): DOS wildcards matched ignoring case against the host's names.
// A pattern with a "." matches its base and extension parts separately against the name's
// (split at the last "."), so "*.*" takes every name and "*." only names without extension;
// a pattern without "." is matched against the whole name. "*" stands for any run of
// characters, "?" for one character or for none at the end of a part.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/dos.h"
#include "platform/kernel/host_fs.h"

namespace {

struct Match {
    std::string name;  // OEM
    uint16_t attributes;
    int64_t size;
    uint16_t date, time;
};

struct Search {
    std::vector<Match> matches;
    size_t next;
};

typedef std::vector<uint32_t> Text;

Text Folded(const std::string& utf8) {
    Text text;
    for (size_t i = 0; i < utf8.size();) text.push_back(FoldCase(NextUtf8(utf8, &i)));
    return text;
}

bool MatchPart(const uint32_t* p, const uint32_t* pEnd, const uint32_t* n, const uint32_t* nEnd) {
    while (p < pEnd) {
        if (*p == '*') {
            for (const uint32_t* from = n; from <= nEnd; from++)
                if (MatchPart(p + 1, pEnd, from, nEnd)) return true;
            return false;
        }
        if (n == nEnd) {
            // Trailing "?" stand for absent characters.
            if (*p != '?') return false;
            p++;
            continue;
        }
        if (*p != '?' && *p != *n) return false;
        p++;
        n++;
    }
    return n == nEnd;
}

size_t LastDot(const Text& text) {
    for (size_t i = text.size(); i > 0; i--)
        if (text[i - 1] == '.') return i - 1;
    return text.size();
}

bool MatchDos(const Text& pattern, const Text& name) {
    const uint32_t* p = pattern.data();
    const uint32_t* n = name.data();
    size_t pDot = LastDot(pattern);
    if (pDot == pattern.size()) return MatchPart(p, p + pattern.size(), n, n + name.size());
    size_t nDot = LastDot(name);
    size_t nExt = nDot < name.size() ? nDot + 1 : name.size();
    return MatchPart(p, p + pDot, n, n + nDot) &&
           MatchPart(p + pDot + 1, p + pattern.size(), n + nExt, n + name.size());
}

// The 8.3 form for the classic name field: the name itself when it is one, else its base cut
// to 8 and its extension to 3 characters. Only the long name opens the file again.
void ShortForm(const std::string& name, char out[13]) {
    size_t dot = name.rfind('.');
    bool fits = name.size() <= 12 && name.find(' ') == std::string::npos && name[0] != '.' &&
                (dot == std::string::npos
                     ? name.size() <= 8
                     : dot <= 8 && name.size() - dot - 1 <= 3 && name.find('.') == dot);
    if (fits) {
        memcpy(out, name.c_str(), name.size() + 1);
        return;
    }
    std::string base, ext;
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    for (char c : stem)
        if (c != '.' && c != ' ') base += c;
    if (dot != std::string::npos && dot > 0)
        for (char c : name.substr(dot + 1))
            if (c != ' ') ext += c;
    // Eight and three bytes at most, never half of a character.
    base.resize(Utf8Prefix(base.data(), base.size(), 8));
    ext.resize(Utf8Prefix(ext.data(), ext.size(), 3));
    if (base.empty()) base = "_";
    std::string shortName = base + (ext.empty() ? "" : "." + ext);
    for (char& c : shortName)
        if (c >= 'a' && c <= 'z') c -= 32;
    memcpy(out, shortName.c_str(), shortName.size() + 1);
}

void Deliver(const Match& match, DosFind* find) {
    size_t n =
        match.name.size() < sizeof find->longName ? match.name.size() : sizeof find->longName - 1;
    memcpy(find->longName, match.name.data(), n);
    find->longName[n] = 0;
    ShortForm(find->longName, find->name);
    find->attributes = match.attributes;
    find->size = match.size;
    find->date = match.date;
    find->time = match.time;
}

}  // namespace

int dos_findfirst(const char* pattern, uint16_t attributes, DosFind* find) {
    find->search = nullptr;
    // Split into the folder and the name pattern.
    const char* namePart = pattern;
    if (((namePart[0] | 0x20) >= 'a' && (namePart[0] | 0x20) <= 'z') && namePart[1] == ':')
        namePart += 2;
    for (const char* p = namePart; *p; p++)
        if (*p == '\\' || *p == '/') namePart = p + 1;
    std::string folder(pattern, namePart - pattern);
    if (!*namePart) return DosErrNoMoreFiles;
    HostPath dir;
    if (uint16_t error = ResolvePath(folder.c_str(), CodePage::Oem, &dir)) return error;
    if (!dir.exists || !S_ISDIR(dir.st.st_mode)) return DosErrPathNotFound;
    // Volume labels: the host has none.
    if (attributes == DosVolumeLabel) return DosErrNoMoreFiles;

    Text wanted = Folded(NameToHost(namePart, CodePage::Oem));
    Search* search = new Search{};
    if (DIR* d = opendir(dir.host.c_str())) {
        while (struct dirent* entry = readdir(d)) {
            std::string host = entry->d_name;
            if (host == "." || host == "..") continue;
            Match match;
            // Names the DOS side cannot spell are not offered.
            if (!HostToName(host, CodePage::Oem, &match.name)) continue;
            if (!MatchDos(wanted, Folded(host))) continue;
            std::string path = dir.host == "/" ? "/" + host : dir.host + "/" + host;
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;
            match.attributes = HostAttributes(path, st, host);
            // Hidden, system and folder entries only when the mask asks for them.
            if (match.attributes & (DosHidden | DosSystem | DosDirectory) & ~attributes) continue;
            match.size = static_cast<int64_t>(st.st_size);
            HostToDosTime(st.st_mtime, &match.date, &match.time);
            search->matches.push_back(match);
        }
        closedir(d);
    }
    if (search->matches.empty()) {
        delete search;
        return strpbrk(namePart, "*?") ? DosErrNoMoreFiles : DosErrFileNotFound;
    }
    find->search = search;
    Deliver(search->matches[0], find);
    search->next = 1;
    return 0;
}

int dos_findnext(DosFind* find) {
    Search* search = static_cast<Search*>(find->search);
    if (!search) return DosErrNoMoreFiles;
    if (search->next >= search->matches.size()) {
        dos_findclose(find);
        return DosErrNoMoreFiles;
    }
    Deliver(search->matches[search->next++], find);
    return 0;
}

void dos_findclose(DosFind* find) {
    delete static_cast<Search*>(find->search);
    find->search = nullptr;
}
