// Start-up on an arbitrary file: the trailer search, the options and strings, and the zip
// directory walk. Every run must end, leave every string terminated within its buffer, keep
// the counts within what the records can say, and leave no handle open but `archiveFile`.
#include <cstring>

#include "archive/state.h"
#include "fuzz/sandbox.h"
#include "platform/kernel/dos.h"
#include "ui/startup.h"

namespace {

void CheckTerminated(const char* field, const char* text, size_t capacity) {
    FUZZ_CHECK(memchr(text, 0, capacity) != nullptr, "%s is not terminated within %zu bytes", field,
               capacity);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::InitSandbox();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::LoadModule(data, size);
    TrailerResult result = StartUp(1);

    CheckTerminated("defaultDest", sfx.defaultDest, sizeof sfx.defaultDest);
    CheckTerminated("openAfter", sfx.openAfter, sizeof sfx.openAfter);
    CheckTerminated("welcomeTitle", sfx.welcomeTitle, sizeof sfx.welcomeTitle);
    CheckTerminated("welcomeText", sfx.welcomeText, sizeof sfx.welcomeText);
    CheckTerminated("destDir", sfx.destDir, sizeof sfx.destDir);
    FUZZ_CHECK(sfx.destDir[0] != 0, "no destination was chosen");
    FUZZ_CHECK(result != TrailerResult::NotOpened, "the module could not be opened");
    FUZZ_CHECK(sfx.archiveFile >= 0, "the module is not open after start-up");

    // The classic record holds a 16-bit count, the Zip64 record a 64-bit one; a directory cut
    // short counts fewer, and each counted header is 46 bytes of the file at least.
    FUZZ_CHECK(sfx.entryCount >= 0 && sfx.entryCount <= static_cast<int64_t>(size) / 46 + 1,
               "entryCount %ld", static_cast<long>(sfx.entryCount));
    if (result == TrailerResult::Missing || result == TrailerResult::Unreadable ||
        result == TrailerResult::LaterPart || sfx.multiVolume) {
        FUZZ_CHECK(sfx.entryCount == 0 && sfx.totalSize == 0,
                   "entries counted without a directory: %ld, %ld",
                   static_cast<long>(sfx.entryCount), static_cast<long>(sfx.totalSize));
    } else {
        FUZZ_CHECK(sfx.archiveSize == static_cast<int64_t>(size), "archiveSize %ld of %zu bytes",
                   static_cast<long>(sfx.archiveSize), size);
        if (sfx.entryCount > 0)
            FUZZ_CHECK(sfx.eocdOffset >= 0 && sfx.eocdOffset + 22 <= sfx.archiveSize,
                       "entries from a record at %ld in %ld bytes",
                       static_cast<long>(sfx.eocdOffset), static_cast<long>(sfx.archiveSize));
    }
    if (sfx.multiVolume && result == TrailerResult::Read)
        FUZZ_CHECK(sfx.archiveSize == static_cast<int64_t>(size), "archiveSize %ld of %zu bytes",
                   static_cast<long>(sfx.archiveSize), size);

    // As the program ends: the drawing objects go with the archive, or every input would
    // leave three more behind.
    EndRun();
    FUZZ_CHECK(!fuzz::HandleLeaked(), "start-up left a handle open");
    return 0;
}
