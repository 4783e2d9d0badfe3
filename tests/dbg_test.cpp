/*
 * Compresses one file at each zlib level from 0 to 9, inflates the result with the project's own
 * decoder and prints both checksums, the sizes and the offset of the first differing byte, to be
 * read by eye.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include "support/inflate_run.h"
#include "support/zip_entries.h"
#include "archive/state.h"
TEST(Dbg, Fail) {
    std::string data = ReadHostFile("/tmp/fail.bin");
    for (int level = 0; level <= 9; level++) {
    z_stream z{};
    // The negative window size makes zlib write raw deflate data, without its header and trailer.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, 0);
    z.next_in = (Bytef*)data.data(); z.avail_in = data.size();
    z.next_out = (Bytef*)out.data(); z.avail_out = out.size();
    deflate(&z, Z_FINISH); out.resize(z.total_out); deflateEnd(&z);
    InflateRun r = RunInflate(out);
    size_t i = 0; while (i < r.output.size() && i < data.size() && r.output[i] == data[i]) i++;
    printf("crc %08x zlib %08x ", sfx.outputCrc, (unsigned)crc32(0, (const Bytef*)data.data(), data.size()));
    printf("level %d result %d size %zu/%zu first diff %zu inTotal %d\n", level, r.result, r.output.size(), data.size(), i, sfx.inTotal);
    }
}
