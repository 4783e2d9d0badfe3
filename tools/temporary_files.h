// The builder's temporary files (an output's OUTPUT.XXXXXX.part, a set's volumes until all
// are whole, a folder's zip where it keeps its name), on one list that a signal ending the
// program removes first.
#pragma once
#include <string>

// The signals that end the program from outside (ending_signals.h: SIGINT, SIGTERM, SIGHUP,
// SIGUSR1...), unless the caller ignores one, as nohup does SIGHUP, remove the listed files,
// then end the program as they would have. SIGXFSZ is ignored: a write past a file-size limit
// fails as on a full disk, with a message, instead of ending the program.
void RemoveTemporariesOnSignals();

// A new file from *name, a pattern with XXXXXX followed by suffixLength more characters
// (mkostemps), put on the list; *name becomes its name. The descriptor, or -1 with errno.
int CreateTemporary(std::string* name, int suffixLength);
// The file removed, and off the list.
void RemoveTemporary(const std::string& name);
// The file renamed to path and off the list; false (still on it) with errno.
bool RenameTemporary(const std::string& name, const std::string& path);
// Whatever stands at path renamed to a fresh name beside it (PATH.XXXXXX.old), *aside then;
// true with *aside empty when nothing stands there, false with errno. The file moved aside is
// not the program's own and so not on the list: no signal removes it.
bool SetAside(const std::string& path, std::string* aside);

// While held, the caught signals wait: what is done in between (a set's renames) is done
// whole. Holds nest.
void HoldSignals();
void ReleaseSignals();
