#include "support/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "archive/state.h"
#include "platform/kernel/dos.h"
#include "support/tempdir.h"
#include "ui/startup.h"

std::string BuildPath(const std::string& name) {
    // A non-empty SFX_BUILD_DIR in the environment wins over the folder compiled in.
    const char* dir = getenv("SFX_BUILD_DIR");
    return std::string(dir && *dir ? dir : SFX_BUILD_DIR) + "/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string Quote(const std::string& text) {
    std::string q = "'";
    // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int result = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

bool RunPython(const std::string& script, const std::string& args) {
    TempDir dir;
    std::string file = dir.Write("make.py", script);
    int status;
    RunCommand("python3 " + Quote(file) + " " + args, &status);
    return status == 0;
}

std::vector<uint8_t> FakeStub(size_t size, const std::vector<size_t>& strays) {
    std::vector<uint8_t> stub(size < 512 ? 512 : size, 0);
    stub[0] = 'M';
    stub[1] = 'Z';
    // 32 paragraphs of 16 bytes make 512, hence the smallest size above. The stray offsets must
    // lie within the stub, as indexing is unchecked.
    stub[8] = 32;  // header paragraphs
    for (size_t at : strays) stub[at] = 0x99;
    return stub;
}

int RunMksfx(const std::string& args, std::string* output) {
    int status;
    std::string text = RunCommand(Quote(BuildPath("mksfx")) + " " + args + " 2>&1", &status);
    if (output) *output = text;
    return status;
}

std::vector<uint8_t> MagicBytes() { return {0x99, 0x1A, 0xB2, 0x7C, 0xEE, 0xF6, 0xD9, 0x42}; }

std::vector<uint8_t> TrailerBody(uint8_t confirm, uint8_t quiet, uint8_t multi,
                                 const std::vector<std::string>& strings) {
    std::vector<uint8_t> body = {confirm, quiet, multi};
    for (const std::string& s : strings) {
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
    }
    return body;
}

TrailerResult StartUpOn(const std::string& hostPath) {
    ResetState();
    setenv("W16_MODULE", hostPath.c_str(), 1);
    TrailerResult result = StartUp(1);
    unsetenv("W16_MODULE");
    return result;
}

void CloseArchive() {
    if (sfx.archiveFile >= 0) dos_close(sfx.archiveFile);
    // -1 marks that no archive is open, so a second call closes nothing.
    sfx.archiveFile = -1;
}
