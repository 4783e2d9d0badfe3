// Inflate speed against zlib and libdeflate on about 100 MB of real files of this machine
// (text, program binaries and already-compressed files), deflated by zlib at level 6.
//
//   ours        InflateEntry reading each stream from a file through the input source
//               (InputBufferSize reads) and writing 32 KiB windows through the sink (CRC-32
//               included) into one output file, on tmpfs where there is one
//   zlib        inflate fed chunks of the same size, 32 KiB of output at a time, no CRC-32
//   libdeflate  one call per stream on whole buffers in memory, no CRC-32
//
// and, like for like (both decode and check the CRC-32, neither writes a file):
//
//   ours, no file         the same InflateEntry in test mode: the same reads from the
//                         stream files, the sink counts and checksums each window, writes none
//   libdeflate, with crc  one call per stream on whole buffers, then libdeflate_crc32 of the
//                         output
//
// Each figure is the best of several rounds, the decoders taking turns. Also: the CRC-32
// alone on one megabyte in the cache, 64 times over in 32 KiB pieces (as the sink gets them), ours
// beside zlib's and libdeflate's; the stored copy through ExtractEntry, plain and deciphered,
// beside the cipher alone on a buffer in memory (its per-byte rule is one chain of dependent steps,
// which bounds it); and the check and tables of a dynamic block's codes alone, on the first
// block of each stream.
// Usage: inflate_bench [megabytes]; BENCH_ROUNDS=n sets the rounds (7), BENCH_OURS_ONLY=1
// times ours alone, writing its file, and stops there (for profiling).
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

#include "archive/crc32.h"
#include "archive/entry.h"
#include "archive/state.h"
#include "inflate/fast_tables.h"
#include "inflate/huffman.h"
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
    uint32_t crc;      // of data, by zlib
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
bool RunOurs(const Sample& s, int16_t runMode, double* seconds) {
    sfx.runMode = runMode;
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
    return r == 1 && sfx.outputCrc == s.crc;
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
            size_t n = std::min<size_t>(InputBufferSize, s.stream.size() - offset);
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

// libdeflate's decoding followed by its CRC-32 of the output, checked as ours checks.
bool RunLibdeflateWithCrc(libdeflate_decompressor* d, const Sample& s, std::string* out) {
    return RunLibdeflate(d, s, out) && libdeflate_crc32(0, out->data(), s.data.size()) == s.crc;
}

// The code lengths of a stream's first block when it is a dynamic one (RFC 1951, 3.2.7),
// literal/length lengths then distance lengths; empty otherwise. Bit by bit: it is set-up.
std::vector<uint8_t> FirstBlockCodes(const std::string& stream, int* lengthCount) {
    size_t bit = 0;
    auto bits = [&](int n) {
        uint32_t v = 0;
        for (int i = 0; i < n && bit / 8 < stream.size(); i++, bit++)
            v |= static_cast<uint32_t>((stream[bit / 8] >> (bit % 8)) & 1) << i;
        return v;
    };
    if (((bits(3) >> 1) & 3) != 2) return {};
    *lengthCount = static_cast<int>(bits(5)) + 257;
    int total = *lengthCount + static_cast<int>(bits(5)) + 1;
    int codeLengthCount = static_cast<int>(bits(4)) + 4;
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < codeLengthCount; i++) codeLengths[order[i]] = static_cast<uint8_t>(bits(3));
    // Canonical decoding: codes of each length follow the shorter ones', in symbol order.
    auto symbol = [&]() {
        int code = 0, first = 0;
        for (int len = 1; len <= 7; len++) {
            code |= static_cast<int>(bits(1));
            int count = 0;
            for (int k = 0; k < 19; k++) count += codeLengths[k] == len;
            if (code - first < count)
                for (int k = 0, seen = 0; k < 19; k++)
                    if (codeLengths[k] == len && seen++ == code - first) return k;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    };
    std::vector<uint8_t> lengths;
    while (static_cast<int>(lengths.size()) < total) {
        int k = symbol();
        if (k < 0 || (k == 16 && lengths.empty())) return {};
        int repeat = k < 16 ? 1 : k == 16 ? 3 + bits(2) : k == 17 ? 3 + bits(3) : 11 + bits(7);
        uint8_t value = k < 16 ? static_cast<uint8_t>(k) : k == 16 ? lengths.back() : 0;
        lengths.insert(lengths.end(), repeat, value);
    }
    lengths.resize(total);
    return lengths;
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
        s.crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data.data()),
                                            static_cast<uInt>(s.data.size())));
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
    // ours, zlib, libdeflate; ours in test mode, libdeflate with its CRC-32
    double best[5] = {1e9, 1e9, 1e9, 1e9, 1e9};
    bool ok = true;
    auto fail = [&ok](const char* who, const Sample& s) {
        if (ok) printf("%s failed on %s\n", who, s.file.c_str());
        ok = false;
    };
    int rounds = getenv("BENCH_ROUNDS") ? atoi(getenv("BENCH_ROUNDS")) : 7;
    for (int round = 0; round < rounds; round++) {
        double ours = 0;
        for (const Sample& s : samples)
            if (!RunOurs(s, RunExtract, &ours)) fail("ours", s);
        best[0] = std::min(best[0], ours);
        if (getenv("BENCH_OURS_ONLY")) continue;
        auto t = std::chrono::steady_clock::now();
        for (const Sample& s : samples)
            if (!RunZlib(s)) fail("zlib", s);
        best[1] = std::min(best[1], Seconds(t));
        t = std::chrono::steady_clock::now();
        for (const Sample& s : samples)
            if (!RunLibdeflate(d, s, &out)) fail("libdeflate", s);
        best[2] = std::min(best[2], Seconds(t));
        double tested = 0;
        for (const Sample& s : samples)
            if (!RunOurs(s, RunTest, &tested)) fail("ours, no file", s);
        best[3] = std::min(best[3], tested);
        t = std::chrono::steady_clock::now();
        for (const Sample& s : samples)
            if (!RunLibdeflateWithCrc(d, s, &out)) fail("libdeflate with crc", s);
        best[4] = std::min(best[4], Seconds(t));
    }
    sfx.runMode = RunExtract;
    libdeflate_free_decompressor(d);
    _lclose(sfx.outFile);
    if (!ok) printf("MISMATCH: a decoder failed or its output differs\n");
    double mb = total / 1e6;
    printf("ours        %7.1f MB/s\n", mb / best[0]);
    if (!getenv("BENCH_OURS_ONLY")) {
        printf("zlib        %7.1f MB/s   (%d-byte chunks, 32 KiB outputs)\n", mb / best[1],
               InputBufferSize);
        printf("libdeflate  %7.1f MB/s   (whole buffers)\n", mb / best[2]);
        printf("ours / zlib       %.2fx\n", best[1] / best[0]);
        printf("ours / libdeflate %.2fx   (goal >= 0.8, stretch 1.0)\n", best[2] / best[0]);
        printf("ours, no file         %7.1f MB/s   (test mode: CRC-32 checked, nothing written)\n",
               mb / best[3]);
        printf("libdeflate, with crc  %7.1f MB/s   (whole buffers, then libdeflate_crc32)\n",
               mb / best[4]);
        printf("decode and check, no file: ours/libdeflate %.2fx\n", best[4] / best[3]);
    }

    if (getenv("BENCH_OURS_ONLY")) {
        fs::remove_all(folder);
        fs::remove(outputFile);
        return ok ? 0 : 1;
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
    // The CRC-32 alone over 64 MB: the first megabyte of the data 64 times over in the sink's
    // 32 KiB pieces, in the cache as the windows the sink checksums are.
    {
        std::string first = ReadFile(stored).substr(0, 1u << 20);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(first.data());
        const size_t length = 64 * first.size();
        double crcTime[3] = {1e9, 1e9, 1e9};
        uint32_t crc[3] = {};
        for (int round = 0; round < 5; round++) {
            for (int who = 0; who < 3; who++) {
                uint32_t c = 0;
                auto since = std::chrono::steady_clock::now();
                for (size_t done = 0; done < length; done += 32768) {
                    const uint8_t* p = bytes + done % first.size();
                    if (who == 0) c = Crc32Update(c, p, 32768);
                    if (who == 1) c = static_cast<uint32_t>(crc32(c, p, 32768));
                    if (who == 2) c = libdeflate_crc32(c, p, 32768);
                }
                crcTime[who] = std::min(crcTime[who], Seconds(since));
                crc[who] = c;
            }
        }
        if (crc[0] != crc[1] || crc[0] != crc[2]) {
            printf("MISMATCH: the CRC-32s differ\n");
            ok = false;
        }
        printf("crc-32 alone, ours       %7.1f MB/s   (1 MB in the cache, 32 KiB pieces)\n",
               length / 1e6 / crcTime[0]);
        printf("crc-32 alone, zlib       %7.1f MB/s\n", length / 1e6 / crcTime[1]);
        printf("crc-32 alone, libdeflate %7.1f MB/s\n", length / 1e6 / crcTime[2]);
    }
    // The table builder alone, on the codes of each stream's first block when it is a dynamic
    // one: both codes' lengths checked and their tables built, as for each dynamic block.
    {
        std::vector<std::vector<uint8_t>> codes;
        std::vector<int> lengthCounts;
        for (const Sample& s : samples) {
            int n = 0;
            std::vector<uint8_t> lengths = FirstBlockCodes(s.stream, &n);
            if (lengths.empty()) continue;
            codes.push_back(std::move(lengths));
            lengthCounts.push_back(n);
        }
        static uint32_t lengthTable[FastLengthEntries], distanceTable[FastDistanceEntries];
        double best = 1e9;
        for (int round = 0; round < 50; round++) {
            auto since = std::chrono::steady_clock::now();
            for (size_t i = 0; i < codes.size(); i++) {
                const uint8_t* c = codes[i].data();
                const int n = lengthCounts[i], m = static_cast<int>(codes[i].size()) - n;
                ok &= CheckCodeLengths(c, n) == CodeComplete &&
                      CheckCodeLengths(c + n, m) == CodeComplete &&
                      BuildFastTables(lengthTable, c, n, distanceTable, c + n, m, false);
            }
            best = std::min(best, Seconds(since));
        }
        printf("code tables, ours        %7.0f ns a block   (checked and built, %zu blocks)\n",
               best / codes.size() * 1e9, codes.size());
    }
    fs::remove_all(folder);
    fs::remove(outputFile);
    return ok ? 0 : 1;
}
