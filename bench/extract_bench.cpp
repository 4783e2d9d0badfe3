// Extraction speed and memory against unzip, 7-Zip and bsdtar (those installed), measured in
// one run on the same three sets, round by round:
//   - about 100 MB of real files gathered from /usr/share, /usr/lib, /usr/include and
//     /usr/bin, zipped by Info-ZIP at level 6;
//   - the same files stored;
//   - 10,000 small files in one folder;
// each wrapped by mksfx. For each set it prints our median, each peer's median and our ratio
// to the fastest peer. Then, optionally, the time per file at 2,500, 5,000 and 10,000 small
// files, and at as many files named alike but for case (both must stay flat as the count
// grows), and the peak resident memory of extracting one 1 GB entry against one 1 MB entry,
// each in a child process of its own.
// The program runs the extraction in this process, headless and without a main window, as
// quiet mode does. Run by hand (never a timed test):
//   build/bench/extract_bench [--mb 100] [--runs 5] [--no-memory] [--scaling] [--only-ours]
//   build/bench/extract_bench --profile SETUP.EXE [--runs N]   (the extraction alone, for perf)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/driver.h"
#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/settings.h"
#include "platform/user/headless_screen.h"
#include "ui/startup.h"

namespace fs = std::filesystem;
extern char** environ;

namespace {

struct Options {
    double megabytes = 100;
    int runs = 5;
    bool memory = true;
    bool scaling = false;   // the time per small file at three counts
    bool onlyOurs = false;  // our extraction of the three sets alone
    std::string profile;    // a self-extractor to extract `runs` times and nothing else
};

std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

bool Shell(const std::string& command) { return system(command.c_str()) == 0; }

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool HaveTool(const std::string& tool) { return Shell("command -v " + tool + " >/dev/null 2>&1"); }

// Runs a program with its arguments, its output discarded; true when it exited with 0.
bool Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peak resident memory of a program run with its arguments, in KB, as GNU time tells it
// (0 without it). This process cannot measure it itself: a child spawned or forked from it
// counts this process's pages until it executes the program.
long PeakOf(const std::vector<std::string>& args, const std::string& report) {
    std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), args.begin(), args.end());
    if (!fs::exists("/usr/bin/time") || !Run(timed)) return 0;
    std::ifstream in(report);
    long kb = 0;
    in >> kb;
    return kb;
}

std::string HostAsDos(const std::string& host) {
    std::string dos = "C:" + host;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

// Names every tool extracts alike: plain ASCII, no leading or trailing dot, short paths.
bool PortableName(const std::string& relative) {
    if (relative.size() > 120) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part.empty() || part[0] == '.' || part.back() == '.') return false;
        for (char c : part)
            if (!isalnum(static_cast<unsigned char>(c)) && !strchr("._-+", c)) return false;
        start = end + 1;
    }
    return true;
}

struct Tree {
    long files = 0;
    double bytes = 0;
};

// Copies a shuffled sample of the readable files below the roots into folder, up to the
// given size; names that differ only in case are left out (DOS names ignore case).
Tree GatherRealFiles(const std::string& folder, double wanted) {
    const char* roots[] = {"/usr/share", "/usr/lib", "/usr/include", "/usr/bin"};
    std::vector<std::pair<std::string, std::string>> candidates;  // source, relative
    for (const char* root : roots) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(
                 root, fs::directory_options::skip_permission_denied, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            uintmax_t size = it->file_size(ec);
            if (ec || size > 4 * 1024 * 1024) continue;
            std::string relative =
                std::string(root + 5) + "/" + fs::relative(it->path(), root, ec).string();
            if (!PortableName(relative)) continue;
            candidates.emplace_back(it->path().string(), relative);
        }
    }
    std::sort(candidates.begin(), candidates.end());
    std::mt19937 random(12345);
    std::shuffle(candidates.begin(), candidates.end(), random);
    Tree tree;
    std::map<std::string, std::string> spelled;  // folded prefix -> the one spelling taken
    for (const auto& [source, relative] : candidates) {
        if (tree.bytes >= wanted) break;
        // Every folder and the file must stay unique ignoring case.
        std::string lower = relative;
        for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        std::vector<size_t> ends;
        for (size_t i = 0; i <= lower.size(); i++)
            if (i == lower.size() || lower[i] == '/') ends.push_back(i);
        bool clash = false;
        for (size_t end : ends) {
            auto found = spelled.find(lower.substr(0, end));
            if (found != spelled.end() && found->second != relative.substr(0, end)) clash = true;
        }
        if (clash || spelled.count(lower)) continue;
        std::error_code ec;
        fs::create_directories(fs::path(folder + "/" + relative).parent_path(), ec);
        if (!fs::copy_file(source, folder + "/" + relative, ec)) continue;
        fs::permissions(folder + "/" + relative, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add, ec);
        for (size_t end : ends) spelled[lower.substr(0, end)] = relative.substr(0, end);
        tree.files++;
        tree.bytes += static_cast<double>(fs::file_size(folder + "/" + relative));
    }
    return tree;
}

// Wraps the zip into a self-extractor next to it.
std::string Wrap(const std::string& buildDir, const std::string& zip) {
    std::string exe = zip.substr(0, zip.size() - 4) + ".exe";
    if (!Run({buildDir + "/mksfx", "--stub", buildDir + "/sfxstub", "-o", exe, zip})) {
        fprintf(stderr, "mksfx failed on %s\n", zip.c_str());
        exit(1);
    }
    return exe;
}

// Our extraction of the self-extractor into folder, in this process; false when the run did
// not end as completed.
double startUpSeconds = 0;  // of the last extraction: the trailer and directory reading

bool ExtractOurs(const std::string& exe, const std::string& folder) {
    fs::create_directories(folder);
    ResetState();
    setenv("W16_MODULE", exe.c_str(), 1);
    auto start = std::chrono::steady_clock::now();
    TrailerResult read = StartUp(1);
    startUpSeconds = Seconds(start);
    unsetenv("W16_MODULE");
    if (read != TrailerResult::Read) return false;
    sfx.mainWindow = 0;
    CopyString(sfx.destDir, HostAsDos(folder).c_str(), sizeof sfx.destDir);
    ExtractAll();
    bool completed = sfx.cancelRequested == 0;
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    sfx.archiveFile = -1;
    return completed;
}

struct Peer {
    const char* name;
    std::vector<std::string> (*command)(const std::string& zip, const std::string& folder);
};

const Peer peers[] = {
    {"unzip",
     [](const std::string& zip, const std::string& folder) {
         return std::vector<std::string>{"unzip", "-o", "-q", zip, "-d", folder};
     }},
    {"7z",
     [](const std::string& zip, const std::string& folder) {
         return std::vector<std::string>{"7z", "x", "-y", "-bd", "-o" + folder, zip};
     }},
    {"bsdtar",
     [](const std::string& zip, const std::string& folder) {
         fs::create_directories(folder);
         return std::vector<std::string>{"bsdtar", "-x", "-f", zip, "-C", folder};
     }},
};

struct Timing {
    std::string name;
    std::vector<double> seconds;
    double best() const { return *std::min_element(seconds.begin(), seconds.end()); }
    double median() const {
        std::vector<double> s = seconds;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
};

// One archive raced: our extraction and every installed peer's on the same zip.
struct Set {
    std::string title, exe, zip;
    std::vector<Timing> timings;
};

std::vector<const Peer*> PresentPeers(bool onlyOurs) {
    std::vector<const Peer*> present;
    if (!onlyOurs)
        for (const Peer& p : peers)
            if (HaveTool(p.name)) present.push_back(&p);
    return present;
}

// One timed run of contender c (0 is ours, then the peers) on the set into folder, which is
// removed first, outside the timing.
double TimeOne(const Set& set, size_t c, const std::vector<const Peer*>& present,
               const std::string& folder) {
    fs::remove_all(folder);
    fs::create_directories(fs::path(folder).parent_path());
    Shell("sync");
    auto start = std::chrono::steady_clock::now();
    if (c == 0) {
        if (!ExtractOurs(set.exe, folder)) {
            fprintf(stderr, "the extraction did not complete\n");
            exit(1);
        }
    } else if (!Run(present[c - 1]->command(set.zip, folder))) {
        fprintf(stderr, "%s failed\n", present[c - 1]->name);
    }
    return Seconds(start);
}

// Times our extraction and every installed peer on every set, round by round and set by set,
// the order of the contenders turned each round, so that the load of the machine and the
// write-back of one run's output fall on every contender alike. Our output of each set is
// compared with unzip's.
void Race(std::vector<Set>& sets, const std::string& work, int runs, bool onlyOurs) {
    std::vector<const Peer*> present = PresentPeers(onlyOurs);
    for (Set& set : sets) {
        set.timings = {{"ours", {}}};
        for (const Peer* p : present) set.timings.push_back({p->name, {}});
    }
    size_t contenders = present.size() + 1;
    for (int run = 0; run < runs; run++) {
        for (Set& set : sets) {
            for (size_t k = 0; k < contenders; k++) {
                size_t c = (k + static_cast<size_t>(run)) % contenders;
                std::string name = set.timings[c].name;
                set.timings[c].seconds.push_back(TimeOne(set, c, present, work + "/" + name));
            }
            if (run == runs - 1 && !onlyOurs &&
                !Shell("diff -r -q " + Quote(work + "/ours") + " " + Quote(work + "/unzip") +
                       " >/dev/null")) {
                fprintf(stderr, "%s: our extraction differs from unzip's:\n", set.title.c_str());
                Shell("diff -r -q " + Quote(work + "/ours") + " " + Quote(work + "/unzip") +
                      " | head >&2");
                exit(1);
            }
            fs::remove_all(work);
        }
    }
}

// Our median, each peer's, and ours divided by the fastest peer's.
void PrintSet(const Set& set) {
    printf("%s\n", set.title.c_str());
    double fastest = 0;
    std::string fastestName;
    for (size_t i = 1; i < set.timings.size(); i++)
        if (fastest == 0 || set.timings[i].median() < fastest) {
            fastest = set.timings[i].median();
            fastestName = set.timings[i].name;
        }
    for (const Timing& t : set.timings)
        printf("  %-7s median %7.3f s   best %7.3f s\n", t.name.c_str(), t.median(), t.best());
    if (fastest > 0)
        printf("  ours / fastest peer (%s): %.2f\n", fastestName.c_str(),
               set.timings[0].median() / fastest);
    fflush(stdout);
}

// A folder "many" of count small text files below folder.
void WriteSmallFiles(const std::string& folder, int count) {
    fs::create_directories(folder + "/many");
    std::mt19937 random(count);
    for (int i = 0; i < count; i++) {
        std::ofstream f(folder + "/many/file" + std::to_string(i) + ".txt");
        int lines = 5 + static_cast<int>(random() % 40);
        for (int l = 0; l < lines; l++)
            f << "line " << l << " of file " << i << " " << random() << "\n";
    }
}

// A folder "many" of count one-line files below folder, named alike but for case: every mix of
// upper and lower case of one name, as a hostile archive may hold.
void WriteCaseVariants(const std::string& folder, int count) {
    fs::create_directories(folder + "/many");
    const std::string base = "abcdefghijklmnop";
    for (int i = 0; i < count; i++) {
        std::string name = base;
        for (size_t k = 0; k < name.size(); k++)
            if ((i >> k) & 1) name[k] = static_cast<char>(name[k] - 'a' + 'A');
        std::ofstream(folder + "/many/" + name) << i << "\n";
    }
}

// The resident memory peak of a child process that extracts the self-extractor (KB), and
// its resident memory when it started.
void PeakMemory(const std::string& exe, const std::string& folder, long* peakKb, long* startKb) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) exit(1);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        long rss = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0) rss = atol(line.c_str() + 6);
        bool ok = ExtractOurs(exe, folder);
        if (write(pipeFds[1], &rss, sizeof rss) != sizeof rss) ok = false;
        _exit(ok ? 0 : 1);
    }
    close(pipeFds[1]);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    *startKb = 0;
    if (read(pipeFds[0], startKb, sizeof *startKb) != sizeof *startKb) *startKb = -1;
    close(pipeFds[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fprintf(stderr, "the child's extraction failed\n");
    *peakKb = usage.ru_maxrss;
}

// A file of the given size made of the gathered real files over and over.
void WriteRepeated(const std::string& path, double size, const std::string& source) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(source))
        if (e.is_regular_file()) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    std::ofstream out(path, std::ios::binary);
    double written = 0;
    std::vector<char> buffer;
    for (size_t i = 0; written < size; i = (i + 1) % files.size()) {
        std::ifstream in(files[i], std::ios::binary);
        buffer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        size_t take = std::min(buffer.size(), static_cast<size_t>(size - written));
        out.write(buffer.data(), static_cast<std::streamsize>(take));
        written += static_cast<double>(take);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--mb" && i + 1 < argc)
            options.megabytes = atof(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            options.runs = std::max(1, atoi(argv[++i]));
        else if (a == "--no-memory")
            options.memory = false;
        else if (a == "--scaling")
            options.scaling = true;
        else if (a == "--only-ours")
            options.onlyOurs = true;
        else if (a == "--profile" && i + 1 < argc)
            options.profile = argv[++i];
        else {
            fprintf(stderr,
                    "usage: %s [--mb N] [--runs N] [--no-memory] [--scaling] [--only-ours]\n"
                    "       %s --profile SETUP.EXE [--runs N]\n",
                    argv[0], argv[0]);
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    headless::Reset();
    const std::string buildDir = SFX_BUILD_DIR;
    char pattern[] = "/tmp/sfxbench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string work = pattern;
    if (!options.profile.empty()) {
        // For a profiler: the extraction alone, nothing gathered or zipped.
        for (int run = 0; run < options.runs; run++) {
            fs::remove_all(work + "/out");
            auto start = std::chrono::steady_clock::now();
            long listings = W16ListingReads();
            struct rusage before {
            }, after{};
            getrusage(RUSAGE_SELF, &before);
            if (!ExtractOurs(fs::absolute(options.profile).string(), work + "/out")) return 1;
            getrusage(RUSAGE_SELF, &after);
            auto cpu = [](const struct timeval& a, const struct timeval& b) {
                return static_cast<double>(b.tv_sec - a.tv_sec) + (b.tv_usec - a.tv_usec) / 1e6;
            };
            printf("extracted in %.3f s (user %.3f s, system %.3f s; start-up %.3f s), "
                   "%ld folder listings read\n",
                   Seconds(start), cpu(before.ru_utime, after.ru_utime),
                   cpu(before.ru_stime, after.ru_stime), startUpSeconds,
                   W16ListingReads() - listings);
        }
        fs::remove_all(work);
        return 0;
    }

    Tree tree = GatherRealFiles(work + "/data", options.megabytes * 1e6);
    printf(
        "data: %.1f MB in %ld files, gathered from /usr/share, /usr/lib, /usr/include, /usr/bin\n",
        tree.bytes / 1e6, tree.files);
    std::vector<Set> sets;
    for (const char* level : {"-6", "-0"}) {
        std::string zip = work + "/data" + level + ".zip";
        if (!Shell("cd " + Quote(work + "/data") + " && zip -q -r " + level + " " + Quote(zip) +
                   " ."))
            return 1;
        char title[200];
        snprintf(title, sizeof title, "%s: %.1f MB in %ld files (Info-ZIP %s, %.1f MB archive)",
                 std::string(level) == "-0" ? "stored" : "deflated", tree.bytes / 1e6, tree.files,
                 level, static_cast<double>(fs::file_size(zip)) / 1e6);
        sets.push_back({title, Wrap(buildDir, zip), zip, {}});
    }
    WriteSmallFiles(work + "/small", 10000);
    if (!Shell("cd " + Quote(work + "/small") + " && zip -q -r -6 " + Quote(work + "/small.zip") +
               " many"))
        return 1;
    fs::remove_all(work + "/small");
    sets.push_back({"10,000 small files in one folder (Info-ZIP -6)",
                    Wrap(buildDir, work + "/small.zip"),
                    work + "/small.zip",
                    {}});
    printf("median of %d rounds, the contenders alternated\n", options.runs);
    fflush(stdout);
    Race(sets, work + "/race", options.runs, options.onlyOurs);
    for (const Set& set : sets) PrintSet(set);
    // The program as a user runs it, threads and all, beside unzip on the same set.
    if (!options.onlyOurs && HaveTool("unzip") && fs::exists("/usr/bin/time")) {
        printf("peak resident memory of a whole run, the stub as built and unzip:\n");
        for (const Set& set : sets) {
            const std::string folder = work + "/peak";
            fs::remove_all(folder);
            const long ours = PeakOf({set.exe, "-q", "-d", folder}, work + "/peak.txt");
            fs::remove_all(folder);
            const long theirs = PeakOf(peers[0].command(set.zip, folder), work + "/peak.txt");
            fs::remove_all(folder);
            printf("  %-10s ours %6ld KB   unzip %6ld KB   ours / unzip %.2f\n",
                   set.title.substr(0, set.title.find_first_of(":(")).c_str(), ours, theirs,
                   theirs ? static_cast<double>(ours) / static_cast<double>(theirs) : 0.0);
        }
    }

    if (options.scaling && !options.onlyOurs) {
        for (bool variants : {false, true}) {
            printf("one folder of %s (Info-ZIP -6), median of %d:\n",
                   variants ? "names alike but for case" : "small files", options.runs);
            double perFileFirst = 0;
            for (int count : {2500, 5000, 10000}) {
                std::string folder = work + "/small" + std::to_string(count);
                if (variants)
                    WriteCaseVariants(folder, count);
                else
                    WriteSmallFiles(folder, count);
                std::string zip = folder + ".zip";
                if (!Shell("cd " + Quote(folder) + " && zip -q -r -6 " + Quote(zip) + " many"))
                    return 1;
                std::vector<Set> one = {{"", Wrap(buildDir, zip), zip, {}}};
                Race(one, work + "/race", options.runs, false);
                double ours = one[0].timings[0].median(), unzip = 0;
                for (const Timing& t : one[0].timings)
                    if (t.name == "unzip") unzip = t.median();
                double perFile = ours / count * 1e6;
                if (count == 2500) perFileFirst = perFile;
                printf("  %5d files: ours %6.3f s (%5.1f us per file, %.2fx the 2500-file rate)   "
                       "unzip %6.3f s\n",
                       count, ours, perFile, perFile / perFileFirst, unzip);
                fflush(stdout);
                fs::remove_all(folder);
            }
        }
    }

    if (options.memory && !options.onlyOurs) {
        printf("peak resident memory of one entry (Info-ZIP -1), each in a child process:\n");
        long peaks[2] = {0, 0};
        const double sizes[] = {1 << 20, 1 << 30};
        for (int i = 0; i < 2; i++) {
            std::string folder = work + "/entry" + std::to_string(i);
            fs::create_directories(folder);
            WriteRepeated(folder + "/entry.bin", sizes[i], work + "/data");
            std::string zip = folder + ".zip";
            if (!Shell("cd " + Quote(folder) + " && zip -q -1 " + Quote(zip) + " entry.bin"))
                return 1;
            fs::remove_all(folder);
            std::string exe = Wrap(buildDir, zip);
            long start = 0;
            auto began = std::chrono::steady_clock::now();
            PeakMemory(exe, work + "/race", &peaks[i], &start);
            double ours = Seconds(began);
            // Our output out of the way first, so that its write-back does not fall on unzip.
            fs::remove_all(work + "/race");
            Shell("sync");
            began = std::chrono::steady_clock::now();
            Run({"unzip", "-o", "-q", zip, "-d", work + "/unzipped"});
            double unzip = Seconds(began);
            printf("  %4.0f MB entry: peak %ld KB (the child started at %ld KB); "
                   "%.2f s, unzip %.2f s\n",
                   sizes[i] / (1 << 20), peaks[i], start, ours, unzip);
            fs::remove_all(work + "/unzipped");
            fflush(stdout);
            fs::remove_all(work + "/race");
            fs::remove(zip);
            fs::remove(exe);
        }
        printf("  difference: %ld KB\n", peaks[1] - peaks[0]);
    }
    fs::remove_all(work);
    return 0;
}
