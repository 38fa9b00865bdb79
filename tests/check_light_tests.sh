#!/usr/bin/env bash
# Fails when a test binary that should start light loads FFmpeg, GDAL or Qt:
# every case of it is a process of its own, and those libraries (with the
# hundreds behind them) cost each case a quarter of a second to load.
# Usage: check_light_tests.sh BINARY ...
set -euo pipefail
heavy='lib(avformat|avcodec|avutil|swscale|gdal|Qt[0-9][A-Za-z]*)\.so'
status=0
for binary in "$@"; do
    loaded=$(ldd "$binary")
    if grep -qE "$heavy" <<<"$loaded"; then
        echo "$(basename "$binary") loads what its cases do not need:"
        grep -oE "$heavy[.0-9]*" <<<"$loaded" | sort -u | sed 's/^/  /'
        status=1
    else
        echo "$(basename "$binary"): $(wc -l <<<"$loaded") libraries, none of FFmpeg, GDAL or Qt"
    fi
done
exit $status
