#!/bin/sh
# Replays a fuzz target on its seeds and on the findings saved in fuzz/findings/<target>/,
# without a fuzzing engine.   replay_test.sh TARGET BUILD_DIR SOURCE_DIR
set -e
target=$1 build=$2 src=$3
. "$src/fuzz/seed_kind.sh"
kind=$(seed_kind "$target")
seeds="$build/fuzz-seeds/$target"
rm -rf "$seeds"
corpus="$src/../shared/corpus"
[ -d "$corpus" ] || { echo "no corpus at $corpus: generated seeds only"; corpus=; }
python3 "$src/fuzz/make_seeds.py" "$kind" "$seeds" --mksfx "$build/mksfx" ${corpus:+--corpus "$corpus"}
set -- "$seeds"
[ -d "$src/fuzz/findings/$target" ] && set -- "$@" "$src/fuzz/findings/$target"
"$build/fuzz/${target}_replay" "$@"
