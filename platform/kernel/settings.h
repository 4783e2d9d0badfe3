// Settings of the platform layer, read from the host environment:
//   W16_DRIVE_<L>=/host/folder  maps drive L: (C: is the host root unless remapped; when it
//                               is, Z: is the host root unless Z: is mapped too)
//   W16_WINVER=3.10             the Windows version GetVersion reports (3.95 by default)
//   W16_MODULE=/host/path       the module file name GetModuleFileName reports
//   W16_ENV_<NAME>=value        the DOS environment's NAME, verbatim (empty: not set)
//   W16_MEMORY=512              the machine's physical memory in MiB, as unix_physicalmemory
//                               reports it (default: the host's)
#pragma once

// Reads the drive mappings again and starts afresh: current drive and directories from the
// host's current directory, no cached listings. Open handles stay open. For tests.
void W16ReloadSettings();

// How many folder listings the layer has read so far (the case-insensitive lookups reuse
// them; tests check that).
long W16ListingReads();
