// The entries of a zip that the stub cannot extract (a method it has no decoder for, an
// encryption it does not know), listed before anything is built.
#include <cstdio>
#include <string>

#include "archive/methods.h"
#include "tools/mksfx.h"
#include "tools/zipfile.h"

bool ListUnextractable(const std::string& path) {
    ZipFile zip;
    std::string error;
    std::string list;
    uint64_t count = 0;
    ZipEntry entry;
    if (OpenZip(path, &zip, &error)) {
        // A zip that cannot be walked is refused by the build itself, with its own message.
        while (NextEntry(&zip, &entry, &error) == 1) {
            if (MethodSupported(entry.method, entry.flags)) continue;
            count++;
            const char* name = MethodName(entry.method);
            list += "  " + entry.name + ": ";
            if (entry.flags & FlagStrongEncryption)
                list += "PKWARE's strong encryption";
            else if (name)
                list += name;
            else
                list += "method " + std::to_string(entry.method);
            list += "\n";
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
