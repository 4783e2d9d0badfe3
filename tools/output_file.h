// A file the builder writes through a temporary name beside it, renamed over the real name
// only once all of it is written (a set's volumes once all of them are), so a failed run
// leaves nothing behind and what stood at the name as it was. Writes are buffered and the
// archive's bytes are copied in blocks, so memory stays bounded whatever the size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ZipFile;

struct OutputFile {
    std::string path, temporary;
    int fd = -1;
    uint64_t written = 0;  // bytes put so far, the buffered ones included
    std::vector<uint8_t> buffer;
    std::string error;  // the first failure; every later call does nothing
};

bool CreateOutput(const std::string& path, OutputFile* out);
bool Put(OutputFile* out, const void* bytes, size_t count);
bool Put(OutputFile* out, const std::vector<uint8_t>& bytes);
// count bytes of the zip file from offset at.
bool PutFrom(OutputFile* out, const ZipFile& zip, uint64_t at, uint64_t count);
// Overwrites bytes already put (the volume fields at the start of a volume, say).
bool PutAt(OutputFile* out, uint64_t at, const void* bytes, size_t count);
// Makes the file executable and closes it, whole under its temporary name; false (the
// temporary removed) on failure.
bool CloseOutput(OutputFile* out);
// Gives each of the closed files its name, a caught signal waiting until all have theirs.
// The file standing at a name is first set aside, and removed once all are named. On a
// failure (false with a message) every file set aside goes back to its name, a name where
// nothing stood is freed again (a set with a volume missing is of no use), and the
// temporaries are removed.
bool CommitOutputs(std::vector<OutputFile>* files, std::string* error);
// CloseOutput, then the name; false (the temporary removed) on failure.
bool CommitOutput(OutputFile* out);
void DiscardOutput(OutputFile* out);
