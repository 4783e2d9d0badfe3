// A file is written under a temporary name beside its own and takes its name only once it is
// complete and checked, so a failed entry never leaves a partial file under an entry's name
// and the file it replaces stays as it was until then.
#pragma once

// A name for the temporary file in the folder of path (a DOS path) that nothing bears yet;
// temp: at least 260 bytes. False when no such name fits.
bool TemporaryNameBeside(const char* path, char* temp);
// The checked file takes its name, replacing what stands there (a read-only file too);
// false when it cannot, the temporary file then removed.
bool CommitFile(const char* temp, const char* path);
// Removes a temporary file this run created (nothing when it does not exist).
void DiscardFile(const char* temp);
