// Build helper: writes a C++ source that holds a file's bytes as a named array.
// Usage: embed_file <input> <output.cpp> <symbol>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed_file input output.cpp symbol\n");
        return 2;
    }
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(in);

    FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    std::fprintf(out, "// Generated from %s; do not edit.\n#include <cstddef>\n", argv[1]);
    std::fprintf(out, "extern const unsigned char %s[] = {\n", argv[3]);
    for (size_t i = 0; i < bytes.size(); i++)
        std::fprintf(out, "%u,%s", bytes[i], (i % 32 == 31) ? "\n" : "");
    std::fprintf(out, "};\nextern const size_t %sSize = %zu;\n", argv[3], bytes.size());
    return std::fclose(out) == 0 ? 0 : 1;
}
