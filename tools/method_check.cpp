// The entries of a zip that the stub cannot extract (a method it has no decoder for, an
// encryption it does not know), listed before anything is built.
#include <cstdio>
#include <string>

#include "archive/aes_field.h"
#include "archive/methods.h"
#include "tools/mksfx.h"
#include "tools/zipfile.h"

namespace {

// The method the entry's data is compressed by: a WinZip AES entry's from its 0x9901 field.
uint16_t DataMethod(const ZipEntry& entry, bool* insideAes) {
    *insideAes = false;
    if (entry.method != AesMethod || !(entry.flags & 1) || entry.local.size() < 30)
        return entry.method;
    size_t extraAt = 30 + ZipGet16(entry.local, 26);
    if (extraAt > entry.local.size()) return entry.method;
    AesField aes = FindAesField(entry.local.data() + extraAt,
                                static_cast<uint32_t>(entry.local.size() - extraAt));
    if (aes.strength == 0) return entry.method;
    *insideAes = true;
    return aes.method;
}

}  // namespace

bool ListUnextractable(const std::string& path) {
    ZipFile zip;
    std::string error;
    std::string list;
    uint64_t count = 0;
    ZipEntry entry;
    if (OpenZip(path, &zip, &error)) {
        // A zip that cannot be walked is refused by the build itself, with its own message.
        while (NextEntry(&zip, &entry, &error) == 1) {
            bool insideAes;
            const uint16_t method = DataMethod(entry, &insideAes);
            if (MethodSupported(method, entry.flags)) continue;
            count++;
            char what[80];
            const size_t extraAt = 30 + ZipGet16(entry.local, 26);
            DescribeUnsupported(method, entry.flags, entry.local.data() + extraAt,
                                static_cast<uint32_t>(entry.local.size() - extraAt), what,
                                sizeof what);
            list += "  " + entry.name + ": " + what + (insideAes ? " (inside AES)\n" : "\n");
        }
    }
    CloseZip(&zip);
    if (count == 0) return false;
    fprintf(stderr,
            "mksfx: the self-extractor cannot extract %llu entr%s of %s, which use%s a "
            "compression method or an encryption it does not read:\n%s"
            "Recompress %s with deflate, or give --any-method to build it all the same (the "
            "self-extractor then reports %s as not extracted).\n",
            static_cast<unsigned long long>(count), count == 1 ? "y" : "ies", path.c_str(),
            count == 1 ? "s" : "", list.c_str(), count == 1 ? "it" : "them",
            count == 1 ? "it" : "them");
    return true;
}
