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
"$out/setup.exe"
