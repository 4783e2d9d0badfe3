// Inflate speed against zlib and libdeflate on about 100 MB of real files of this machine
// (text, program binaries and already-compressed files), deflated by zlib at level 6.
//
//   ours        InflateEntry reading each stream from a file through the input source
//               (5000-byte reads) and writing 32 KiB windows through the sink (CRC-32
//               included) into one output file, on tmpfs where there is one
//   zlib        inflate fed the same 5000-byte chunks, 32 KiB of output at a time
//   libdeflate  one call per stream on whole buffers
//
// Each figure is the best of several rounds, the three decoders taking turns. Also: the
// stored copy through ExtractEntry, plain and deciphered, beside the cipher alone on a buffer
// in memory (its per-byte rule is one chain of dependent steps, which bounds it).
// Usage: inflate_bench [megabytes]; BENCH_ROUNDS=n sets the rounds (7), BENCH_OURS_ONLY=1
// leaves the peers out (for profiling).
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/entry.h"
#include "archive/state.h"
#include "inflate/inflate.h"
#include "platform/kernel/dos.h"
#include "platform/kernel/kernel.h"
#include "volumes/cipher.h"

namespace fs = std::filesystem;

namespace {

std::string outputFile;  // every decoder writes here, over and over

struct Sample {
    std::string data;
    std::string stream;
    std::string file;  // the stream on disk
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Regular files of a folder tree in a stable order, up to budget bytes, each at most 8 MB.
void Gather(const char* root, size_t budget, std::vector<std::string>* out, size_t* total) {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;
        uintmax_t size = it->file_size(e2);
        if (!e2 && size >= 4096 && size <= (8u << 20)) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    // Spread the picks over the whole tree rather than its first folder.
    size_t step = paths.size() > 400 ? paths.size() / 400 : 1;
    size_t taken = 0;
    for (size_t round = 0; round < step && taken < budget; round++)
        for (size_t i = round; i < paths.size() && taken < budget; i += step) {
            std::string data = ReadFile(paths[i]);
            taken += data.size();
            out->push_back(std::move(data));
        }
    *total += taken;
}

std::string Deflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, 0);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string Dos(const std::string& host) {
    std::string dos = "C:" + host;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

// Opening the files is the platform's part and stays out of the time. The one output file
// stays open and is written over and over, so the time holds the sink's seeks and writes
// but not the file system's allocation of fresh pages.
bool RunOurs(const Sample& s, double* seconds) {
    sfx.archiveFile = dos_open(Dos(s.file).c_str());
    sfx.inLimit = static_cast<LONG>(s.stream.size());
    sfx.inTotal = 0;
    sfx.inFill = 0;
    sfx.inIndex = 0;
    sfx.encrypted = 0;
    sfx.outputCrc = 0;
    auto t = std::chrono::steady_clock::now();
    int16_t r = InflateEntry();
    *seconds += Seconds(t);
    dos_close(sfx.archiveFile);
    return r == 1 && sfx.outputCrc == crc32(0, reinterpret_cast<const Bytef*>(s.data.data()),
                                            static_cast<uInt>(s.data.size()));
}

bool RunZlib(const Sample& s) {
    z_stream z{};
    inflateInit2(&z, -15);
    static unsigned char out[32768];
    size_t produced = 0;
    size_t offset = 0;
    int r = Z_OK;
    while (r == Z_OK) {
        if (z.avail_in == 0) {
            size_t n = std::min<size_t>(5000, s.stream.size() - offset);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.stream.data()) + offset);
            z.avail_in = static_cast<uInt>(n);
            offset += n;
        }
        z.next_out = out;
        z.avail_out = sizeof out;
        r = inflate(&z, Z_NO_FLUSH);
        produced += sizeof out - z.avail_out;
    }
    inflateEnd(&z);
    return r == Z_STREAM_END && produced == s.data.size();
}

bool RunLibdeflate(libdeflate_decompressor* d, const Sample& s, std::string* out) {
    size_t actual;
    return libdeflate_deflate_decompress(d, s.stream.data(), s.stream.size(), out->data(),
                                         s.data.size(), &actual) == LIBDEFLATE_SUCCESS &&
           actual == s.data.size();
}

}  // namespace

int main(int argc, char** argv) {
    size_t megabytes = argc > 1 ? static_cast<size_t>(atol(argv[1])) : 100;
    size_t budget = megabytes << 20;
    std::vector<std::string> files;
    size_t total = 0;
    Gather("/usr/share/doc", budget * 15 / 100, &files, &total);
    Gather("/usr/include", budget * 20 / 100, &files, &total);
    Gather("/usr/share/man", budget * 5 / 100, &files, &total);
    Gather("/usr/bin", budget * 25 / 100, &files, &total);
    Gather("/usr/lib/x86_64-linux-gnu", budget - std::min(budget, total), &files, &total);

    std::string folder = (fs::temp_directory_path() / "inflate_bench_XXXXXX").string();
    if (!mkdtemp(folder.data())) return 1;
    // On tmpfs where there is one: the disk would time the file system, not the decoder.
    outputFile =
        fs::is_directory("/dev/shm") ? "/dev/shm/inflate_bench_output.bin" : folder + "/output.bin";
    std::vector<Sample> samples;
    size_t inputBytes = 0;
    for (size_t i = 0; i < files.size(); i++) {
        Sample s;
        s.data = std::move(files[i]);
        s.stream = Deflate(s.data);
        s.file = folder + "/" + std::to_string(i) + ".deflate";
        std::ofstream(s.file, std::ios::binary) << s.stream;
        inputBytes += s.stream.size();
        samples.push_back(std::move(s));
    }
    printf("%zu files, %.1f MB of data, %.1f MB deflated (level 6)\n", samples.size(), total / 1e6,
           inputBytes / 1e6);

    ResetState();
    sfx.outFile = _lcreat(Dos(outputFile).c_str(), 0);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::string out(8u << 20, 0);
    double best[3] = {1e9, 1e9, 1e9};
    bool ok = true;
    int rounds = getenv("BENCH_ROUNDS") ? atoi(getenv("BENCH_ROUNDS")) : 7;
    for (int round = 0; round < rounds; round++) {
        double ours = 0;
        for (const Sample& s : samples)
            if (!RunOurs(s, &ours)) {
                if (ok) printf("ours failed on %s\n", s.file.c_str());
                ok = false;
            }
        best[0] = std::min(best[0], ours);
        if (getenv("BENCH_OURS_ONLY")) continue;
        auto t = std::chrono::steady_clock::now();
        for (const Sample& s : samples)
            if (!RunZlib(s)) {
                if (ok) printf("zlib failed on %s\n", s.file.c_str());
                ok = false;
            }
        best[1] = std::min(best[1], Seconds(t));
        t = std::chrono::steady_clock::now();
        for (const Sample& s : samples) ok &= RunLibdeflate(d, s, &out);
        best[2] = std::min(best[2], Seconds(t));
    }
    libdeflate_free_decompressor(d);
    _lclose(sfx.outFile);
    if (!ok) printf("MISMATCH: a decoder failed or its output differs\n");
    double mb = total / 1e6;
    printf("ours        %7.1f MB/s\n", mb / best[0]);
    if (!getenv("BENCH_OURS_ONLY")) {
        printf("zlib        %7.1f MB/s   (5000-byte chunks, 32 KiB outputs)\n", mb / best[1]);
        printf("libdeflate  %7.1f MB/s   (whole buffers)\n", mb / best[2]);
        printf("ours / zlib       %.2fx\n", best[1] / best[0]);
        printf("ours / libdeflate %.2fx   (goal >= 0.8, stretch 1.0)\n", best[2] / best[0]);
    }

    // The stored copy with and without deciphering, on one 64 MB entry.
    std::string stored = folder + "/stored.bin";
    {
        std::string big;
        for (const Sample& s : samples) {
            big += s.data;
            if (big.size() >= (64u << 20)) break;
        }
        std::ofstream(stored, std::ios::binary) << big;
        total = big.size();
    }
    double storedTime[2] = {1e9, 1e9};
    for (int round = 0; round < 3; round++)
        for (int encrypted = 0; encrypted < 2; encrypted++) {
            sfx.archiveFile = dos_open(Dos(stored).c_str());
            sfx.sizesKnown = 1;
            sfx.keys = {0x12345678u, 0x23456789u, 0x34567890u};
            auto t = std::chrono::steady_clock::now();
            ok &= ExtractEntry(Dos(outputFile).c_str(), sfx.archiveFile, 0, 0,
                               static_cast<LONG>(total), static_cast<LONG>(total),
                               static_cast<int16_t>(encrypted)) == 1;
            if (sfx.outFile >= 0) ok &= dos_commitfile(sfx.outFile, Dos(outputFile).c_str()) == 0;
            sfx.outFile = -1;
            storedTime[encrypted] = std::min(storedTime[encrypted], Seconds(t));
            dos_close(sfx.archiveFile);
        }
    std::vector<uint8_t> buffer(total);
    auto t = std::chrono::steady_clock::now();
    DecipherBytes(buffer.data(), static_cast<long>(buffer.size()));
    double cipherTime = Seconds(t);
    printf("stored copy              %7.1f MB/s\n", total / 1e6 / storedTime[0]);
    printf("stored copy, deciphered  %7.1f MB/s\n", total / 1e6 / storedTime[1]);
    printf("cipher alone, in memory  %7.1f MB/s\n", total / 1e6 / cipherTime);
    fs::remove_all(folder);
    fs::remove(outputFile);
    return ok ? 0 : 1;
}
