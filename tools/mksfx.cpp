// mksfx: builds a self-extractor from the stub and a zip archive made by any zip tool.
#include "tools/mksfx.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/kernel/codepage.h"
#include "tools/input_file.h"
#include "tools/output_file.h"
#include "tools/sfx_format.h"
#include "tools/stub_image.h"
#include "tools/temporary_files.h"
#include "tools/zip_writer.h"
#include "tools/zipfile.h"

namespace {

// The folder a path names its file in: "." for a bare name.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

const char Usage[] =
    "usage: mksfx --stub STUB -o OUTPUT [options] ARCHIVE.zip|FOLDER\n"
    "\n"
    "Writes OUTPUT: a copy of STUB that carries the options, the texts and ARCHIVE.zip,\n"
    "and extracts the archive when it runs. Given a FOLDER, mksfx zips it itself: every\n"
    "file, folder and link below it, with UTF-8 names, Unix modes and modification times,\n"
    "in a fixed order (the same folder gives the same output).\n"
    "\n"
    "  --stub FILE            the stub executable (build/sfxstub)\n"
    "  -o, --output FILE      the self-extractor to write\n"
    "  --title TEXT           heading of the welcome page (at most 79 bytes)\n"
    "  --text TEXT            message of the welcome page (at most 999 bytes)\n"
    "  --text-file FILE       the message read from FILE instead\n"
    "  --dest FOLDER          default destination folder, a DOS path such as C:\\APP\n"
    "                         (at most 259 bytes; empty: TEMP, or C:\\)\n"
    "  --open FILE            file, relative to the destination, opened after extraction\n"
    "                         (at most 299 bytes)\n"
    "  --confirm-overwrite    ask before an existing file is replaced\n"
    "  --quiet                extract at once, without the wizard pages\n"
    "  --split SIZE           spread the archive over volume files of at most SIZE bytes\n"
    "  --volume-size SIZE     the same (for example 1440K): OUTPUT, then OUTPUT with 2, 3...\n"
    "                         before its extension (SETUP.EXE, SETUP2.EXE, SETUP3.EXE)\n"
    "  --cut-sizes real|zero  split mode: the local header of an entry cut by a volume's end\n"
    "                         gives its real compressed size (real, the default), or 0 so\n"
    "                         that the stub takes it from the next volume (zero)\n"
    "  --any-method           accept entries the self-extractor cannot extract (methods\n"
    "                         or encryptions it does not read); without it a zip holding\n"
    "                         any is refused, naming them\n"
    "  --level N              FOLDER: deflate level 1 (fast) to 9 (small), 0 to store;\n"
    "                         6 by default. A file deflate cannot shrink is stored\n"
    "  -h, --help             this text\n"
    "\n"
    "Texts are converted from UTF-8 to the Windows code page 1252, the destination to the\n"
    "DOS code page 437. Exit status: 0 written, 1 refused or failed, 2 usage error.\n";

int UsageError(const char* message, const char* what = "") {
    fprintf(stderr, "mksfx: %s%s\n\n%s", message, what, Usage);
    return MksfxUsage;
}

// UTF-8 text in a single-byte code page; false when a character has no place in it, with
// that character and where it stands (counted in characters, by line when there are lines).
bool Convert(const std::string& utf8, CodePage page, std::string* out, std::string* missing) {
    out->clear();
    size_t line = 1, column = 1;
    for (size_t i = 0; i < utf8.size(); column++) {
        const size_t at = i;
        uint32_t u = NextUtf8(utf8, &i);
        uint8_t b = page == CodePage::Oem ? UnicodeToCp437(u) : UnicodeToCp1252(u);
        if (b == 0) {
            char code[32];
            if (i - at == 1 && u >= 0x80)
                snprintf(code, sizeof code, "the byte 0x%02X (not UTF-8)", u);
            else
                snprintf(code, sizeof code, "U+%04X", u);
            *missing = code;
            if (i - at > 1) *missing += " (" + utf8.substr(at, i - at) + ")";
            bool lines = utf8.find('\n') != std::string::npos;
            *missing +=
                lines ? " at line " + std::to_string(line) + ", column " + std::to_string(column)
                      : " at character " + std::to_string(column);
            return false;
        }
        if (u == '\n') line++, column = 0;
        *out += static_cast<char>(b);
    }
    return true;
}

struct StringOption {
    std::string what;
    const std::string* value;
    std::string* target;
    CodePage page;
    uint32_t capacity;
};

bool CheckString(const StringOption& s) {
    std::string missing;
    if (!Convert(*s.value, s.page, s.target, &missing)) {
        fprintf(stderr, "mksfx: the %s holds %s, which code page %s cannot represent\n",
                s.what.c_str(), missing.c_str(), s.page == CodePage::Oem ? "437" : "1252");
        return false;
    }
    if (s.target->size() >= s.capacity) {
        fprintf(stderr, "mksfx: the %s is %zu bytes long; the self-extractor holds at most %u\n",
                s.what.c_str(), s.target->size(), s.capacity - 1);
        return false;
    }
    return true;
}

// A size in bytes, with K or M for KiB and MiB; false with the reason.
bool ParseSize(const char* text, uint64_t* size, std::string* why) {
    *why = " needs a size in bytes (suffix K or M allowed)";
    if (*text < '0' || *text > '9') return false;  // strtoull would take "-5" as a huge size
    char* end;
    errno = 0;
    unsigned long long n = strtoull(text, &end, 10);
    uint64_t unit = 1;
    if (*end == 'k' || *end == 'K')
        unit = 1024, end++;
    else if (*end == 'm' || *end == 'M')
        unit = 1024 * 1024, end++;
    if (*end || n == 0) return false;
    if (errno == ERANGE || n > UINT64_MAX / unit) {
        *why = std::string(": ") + text + " is too large a size (2^64 bytes or more)";
        return false;
    }
    *size = n * unit;
    return true;
}

// What stands at the names the build writes, for a folder that may hold them: the output,
// and in split mode every name its set may take; for a single build also the volumes of an
// earlier set there, as far as they follow one another. Each is an earlier output (made from
// this stub, with its volume number) or an input the output would replace. Links are not
// followed: the output replaces the link, not its target.
std::vector<OutputName> OutputNames(const MksfxOptions& options, const std::vector<uint8_t>& stub) {
    std::vector<OutputName> names;
    const bool split = options.volumeSize != 0;
    const unsigned last = !NameFindsItsVolumes(options.output) ? 1
                          : split                              ? MostVolumes(options.output)
                                                               : MaxVolumes;
    for (unsigned n = 1; n <= last; n++) {
        const std::string path = VolumePath(options.output, n);
        struct stat st;
        const bool there =
            lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
        const bool earlier = there && S_ISREG(st.st_mode) && MadeFromStub(path, stub, n);
        if (n > 1 && !split && !earlier) break;  // a single build does not write there
        if (there) names.push_back({path, {st.st_dev, st.st_ino}, earlier});
    }
    return names;
}

}  // namespace

std::vector<uint8_t> FirstTrailer(const MksfxOptions& options, bool multiVolume) {
    std::vector<uint8_t> t(std::begin(sfxfile::Magic), std::end(sfxfile::Magic));
    t.push_back(options.confirmOverwrite ? 1 : 0);
    t.push_back(options.quiet ? 1 : 0);
    t.push_back(multiVolume ? 1 : 0);
    for (const std::string* s : {&options.dest, &options.open, &options.title, &options.text}) {
        t.insert(t.end(), s->begin(), s->end());
        t.push_back(0);
    }
    return t;
}

int BuildSingleVolume(const MksfxOptions& options) {
    std::string error;
    std::vector<uint8_t> stub;
    ZipFile zip;
    if (!LoadStub(options.stub, &stub, &error) || !OpenZip(options.zip, &zip, &error)) {
        fprintf(stderr, "mksfx: %s\n", error.c_str());
        CloseZip(&zip);
        return MksfxFailed;
    }
    WriteVolumeFields(stub, 1, 0);
    OutputFile out;
    CreateOutput(options.output, &out);
    Put(&out, stub);
    Put(&out, FirstTrailer(options, false));
    // The zip's records and data up to its directory go across unchanged; the directory is
    // then written header by header with every stored offset made absolute in the combined
    // file, each local header checked on the way.
    const uint64_t base = out.written;
    PutFrom(&out, zip, 0, zip.directoryAt);
    ZipEntry entry;
    int next = -1;
    BackslashNames backslashes;
    while (out.error.empty() && (next = NextEntry(&zip, &entry, &error)) == 1) {
        NoteBackslashName(entry, &backslashes);
        SetLocalOffset(&entry, entry.localAt + base);
        Put(&out, entry.central);
    }
    if (out.error.empty() && next == 0) {
        uint64_t directoryAt = base + zip.directoryAt;
        std::vector<uint8_t> records = EndRecords(zip, directoryAt, out.written - directoryAt);
        // The stub takes the signature nearest the end with a whole record behind it: none may
        // follow the record's own, in its fields (an entry count of 0x4B50 and a directory
        // size of 0x....0605 spell it) or in the comment.
        size_t endAt = records.size() - zip.comment.size() - 22;
        for (size_t at = endAt + 1; at + 22 <= records.size(); at++)
            if (ZipGet32(records, at) == 0x06054B50)
                error = "the end-of-central-directory signature appears again in the end record "
                        "or comment written for " +
                        options.zip + "; the self-extractor would misread it";
        Put(&out, records);
    }
    CloseZip(&zip);
    if (!out.error.empty()) error = out.error;
    if (!error.empty()) {
        DiscardOutput(&out);
    } else if (!CommitOutput(&out)) {
        error = out.error;
    }
    if (!error.empty()) {
        fprintf(stderr, "mksfx: %s\n", error.c_str());
        return MksfxFailed;
    }
    WarnOfBackslashNames(options.zip, backslashes);
    return MksfxOk;
}

int main(int argc, char** argv) {
    RemoveTemporariesOnSignals();
    MksfxOptions options;
    std::string dest, open, title, text, textFile;
    bool haveStub = false, haveOutput = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        auto value = [&](std::string* target) {
            if (i + 1 >= argc) return false;
            *target = argv[++i];
            return true;
        };
        bool ok = true;
        if (arg == "-h" || arg == "--help") {
            fputs(Usage, stdout);
            return MksfxOk;
        } else if (arg == "--stub") {
            ok = haveStub = value(&options.stub);
        } else if (arg == "-o" || arg == "--output") {
            ok = haveOutput = value(&options.output);
        } else if (arg == "--title") {
            ok = value(&title);
        } else if (arg == "--text") {
            ok = value(&text);
        } else if (arg == "--text-file") {
            std::string file;
            ok = value(&file);
            std::vector<uint8_t> bytes;
            std::string why;
            if (ok && !ReadInputFile(file, &bytes, &why)) {
                fprintf(stderr, "mksfx: cannot read the text file %s: %s\n", file.c_str(),
                        why.c_str());
                return MksfxFailed;
            }
            // An editor's byte order mark is no part of the text.
            size_t bom =
                bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3
                                                                                              : 0;
            text.assign(bytes.begin() + bom, bytes.end());
            textFile = file;
        } else if (arg == "--dest") {
            ok = value(&dest);
        } else if (arg == "--open") {
            ok = value(&open);
        } else if (arg == "--confirm-overwrite") {
            options.confirmOverwrite = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--any-method") {
            options.anyMethod = true;
        } else if (arg == "--level") {
            std::string level;
            if (!value(&level) || level.size() != 1 || level[0] < '0' || level[0] > '9')
                return UsageError("--level needs a digit from 0 to 9");
            options.level = level[0] - '0';
        } else if (arg == "--cut-sizes") {
            std::string form;
            if (!value(&form) || (form != "real" && form != "zero"))
                return UsageError("--cut-sizes needs real or zero");
            options.cutSizesZero = form == "zero";
        } else if (arg == "--split" || arg == "--volume-size") {
            std::string size, why;
            if (!value(&size)) return UsageError("missing value after ", arg.c_str());
            if (!ParseSize(size.c_str(), &options.volumeSize, &why))
                return UsageError((arg + why).c_str());
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option ", arg.c_str());
        } else if (options.zip.empty()) {
            options.zip = arg;
        } else {
            return UsageError("more than one archive given: ", arg.c_str());
        }
        if (!ok) return UsageError("missing value after ", arg.c_str());
    }
    if (!haveStub) return UsageError("no stub given (--stub)");
    if (!haveOutput) return UsageError("no output file given (-o)");
    if (options.zip.empty()) return UsageError("no zip archive or folder given");
    for (const std::string* input : {&options.stub, &options.zip, &textFile}) {
        if (SameFile(options.output, *input)) {
            fprintf(stderr, "mksfx: the output %s is an input; name another file\n",
                    options.output.c_str());
            return MksfxFailed;
        }
    }

    // The texts are drawn by Windows (ANSI); the destination is a DOS path (OEM); the file to
    // open goes to the shell (ANSI).
    const StringOption strings[] = {
        {"destination (--dest)", &dest, &options.dest, CodePage::Oem, sfxfile::DestCapacity},
        {"file to open (--open)", &open, &options.open, CodePage::Ansi, sfxfile::OpenCapacity},
        {"title (--title)", &title, &options.title, CodePage::Ansi, sfxfile::TitleCapacity},
        {textFile.empty() ? "text (--text)" : "text (--text-file " + textFile + ")", &text,
         &options.text, CodePage::Ansi, sfxfile::TextCapacity},
    };
    for (const StringOption& s : strings)
        if (!CheckString(s)) return MksfxFailed;
    // A folder is zipped first, into a temporary file that is then wrapped as any zip is.
    struct stat folder;
    std::string temporary;  // a folder's zip that keeps its name until the end
    bool named = false;
    if (stat(options.zip.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode)) {
        std::string error, zip;
        std::vector<uint8_t> stub;
        if (!LoadStub(options.stub, &stub, &error)) {
            fprintf(stderr, "mksfx: %s\n", error.c_str());
            return MksfxFailed;
        }
        // Beside the output, whose disk the user chose for the archive, unless TMPDIR names
        // another place (a /tmp in memory may be smaller than the folder).
        const char* tmp = getenv("TMPDIR");
        std::string where = tmp && *tmp ? tmp : FolderOf(options.output);
        if (!ZipFolderToTemporary(options.zip, options.level, OutputNames(options, stub), where,
                                  &zip, &named, &error)) {
            fprintf(stderr, "mksfx: %s\n", error.c_str());
            return MksfxFailed;
        }
        options.zip = zip;
        if (named) temporary = zip;
    } else if (!options.anyMethod && ListUnextractable(options.zip)) {
        return MksfxFailed;
    }
    int result = options.volumeSize ? BuildMultiVolume(options) : BuildSingleVolume(options);
    if (!temporary.empty()) RemoveTemporary(temporary);
    return result;
}
