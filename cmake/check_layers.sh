#!/usr/bin/env bash
# Fails when a file includes a header of a layer above its own, or of a
# program's folder from anywhere else: the libraries stand on each other in
# one order (README.md, Layout), and an include that runs the other way ties
# a lower library to a higher one before any link notices.
# Reads the quoted includes of each folder of ROOT (a source tree) and of its
# tests; tests/<folder>/ holds to the rules of <folder>, and may include
# tests/support too. Prints each wrong include.
# Usage: check_layers.sh ROOT
set -euo pipefail
root=${1:?usage: check_layers.sh ROOT}

programs="scenes batch plot sheet tools bench"
# What each folder may include besides itself.
declare -A may_include=(
    [base]=""
    [replicas]="base"
    [formats]="base"
    [io]="base replicas"
    [pipeline]="base replicas io formats"
    [vision]="base replicas io formats pipeline"
    [command_line]="base"
    [pictures]="base replicas io formats"
    [app]="base replicas io formats pipeline vision command_line"
    # The tests' shared helpers serve the tests of the layers below app/, the
    # fuzzers feed those layers, and the end-to-end tests run every program.
    [tests/support]="base replicas io formats pipeline vision"
    [tests/fuzz]="base replicas io formats pipeline vision tests/support"
    [tests/e2e]="base replicas io formats pipeline vision command_line pictures app $programs tests/support"
)
for program in $programs; do
    may_include[$program]="base replicas io formats pipeline vision command_line pictures"
done
# Single files allowed an include more than their folder, and why: the stage
# bound times orvane's own driver, fed from frames decoded beforehand; the walk
# timing builds against earlier revisions too, which kept the run's process
# settings in the driver.
declare -A file_may_include=(
    [bench/stage_bound.cpp]="app/driver.h"
    [bench/walk_timing.cpp]="app/run_setup.h"
)

# The rules of a folder: its own, or for tests/<folder>/ those of <folder>.
rules_of() {
    local folder=$1
    if [[ -v may_include[$folder] ]]; then
        echo "${may_include[$folder]}"
    else
        echo "${may_include[${folder#tests/}]} tests/support"
    fi
}

status=0
folders=$(printf '%s\n' "${!may_include[@]}" | grep -v '^tests/' | sort)
for folder in $folders $(printf 'tests/%s\n' $folders) tests/support tests/fuzz tests/e2e; do
    [ -d "$root/$folder" ] || continue
    rules=$(rules_of "$folder")
    while IFS= read -r -d '' file; do
        relative=${file#"$root"/}
        while IFS= read -r target; do
            case $target in
                */*) ;;
                *) continue ;; # beside the file itself
            esac
            # A test names the shared helpers by their way from its folder.
            [[ $folder == tests/* && $target == ../support/* ]] && target=tests/support/${target#../support/}
            layer=${target%%/*}
            [[ $layer == tests ]] && layer=tests/$(cut -d/ -f2 <<<"$target")
            [[ $layer == "${folder#tests/}" || " $rules " == *" $layer "* ]] && continue
            [[ " ${file_may_include[$relative]:-} " == *" $target "* ]] && continue
            echo "$relative includes $target: $folder/ may include only ${rules:-its own headers}${rules:+ and itself}"
            status=1
        done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/p' "$file")
    done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
done
exit $status
