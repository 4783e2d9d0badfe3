/*
 * Keeps a fault and a call count for each kind of file call; arming one raises the shared flag
 * that lets the header's inline check reach the count.
 */
#include "platform/kernel/file_faults.h"

#include <signal.h>
#include <unistd.h>

bool fileFaultsArmed = false;
int signalWhenNamed = 0;

namespace {

struct Armed {
    bool on = false;
    FileFault fault{};
    long seen = 0;  // calls of the kind since it was armed
};
Armed armed[FileCallKinds];
long fired = 0;

}  // namespace

void ArmFileFault(const FileFault& fault) {
    armed[static_cast<int>(fault.call)] = {true, fault, 0};
    fileFaultsArmed = true;
}

// Leaves a signal set by SignalWhenNamed waiting.
void DisarmFileFaults() {
    for (Armed& a : armed) a = {};
    fileFaultsArmed = false;
    fired = 0;
}

long FileFaultsFired() { return fired; }

void SignalWhenNamed(int signal) { signalWhenNamed = signal; }

void SendSignalWhenNamed() {
    const int signal = signalWhenNamed;
    // Cleared first, so a name made while the signal is handled sends no second one.
    signalWhenNamed = 0;
    kill(getpid(), signal);
}

uint16_t CountFileCall(FileCall call, LONG* written) {
    Armed& a = armed[static_cast<int>(call)];
    if (!a.on) return 0;
    long index = a.seen++;
    if (index < a.fault.after || (a.fault.repeat == FaultOnce && index > a.fault.after)) return 0;
    fired++;
    if (written) {
        // With written 100 and 40 bytes asked for, 40 still go out.
        LONG first = a.fault.written < *written ? a.fault.written : *written;
        *written = index == a.fault.after ? first : 0;
    }
    return a.fault.error;
}
