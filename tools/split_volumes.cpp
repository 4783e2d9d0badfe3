// Split mode: the archive spread over several volume files.
#include <cstdio>

#include "tools/mksfx.h"

int BuildMultiVolume(const MksfxOptions&) {
    fprintf(stderr, "mksfx: --split is not available yet\n");
    return MksfxFailed;
}
