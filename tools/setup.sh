#!/bin/sh
# Installs the Debian packages named on the command line that are missing.
missing=""
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    (apt-get install -y --no-install-recommends $missing >/dev/null 2>&1) ||
        (apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends $missing >/dev/null) ||
        { echo "apt-get failed for:$missing" >&2; exit 1; }
else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y$missing" >&2
    exit 1
fi
