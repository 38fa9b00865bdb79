# Sourced by the CI scripts: `timed LABEL COMMAND ...` runs a command as a
# named step and notes its wall time; `print_step_times` prints every step's.
# Where ORVANE_STEP_TIMES names a file, the times are added to it as well, so
# that a script calling others (.ci/run) prints all of their steps at its end.

step_times=()

timed() {
    local label=$1 start=$SECONDS status=0
    shift
    echo "== $label"
    "$@" || status=$?
    local line
    line=$(printf '%-34s %5d s%s' "$label" $((SECONDS - start)) \
        "$([[ $status -eq 0 ]] || echo "  (failed, status $status)")")
    step_times+=("$line")
    [[ -z ${ORVANE_STEP_TIMES:-} ]] || echo "$line" >>"$ORVANE_STEP_TIMES"
    echo "== $label: done in $((SECONDS - start)) s"
    return $status
}

print_step_times() {
    echo "== wall time of each step"
    printf '%s\n' "${step_times[@]}"
}
