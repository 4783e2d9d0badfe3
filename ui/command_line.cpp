#include "ui/command_line.h"

#include <cstdio>
#include <cstring>

#include "archive/driver.h"
#include "archive/paths.h"
#include "archive/questions.h"
#include "archive/run_report.h"
#include "archive/startup.h"
#include "archive/state.h"
#include "platform/kernel/host_args.h"
#include "platform/kernel/kernel.h"
#include "platform/present/native.h"
#include "ui/main_window.h"
#include "ui/winmain.h"
#include "volumes/cipher.h"

namespace {

const char Usage[] =
    "\n"
    "Without options the self-extractor runs as it was built: its wizard, or a quiet\n"
    "extraction. With them:\n"
    "\n"
    "  -l, --list              list the files with their sizes and dates; nothing is written\n"
    "  -t, --test              decode every file and check its CRC-32; nothing is written\n"
    "  -d, --dest DIR          extract into DIR (a host path) instead of the archive's folder;\n"
    "                          with the wizard, DIR fills its destination page\n"
    "  -q, --quiet             no window: extract at once into DIR or the archive's folder\n"
    "                          (a missing folder is created)\n"
    "  -o                      replace existing files without asking\n"
    "  -n                      never replace existing files\n"
    "  --password-file FILE    the password of encrypted files, read from the first line of\n"
    "                          FILE (- for standard input)\n"
    "  -h, --help              this text\n"
    "  -v, --version           the program's version\n"
    "\n"
    "Short options may be combined (-qo); a long option's value may follow it behind \"=\"\n"
    "(--dest=DIR). Exit status: 0 every file extracted (or listed, or tested good),\n"
    "1 cancelled, 2 nothing to run or a usage error, 3 some files were not extracted (or\n"
    "failed the test).\n";

const char Version[] = "sfxstub 1.0, Vellorin Self-Extracting Archive\n";

enum { OverwriteAsBuilt, OverwriteAlways, OverwriteNever };

struct CommandLine {
    bool given = false;  // any argument at all
    bool list = false, test = false, quiet = false;
    int overwrite = OverwriteAsBuilt;
    const char* dest = nullptr;          // host path
    const char* passwordFile = nullptr;  // host path, or "-"
};

CommandLine command;

// The program's own name, as the user ran it: the module's file name (module: PathSize bytes).
const char* ProgramName(char* module) {
    GetModuleFileName(sfx.instance, module, PathSize);
    const char* name = strrchr(module, '\\');
    return name ? name + 1 : module;
}

// The usage text under the program's own name.
void PrintUsage(int stream) {
    char module[PathSize];
    HostPrint(stream, "usage: ");
    HostPrint(stream, ProgramName(module));
    HostPrint(stream, " [options]\n");
    HostPrint(stream, Usage);
}

// The program's name, ": " and the message on standard error.
void PrintError(const char* message, const char* what) {
    char module[PathSize], line[2 * PathSize + 100];
    CopyString(line, ProgramName(module), sizeof line);
    strncat(line, ": ", sizeof line - strlen(line) - 1);
    strncat(line, message, sizeof line - strlen(line) - 1);
    strncat(line, what, sizeof line - strlen(line) - 1);
    strncat(line, "\n", sizeof line - strlen(line) - 1);
    HostPrint(2, line);
}

// Why the destination could not be made, as the not-extracted lines say it of a file; empty
// where the disk gave no cause. A file where a folder should be is the user's to move.
const char* FolderRefusalText(uint16_t cause) {
    switch (WhatStandsInTheWay(sfx.destDir)) {
    case InTheWay::FileOnTheWay: return " (a file stands in the place of one of its folders)";
    case InTheWay::FileThere: return " (a file stands in its place)";
    case InTheWay::LinkOnTheWay:
        return " (a link that leads nowhere stands in the place of one of its folders)";
    case InTheWay::LinkThere: return " (a link that leads nowhere stands in its place)";
    default: break;
    }
    switch (cause) {
    case DosErrDiskFull: return " (no room for more files on the disk)";
    case DosErrWriteProtect: return " (the disk is read-only)";
    case DosErrAccessDenied: return " (permission denied)";
    case DosErrTooManyFiles: return " (too many files are open)";
    default: return "";
    }
}

// A destination relative to a current folder that has no path any more leads nowhere (the
// layer never takes it for the drive's root): said once, as no usage error.
int CurrentFolderLost() {
    PrintError("the current folder has no path (it was removed, or it lies too deep to be named): ",
               "give the destination with -d");
    return ExitNothingToRun;
}

int UsageError(const char* message, const char* what) {
    PrintError(message, what);
    HostPrint(2, "\n");
    PrintUsage(2);
    return ExitNothingToRun;
}

// A listing, a test's summary, the usage or the version that did not reach standard output is
// not a success: standard error says so, and an outcome of 0 becomes `failed`.
int OutputOutcome(int outcome, int failed) {
    char reason[200];
    if (!HostOutputFailed(reason, sizeof reason)) return outcome;
    char what[sizeof reason + 4] = "(";
    strncat(what, reason, sizeof what - 3);
    strcat(what, ")");
    PrintError("cannot write to standard output ", what);
    return outcome == 0 ? failed : outcome;
}

// The run's outcome as an exit code: every entry done, cancelled, or some entries failed.
int RunOutcome() {
    if (sfx.cancelRequested) return ExitCancelled;
    return sfx.failedEntries == 0 && sfx.notExtractedCount == 0 ? ExitExtracted
                                                                : ExitNotAllExtracted;
}

// The whole run without a window: ExtractAll in the mode the options chose, below destDir.
int RunUnattended(const char* archiveName) {
    if (sfx.runMode == RunList) ReportListHead(archiveName);
    PumpMessages();
    ExtractAll();
    if (sfx.runMode == RunList) ReportListTotals();
    int outcome = RunOutcome();
    if (sfx.runMode == RunTest && outcome == 0 && !command.quiet) {
        HostPrint(1, "No errors detected in compressed data of ");
        HostPrint(1, archiveName);
        HostPrint(1, ".\n");
    }
    return OutputOutcome(outcome, ExitNotAllExtracted);
}

bool Unattended() { return command.list || command.test || command.quiet; }

// The long options that take no value.
bool IsLongFlag(const char* arg) {
    for (const char* flag : {"--help", "--version", "--list", "--test", "--quiet"})
        if (strcmp(arg, flag) == 0) return true;
    return false;
}

}  // namespace

void ReportMemoryRanOut(bool runEnded) {
    char module[PathSize], line[PathSize + 60];
    snprintf(line, sizeof line, "%s: not enough memory to %s\n", ProgramName(module),
             runEnded ? "finish the run" : "run");
    HostPrint(2, line);
}

int ReadCommandLine() {
    command = CommandLine{};
    const int count = HostArgumentCount();
    command.given = count > 0;
    for (int i = 0; i < count; i++) {
        const char* const given = HostArgument(i);
        const char* arg = given;
        // A long option's value may follow it in the same argument, behind "=" (--dest=DIR),
        // as getopt_long takes it.
        char longName[24];
        const char* attached = nullptr;
        const char* equals = arg[0] == '-' && arg[1] == '-' ? strchr(arg, '=') : nullptr;
        if (equals && static_cast<size_t>(equals - arg) < sizeof longName) {
            memcpy(longName, arg, static_cast<size_t>(equals - arg));
            longName[equals - arg] = 0;
            arg = longName;
            attached = equals + 1;
        }
        auto value = [&](const char** target) {
            if (attached) {
                *target = attached;
                return true;
            }
            if (i + 1 >= count) return false;
            *target = HostArgument(++i);
            return true;
        };
        if (attached && IsLongFlag(arg)) return UsageError(arg, " takes no value");
        if (strcmp(arg, "--help") == 0) {
            PrintUsage(1);
            return OutputOutcome(0, ExitNothingToRun);
        } else if (strcmp(arg, "--version") == 0) {
            HostPrint(1, Version);
            return OutputOutcome(0, ExitNothingToRun);
        } else if (strcmp(arg, "--list") == 0) {
            command.list = true;
        } else if (strcmp(arg, "--test") == 0) {
            command.test = true;
        } else if (strcmp(arg, "--quiet") == 0) {
            command.quiet = true;
        } else if (strcmp(arg, "--dest") == 0) {
            if (!value(&command.dest)) return UsageError("missing folder after ", arg);
        } else if (strcmp(arg, "--password-file") == 0) {
            if (!value(&command.passwordFile)) return UsageError("missing file after ", arg);
        } else if (arg[0] == '-' && arg[1] != '-' && arg[1] != 0) {
            // Short options, several in one argument; -d takes the rest or the next one.
            for (const char* c = arg + 1; *c; c++) {
                if (*c == 'h') {
                    PrintUsage(1);
                    return OutputOutcome(0, ExitNothingToRun);
                } else if (*c == 'v') {
                    HostPrint(1, Version);
                    return OutputOutcome(0, ExitNothingToRun);
                } else if (*c == 'l') {
                    command.list = true;
                } else if (*c == 't') {
                    command.test = true;
                } else if (*c == 'q') {
                    command.quiet = true;
                } else if (*c == 'o') {
                    if (command.overwrite == OverwriteNever)
                        return UsageError("-o and -n exclude each other", "");
                    command.overwrite = OverwriteAlways;
                } else if (*c == 'n') {
                    if (command.overwrite == OverwriteAlways)
                        return UsageError("-o and -n exclude each other", "");
                    command.overwrite = OverwriteNever;
                } else if (*c == 'd') {
                    if (c[1]) {
                        command.dest = c + 1;
                    } else if (!value(&command.dest)) {
                        return UsageError("missing folder after ", arg);
                    }
                    break;
                } else {
                    char option[3] = {'-', *c, 0};
                    return UsageError("unknown option ", option);
                }
            }
        } else if (arg[0] == '-') {
            return UsageError("unknown option ", given);
        } else {
            return UsageError("unexpected argument ", arg);
        }
    }
    if (command.list && command.test) return UsageError("-l and -t exclude each other", "");
    // Nobody may be there to answer a window, even on a desktop: a question must not hold a
    // script up. Each goes to standard error and takes the answer that changes nothing. Left
    // before the start-up's first use of the display, so the run never connects to one.
    if (Unattended()) LeaveDisplay("a run with -l, -t or -q shows no window");
    return -1;
}

int RunCommandLine(TrailerResult trailer) {
    if (!command.given) return -1;
    const bool unattended = Unattended();
    // The archive's name as the user gave it: the module's file name, without its folders.
    const char* archiveName = strrchr(sfx.exePath, '\\');
    archiveName = archiveName ? archiveName + 1 : sfx.exePath;
    const char* stop = NothingToRunMessage(trailer);
    if (unattended && stop) {
        HostPrint(2, stop);
        HostPrint(2, "\n");
        return ExitNothingToRun;
    }
    if (unattended && trailer == TrailerResult::Damaged) {
        HostPrint(2, DamagedArchiveMessage);
        HostPrint(2, "\n");
    }
    if (command.passwordFile) {
        char password[MaxPasswordLength + 1], reason[200];
        int read =
            HostReadLine(command.passwordFile, password, sizeof password, reason, sizeof reason);
        if (read < 0) {
            // Not usage errors: the message alone, with the host's reason for a file it could
            // not read.
            char what[PathSize + sizeof reason + 4];
            CopyString(what, command.passwordFile, PathSize);
            if (read == -1)
                snprintf(what + strlen(what), sizeof what - strlen(what), " (%s)", reason);
            PrintError(read == -1 ? "cannot read the password file "
                                  : "the password is not a line of text of at most 256 bytes: ",
                       what);
            ClearSecret(password, sizeof password);
            return ExitNothingToRun;
        }
        ClearSecret(sfx.password, sizeof sfx.password);
        CopyString(sfx.password, password, sizeof sfx.password);
        ClearSecret(password, sizeof password);
        sfx.passwordGiven = 1;
    }
    // The destination takes the archive's own's place; it may be as long as the host takes,
    // beyond what an archive can store.
    char dest[PathSize];
    if (command.dest && command.dest[0] != '/' && CurrentFolderUnnamed())
        return CurrentFolderLost();
    if (command.dest && !HostPathToDos(command.dest, dest, sizeof dest)) {
        UsageError("no drive holds the folder, its name has no DOS form, or its path is too long: ",
                   command.dest);
        return ExitNothingToRun;
    }
    if (command.overwrite == OverwriteAlways) sfx.confirmOverwrite = 0;
    if (command.overwrite == OverwriteNever) sfx.confirmOverwrite = sfx.keepExisting = 1;
    if (command.quiet) sfx.quietMode = 1;
    // Chosen again: -d and -q change what the start-up chose, for the wizard's destination page
    // and the archive's own quiet mode as for the unattended runs.
    ChooseDefaultDestination();
    if (command.dest) CopyString(sfx.destDir, dest, sizeof sfx.destDir);
    if (!unattended) return -1;  // the wizard, or the archive's own quiet mode

    sfx.runMode = command.list ? RunList : command.test ? RunTest : RunExtract;
    if (sfx.runMode != RunExtract) sfx.confirmOverwrite = sfx.keepExisting = 0;
    uint16_t cause = 0;
    if (sfx.runMode == RunExtract && !MakeDestination(&cause)) {
        if (!command.dest && IsRelative(sfx.destDir) && CurrentFolderUnnamed())
            return CurrentFolderLost();
        // Not a usage error: the message alone, with the cause where the disk gave one.
        char what[PathSize + 60];
        CopyString(what, command.dest ? command.dest : sfx.destDir, PathSize);
        strncat(what, FolderRefusalText(cause), sizeof what - strlen(what) - 1);
        PrintError("cannot create the folder ", what);
        return ExitNothingToRun;
    }
    return RunUnattended(archiveName);
}
