#!/usr/bin/env bash
# Checks one program's manual page:
#   check_man_page.sh renders <page>
#       groff formats the page without a single warning;
#   check_man_page.sh matches-help <program> <command> <page>
#       the page's OPTIONS and ARGUMENTS list what the program's --help
#       lists, in the same order and with the same value names.
# A <command> of "-" is a page without its program; a missing <page> a
# program without its page.
set -euo pipefail

# The rows of one heading ("Options:") of the help: each row's first column,
# the names and the value, up to the two spaces before what it says.
help_rows() {
    local heading=$1
    awk -v heading="$heading" '
        $0 == heading { inside = 1; next }
        inside && /^  / { sub(/^ +/, ""); sub(/  .*/, ""); print; next }
        inside { exit }'
}

# The tags of the .TP entries of one section of the page, as --help writes
# them: \fIvalue\fR as <value>, \- as -, fonts dropped.
page_rows() {
    local section=$1
    awk -v section="$section" '
        /^\.SH/ { inside = ($0 == ".SH " section); next }
        inside && tag { print; tag = 0; next }
        inside && /^\.TP/ { tag = 1 }' |
        sed -E -e 's/^\.B +//' -e 's/^\.I +(.*)$/\\fI\1\\fR/' -e 's/\\fI([^\\]*)\\f[RP]/<\1>/g' \
            -e 's/\\f[BRIP]//g' -e 's/\\-/-/g'
}

compare() {
    local what=$1 from_help=$2 from_page=$3
    if [[ $from_help != "$from_page" ]]; then
        echo "The page's $what do not match --help."
        diff <(echo "$from_help") <(echo "$from_page") --label "--help" --label "$page" || true
        return 1
    fi
}

mode=$1
shift
case $mode in
renders)
    page=$1
    warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
    if [[ -n $warnings ]]; then
        echo "groff warns about $page:"
        echo "$warnings"
        exit 1
    fi
    ;;
matches-help)
    program=$1 command=$2 page=$3
    [[ $command != - ]] || { echo "$page documents $program, which is no program of the build:" \
        "orvane_program($program) installs one"; exit 1; }
    [[ -f $page ]] || { echo "$program has no manual page: write man/$program.1"; exit 1; }
    help=$("$command" --help)
    status=0
    compare options "$(help_rows Options: <<<"$help")" "$(page_rows OPTIONS <"$page")" || status=1
    compare arguments "$(help_rows Arguments: <<<"$help")" "$(page_rows ARGUMENTS <"$page")" || status=1
    [[ -n $(help_rows Options: <<<"$help") ]] || { echo "--help of $program lists no option"; status=1; }
    exit $status
    ;;
*)
    echo "Usage: check_man_page.sh renders <page> | matches-help <program> <command> <page>"
    exit 2
    ;;
esac
