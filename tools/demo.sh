#!/bin/sh
# Packs a small sample folder into a self-extractor and runs it.
set -e
build=${1:-build}
out=$build/demo
rm -rf "$out" && mkdir -p "$out/sample/docs"
echo "Hello from the sample archive." > "$out/sample/readme.txt"
seq 1 2000 > "$out/sample/docs/numbers.txt"
(cd "$out/sample" && zip -q -r ../sample.zip .)
"$build/mksfx" --stub "$build/sfxstub" --title "Sample Archive" \
    --text "This self-extractor holds a small sample." --dest "" --open readme.txt \
    -o "$out/setup.exe" "$out/sample.zip"
echo "Built $out/setup.exe; running it:"
# The program ends with 1 after a normal run, as a Windows program's WinMain does.
status=0
"$out/setup.exe" || status=$?
[ "$status" = 1 ] || { echo "setup.exe ended with $status" >&2; exit 1; }
