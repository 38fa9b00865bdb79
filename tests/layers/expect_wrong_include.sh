#!/usr/bin/env bash
# Runs the check of the layers on TREE, whose one wrong include is
# io/frame_names.cpp's of pipeline/stage.h: the check must fail naming that
# include alone, and pass on the same tree without it.
# Usage: expect_wrong_include.sh CHECK TREE
set -uo pipefail
check=$1 tree=$2

output=$(bash "$check" "$tree")
status=$?
if [ $status -eq 0 ]; then
    echo "the check passed a tree with a wrong include"
    exit 1
fi
if [ "$(cut -d: -f1 <<<"$output")" != "io/frame_names.cpp includes pipeline/stage.h" ]; then
    echo "the check named other includes than the wrong one:"
    echo "$output"
    exit 1
fi

copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$tree"/. "$copy"
rm "$copy/io/frame_names.cpp"
if ! output=$(bash "$check" "$copy"); then
    echo "the check failed a tree whose includes all keep to the layers:"
    echo "$output"
    exit 1
fi
echo "the check fails on the wrong include alone"
