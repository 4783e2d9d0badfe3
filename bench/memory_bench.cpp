// Resident memory of an extraction against the size of the entry: the stub, built as a
// quiet self-extractor, extracts one entry of 1 MiB and one of 1 GiB (deflated, then stored),
// each in a process of its own; the peak resident set of each run is compared, and Info-ZIP's
// unzip extracting the same archives is measured alongside as the peer.
//
//   memory_bench [BUILD_DIR] [WORK_DIR]     (defaults: the folder of this program, /tmp)
//
// The 1 GiB archives take about 1 GiB of disk each while they exist (the deflated one far
// less), plus the extracted file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const uint8_t Magic[] = {0x99, 0x1A, 0xB2, 0x7C, 0xEE, 0xF6, 0xD9, 0x42};

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, static_cast<uint16_t>(v));
    Put16(b, static_cast<uint16_t>(v >> 16));
}

// Text that deflate shrinks about fivefold, so the decoder does real work: numbered lines.
void FillChunk(std::vector<uint8_t>& chunk, uint64_t at) {
    size_t n = 0;
    char line[64];
    while (n < chunk.size()) {
        int len = snprintf(line, sizeof line, "line %llu of the bench entry, some text\n",
                           static_cast<unsigned long long>((at + n) / 40));
        for (int i = 0; i < len && n < chunk.size(); i++)
            chunk[n++] = static_cast<uint8_t>(line[i]);
    }
}

// A quiet self-extractor: a stand-in stub, the trailer with the destination, then a zip of
// one entry with offsets absolute in the file. The entry is written chunk by chunk.
bool WriteSelfExtractor(const std::string& path, const std::string& destination, uint64_t size,
                        bool deflated) {
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    std::vector<uint8_t> head(600, 0);
    head[0] = 'M';
    head[1] = 'Z';
    head[8] = 32;
    head.insert(head.end(), Magic, Magic + 8);
    head.insert(head.end(), {0, 1, 0});
    head.insert(head.end(), destination.begin(), destination.end());
    head.insert(head.end(), {0, 0, 0, 0});
    const uint32_t localAt = static_cast<uint32_t>(head.size());
    const char name[] = "entry.bin";
    // Sizes and CRC are patched in once the data is written.
    std::vector<uint8_t> local;
    Put32(local, 0x04034B50);
    Put16(local, 20);
    Put16(local, 0);
    Put16(local, deflated ? 8 : 0);
    Put16(local, 0);
    Put16(local, 0x2821);
    for (int i = 0; i < 3; i++) Put32(local, 0);
    Put16(local, sizeof name - 1);
    Put16(local, 0);
    local.insert(local.end(), name, name + sizeof name - 1);
    head.insert(head.end(), local.begin(), local.end());
    fwrite(head.data(), 1, head.size(), out);

    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> chunk(1 << 20), packed(2 << 20);
    uint32_t crc = 0;
    uint64_t compressed = 0;
    for (uint64_t done = 0; done < size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - done));
        chunk.resize(n);
        FillChunk(chunk, done);
        crc = static_cast<uint32_t>(crc32(crc, chunk.data(), static_cast<uInt>(n)));
        done += n;
        if (!deflated) {
            fwrite(chunk.data(), 1, n, out);
            compressed += n;
            continue;
        }
        z.next_in = chunk.data();
        z.avail_in = static_cast<uInt>(n);
        int flush = done == size ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = packed.data();
            z.avail_out = static_cast<uInt>(packed.size());
            deflate(&z, flush);
            size_t have = packed.size() - z.avail_out;
            fwrite(packed.data(), 1, have, out);
            compressed += have;
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);

    uint32_t dirAt = static_cast<uint32_t>(localAt + local.size() + compressed);
    std::vector<uint8_t> tail;
    Put32(tail, 0x02014B50);
    Put16(tail, 20);
    Put16(tail, 20);
    Put16(tail, 0);
    Put16(tail, deflated ? 8 : 0);
    Put16(tail, 0);
    Put16(tail, 0x2821);
    Put32(tail, crc);
    Put32(tail, static_cast<uint32_t>(compressed));
    Put32(tail, static_cast<uint32_t>(size));
    Put16(tail, sizeof name - 1);
    for (int i = 0; i < 4; i++) Put16(tail, 0);
    Put32(tail, 0x20);
    Put32(tail, localAt);
    tail.insert(tail.end(), name, name + sizeof name - 1);
    uint32_t dirSize = static_cast<uint32_t>(tail.size());
    Put32(tail, 0x06054B50);
    Put16(tail, 0);
    Put16(tail, 0);
    Put16(tail, 1);
    Put16(tail, 1);
    Put32(tail, dirSize);
    Put32(tail, dirAt);
    Put16(tail, 0);
    fwrite(tail.data(), 1, tail.size(), out);
    // The local header's CRC and sizes.
    std::vector<uint8_t> fields;
    Put32(fields, crc);
    Put32(fields, static_cast<uint32_t>(compressed));
    Put32(fields, static_cast<uint32_t>(size));
    fseek(out, localAt + 14, SEEK_SET);
    fwrite(fields.data(), 1, fields.size(), out);
    return fclose(out) == 0;
}

struct Measure {
    long peakKb = -1;
    double seconds = 0;
    int status = -1;
};

// The peak resident set the kernel reports for a child counts the pages of the process it
// was forked from, so the bench (its buffers grown by making the archives) never forks the
// program itself: a fresh copy of this program in --measure mode does, and reports.
std::string self;

// --measure COMMAND...: runs the command and prints its exit status and peak resident KB.
int MeasureMode(char** argv) {
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    printf("%d %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss);
    return 0;
}

// Runs the command through --measure and takes its peak resident set.
Measure Run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    Measure m;
    std::string command;
    for (const std::string& e : env) command += e + " ";
    command += "'" + self + "' --measure";
    for (const std::string& a : argv) command += " '" + a + "'";
    auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return m;
    if (fscanf(pipe, "%d %ld", &m.status, &m.peakKb) != 2) m.status = -1;
    pclose(pipe);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "--measure") == 0) return MeasureMode(argv + 2);
    self = fs::canonical("/proc/self/exe").string();
    std::string build = argc > 1 ? argv[1] : fs::path(argv[0]).parent_path().parent_path().string();
    std::string work =
        (argc > 2 ? argv[2] : "/tmp") + std::string("/sfxmem-") + std::to_string(getpid());
    std::string stub = build + "/sfxstub";
    if (!fs::exists(stub)) {
        fprintf(stderr, "no stub at %s\n", stub.c_str());
        return 2;
    }
    bool haveUnzip = system("command -v unzip >/dev/null 2>&1") == 0;
    fs::create_directories(work);
    Measure floor = Run({"true"}, {});
    printf("the measuring process alone (running true): %ld KB\n", floor.peakKb);
    printf("%-10s %-9s %12s %10s %12s %10s\n", "entry", "method", "stub KB", "stub s",
           haveUnzip ? "unzip KB" : "", haveUnzip ? "unzip s" : "");
    int failures = 0;
    for (bool deflated : {true, false}) {
        long peak[2] = {0, 0}, peer[2] = {0, 0};
        int i = 0;
        for (uint64_t size : {uint64_t(1) << 20, uint64_t(1) << 30}) {
            std::string exe = work + "/setup.exe", dest = work + "/out";
            fs::remove_all(dest);
            std::string dos = "C:" + dest;
            for (char& c : dos)
                if (c == '/') c = '\\';
            if (!WriteSelfExtractor(exe, dos, size, deflated)) {
                fprintf(stderr, "cannot write %s\n", exe.c_str());
                return 2;
            }
            Measure ours = Run({stub}, {"W16_MODULE=" + exe});
            bool whole =
                fs::exists(dest + "/entry.bin") && fs::file_size(dest + "/entry.bin") == size;
            if (!whole || ours.status != 0) {
                fprintf(stderr, "the stub did not extract the %llu-byte entry (status %d)\n",
                        static_cast<unsigned long long>(size), ours.status);
                failures++;
            }
            fs::remove_all(dest);
            Measure theirs;
            if (haveUnzip) theirs = Run({"unzip", "-qq", "-o", exe, "-d", dest}, {});
            fs::remove_all(dest);
            fs::remove(exe);
            peak[i] = ours.peakKb;
            peer[i] = theirs.peakKb;
            printf("%-10s %-9s %12ld %10.2f %12ld %10.2f\n", size > (1u << 20) ? "1 GiB" : "1 MiB",
                   deflated ? "deflated" : "stored", ours.peakKb, ours.seconds,
                   haveUnzip ? theirs.peakKb : 0L, haveUnzip ? theirs.seconds : 0.0);
            i++;
        }
        printf("  %s: 1 GiB minus 1 MiB = %+ld KB (stub)", deflated ? "deflated" : "stored",
               peak[1] - peak[0]);
        if (haveUnzip) printf(", %+ld KB (unzip)", peer[1] - peer[0]);
        printf("\n");
    }
    fs::remove_all(work);
    return failures ? 1 : 0;
}
