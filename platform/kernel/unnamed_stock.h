// Unnamed files made ahead, on a thread of their own, in the folder the run writes into: the
// host spends most of a small file's creation allocating its inode, and an unnamed file is
// the same whether it was made a moment ago or just now. One folder is stocked at a time.
#pragma once
#include <memory>

struct FolderFd;

// An unnamed file (O_RDWR, mode 0666 less the umask) made ahead in the held folder, or -1:
// then the caller makes the file itself. A folder is stocked once it has asked for many files
// in a row; a folder removed since it was opened is never served.
int TakeStockedFile(const std::shared_ptr<FolderFd>& folder);

// Stops the thread and closes what it made: at the end of a run, and by itself at exit.
// While the thread runs the process must not fork (a child would find the stock's lock as the
// thread left it); the program starts others only by posix_spawn, which executes at once, and
// the stock's descriptors are close-on-exec.
void StopStock();
