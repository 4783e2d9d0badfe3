#!/bin/sh
# Runs each fuzz target of a fuzz build for a bounded time:
#   run_fuzz.sh FUZZ_BUILD SOURCE_DIR SECONDS [TARGET...]      (targets: trailer inflate inflate64 extract)
# The codecs target (the library decoders) runs only when named: its seeds and findings are
# replayed by the suite, and the run of make test stays at four targets.
# Seeds come from fuzz/make_seeds.py (and ../shared/corpus when it is there); the corpus each
# target grows is kept in FUZZ_BUILD/fuzz-corpus/TARGET for the next run. A finding is saved in
# FUZZ_BUILD/fuzz-findings/TARGET/ and fails the run; the log is FUZZ_BUILD/fuzz-logs/TARGET.log.
set -e
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) seconds=$3
shift 3
[ $# -gt 0 ] || set -- trailer inflate inflate64 extract
. "$src/fuzz/seed_kind.sh"
corpus="$src/../shared/corpus"
[ -d "$corpus" ] || { echo "no corpus at $corpus: generated seeds only"; corpus=; }
# The sandbox the targets write into; memory-backed where there is /dev/shm (3 times faster).
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm || base=${TMPDIR:-/tmp}
sandbox=$(mktemp -d "$base/sfxfuzz-XXXXXX")
trap 'rm -rf "$sandbox"' EXIT
status=0
for target in "$@"; do
    program="$build/fuzz/${target}_fuzz"
    [ -x "$program" ] || { echo "$target: $program not built"; status=1; continue; }
    kind=$(seed_kind "$target")
    # Long enough for a few entries or blocks; high-ratio streams stay quick.
    [ "$kind" = sfx ] && max_len=32768 || max_len=16384
    seeds="$build/fuzz-seeds/$target" work="$build/fuzz-corpus/$target"
    findings="$build/fuzz-findings/$target" log="$build/fuzz-logs/$target.log"
    rm -rf "$seeds"
    mkdir -p "$work" "$findings" "$(dirname "$log")"
    python3 "$src/fuzz/make_seeds.py" "$kind" "$seeds" --mksfx "$build/mksfx" \
        ${corpus:+--corpus "$corpus"} >/dev/null
    set -- "$work" "$seeds"
    [ -d "$src/fuzz/findings/$target" ] && set -- "$@" "$src/fuzz/findings/$target"
    dict="$src/fuzz/${kind%64}.dict"  # Deflate64 takes deflate's words
    [ -f "$dict" ] || dict=
    # A target may limit the size of the files it writes (extract's limit stands for a full
    # disk): libFuzzer leaves the signal of a write past it to the target (-handle_xfsz=0,
    # else it ends the run as a finding), and the log is written by a reader of a pipe, not by
    # the target, which would stop writing it at the limit.
    pipe="$sandbox/$target.pipe"
    mkfifo "$pipe"
    cat "$pipe" >"$log" &
    reader=$!
    if SFX_FUZZ_TMP="$sandbox/$target" "$program" -max_total_time="$seconds" -timeout=30 \
           -rss_limit_mb=2560 -handle_xfsz=0 -max_len=$max_len -print_final_stats=1 \
           -artifact_prefix="$findings/" ${dict:+-dict="$dict"} "$@" >"$pipe" 2>&1; then
        result=ok
    else
        result=FINDING
        status=1
    fi
    wait $reader
    rm -f "$pipe"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    size=$(ls "$work" | wc -l)
    echo "fuzz $target: $result, ${runs:-?} runs in ${seconds}s (${speed:-?}/s), corpus $size inputs"
    if [ $result != ok ]; then
        grep -E 'FUZZ FINDING|ERROR: |SUMMARY|runtime error|Test unit written' "$log" | head -20
        echo "full log: $log"
    fi
done
exit $status
