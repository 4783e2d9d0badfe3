// The DOS call with a full register set, carrying the Windows 95 long-file-name services the
// program uses: 7139h make directory, 7141h delete file, 7160h full, short and long path
// forms. Any other function answers as a DOS without long-name support does: carry set and
// AX = 7100h.
#include <cstring>
#include <string>

#include "platform/kernel/dos.h"
#include "platform/kernel/host_fs.h"

namespace {

uint16_t DeleteLong(const char* path, uint8_t allowed, uint8_t required, uint16_t wildcards) {
    if (wildcards && strpbrk(path, "*?")) {
        DosFind find;
        int found = dos_findfirst(path, allowed, &find);
        if (found) return static_cast<uint16_t>(found);
        std::string folder(path);
        size_t cut = folder.find_last_of("\\/:");
        folder = cut == std::string::npos ? "" : folder.substr(0, cut + 1);
        uint16_t result = DosErrFileNotFound;
        for (; found == 0; found = dos_findnext(&find)) {
            if ((find.attributes & required) != required || (find.attributes & DosDirectory))
                continue;
            HostPath target;
            if (ResolvePath((folder + find.longName).c_str(), CodePage::Oem, &target) == 0 &&
                DeleteHostFile(target) == 0)
                result = 0;
        }
        return result;
    }
    HostPath target;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target)) return error;
    if (!target.exists) return DosErrFileNotFound;
    uint16_t attributes = HostAttributes(target);
    // The file must carry every required attribute and no attribute outside the allowed set.
    if ((attributes & required) != required ||
        (attributes & (DosReadOnly | DosHidden | DosSystem | DosArchive) & ~allowed))
        return DosErrFileNotFound;
    return DeleteHostFile(target);
}

uint16_t PathForm(const char* path, uint8_t form, char* out) {
    HostPath target;
    if (uint16_t error = ResolvePath(path, CodePage::Oem, &target)) return error;
    std::string result;
    if (form == 1) {
        // The short form: the host has no 8.3 aliases and every service here takes the long
        // names, so the short form of an existing path is the path itself.
        if (!target.exists) return DosErrFileNotFound;
        result = path;
    } else {
        // 0: the full path (the file need not exist); 2: the long form of an existing path.
        if (form == 2 && !target.exists) return DosErrFileNotFound;
        DosPathOf(target, &result);
    }
    // Never written past the service's buffer: a form that does not fit fails.
    if (result.size() >= LongPathSize) return DosErrPathNotFound;
    memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}

}  // namespace

int dos_intdosx(DosRegs* in, DosRegs* out, DosSegRegs* segs) {
    DosRegs regs = *in;
    uint16_t error = 0;
    uint8_t cl = regs.cx & 0xFF, ch = regs.cx >> 8;
    switch (regs.ax) {
    case 0x7139: error = MakeHostFolder(static_cast<const char*>(segs->ds) + regs.dx); break;
    case 0x7141:
        error = DeleteLong(static_cast<const char*>(segs->ds) + regs.dx, cl, ch, regs.si);
        break;
    case 0x7160:
        error = cl <= 2 ? PathForm(static_cast<const char*>(segs->ds) + regs.si, cl,
                                   static_cast<char*>(segs->es) + regs.di)
                        : static_cast<uint16_t>(DosErrUnsupported);
        break;
    default: error = DosErrUnsupported; break;
    }
    regs.cflag = error != 0;
    if (error) regs.ax = error;
    *out = regs;
    return regs.ax;
}
