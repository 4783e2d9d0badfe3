#!/bin/sh
# Runs four replays of a fuzz target at once with one SFX_FUZZ_TMP, as the jobs of libFuzzer's
# -fork and -jobs do: each must pass on its own sandbox and leave nothing behind.
#   parallel_test.sh TARGET BUILD_DIR SOURCE_DIR
set -e
target=$1 build=$2 src=$3
. "$src/fuzz/seed_kind.sh"
seeds="$build/fuzz-seeds/$target-parallel"
rm -rf "$seeds"
python3 "$src/fuzz/make_seeds.py" "$(seed_kind "$target")" "$seeds" --mksfx "$build/mksfx" >/dev/null
shared=$(mktemp -d)
trap 'rm -rf "$shared"' EXIT
pids=
for job in 1 2 3 4; do
    SFX_FUZZ_TMP="$shared" "$build/fuzz/${target}_replay" "$seeds" "$seeds" "$seeds" &
    pids="$pids $!"
done
status=0
for pid in $pids; do wait "$pid" || status=1; done
[ $status = 0 ] || { echo "a parallel replay failed"; exit 1; }
left=$(ls -A "$shared")
[ -z "$left" ] || { echo "left in the shared sandbox: $left"; exit 1; }
echo "4 parallel replays passed"
