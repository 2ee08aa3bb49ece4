#!/usr/bin/env bash
# Builds everything and runs every test: first the normal build (with a minute
# each of the window and the terminal, memcheck runs, the page in headless
# Chromium, FLAG.COM in DOSBox and Bochs, the Debian package built, checked
# by lintian and unpacked, its as-installed tests run by autopkgtest, built
# again to the same bytes, and the README's two commands on a fresh Debian 12
# root), then the Linux program's tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang), with a short run of the keystroke
# reader's fuzzer. FLAG_SKIP_FRESH=1 leaves out the fresh root (the ctest
# label fresh). The sanitized build runs even where a normal test failed, so
# that one run says all that fails. Says how long each step took, and the
# longest tests.
set -euo pipefail
cd "$(dirname "$0")/.."
groups=(build check package autopkgtest tests clang dos web browser)
leave_out=()
if [ "${FLAG_SKIP_FRESH:-}" = 1 ]; then
    leave_out=(--label-exclude fresh)
else
    groups+=(fresh)
fi

log=$(mktemp)
steps=() step=
started=$SECONDS
failed=
timed() {
    step=$1 started=$SECONDS
    shift
    "$@"
    steps+=("$(printf '%6d s  %s' $((SECONDS - started)) "$step")")
    step=
}
report() {
    local status=$?
    rm -f "$log"
    [ -z "$step" ] || steps+=("$(printf '%6d s  %s, where it stopped' $((SECONDS - started)) "$step")")
    [ -z "$failed" ] || steps+=("        failed: $failed")
    echo "test.sh, where the time went:"
    printf '%s\n' "${steps[@]}"
    exit $status
}
trap report EXIT

# ctest in the folder given, then its ten longest tests (read to the end, as
# head would leave sort writing into a closed pipe); a failure is remembered
# for the end.
tests() {
    local folder=$1
    shift
    (cd "$folder" && ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "$@") | tee "$log" ||
        failed+="${failed:+, }the tests in $folder"
    echo "The longest tests in $folder:"
    sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 s  \1/p' "$log" | sort -rn | sed -n 1,10p
}
sanitized_build() {
    CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFLAG_SANITIZE=ON -DFLAG_FUZZ=ON >/dev/null
    cmake --build build-sanitize --parallel "$(nproc)"
}

timed "installing what is missing" bash scripts/install-deps.sh "${groups[@]}"
timed "building" bash scripts/build.sh --tests
timed "the tests" tests build "${leave_out[@]}"
timed "the sanitized build" sanitized_build
timed "the sanitized tests" tests build-sanitize --label-exclude soak
[ -z "$failed" ]
