#!/usr/bin/env bash
# The README's two commands on a Debian 12 with nothing installed: a root made
# by mmdebstrap (the variant important, with sudo, git and ca-certificates
# only) from this system's Debian sources, into which the source tree's HEAD
# commit is cloned twice. On two processors, a user with sudo rights runs
# `bash scripts/run.sh --output=x.gif` (status 0 and a GIF), then root runs
# `bash scripts/test.sh` in a clone of its own, only root can read, with this
# test left out (FLAG_SKIP_FRESH=1). Whatever happens, every process left in
# the root is ended, its mounts let go and the root removed, also when the
# SECONDS it is given are nearly over (ctest's timeout would kill it before
# it could). The steps' time limits stay in the foreground, so that Ctrl-C
# reaches what they run. The mounts are made in a mount namespace of the
# test's own: they end with it however it ends, and nothing outside, such as
# `rm -rf build`, ever walks into this machine's /dev or /sys through them.
# Usage: fresh_root.sh SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
source_dir=$1 work_dir=$2
deadline=$((SECONDS + $3 - 60))
commit=${FLAG_FRESH_COMMIT:-$(git -C "$source_dir" rev-parse HEAD)}
[ "$(id -u)" -eq 0 ] || exec sudo env FLAG_FRESH_COMMIT="$commit" bash "$0" "$@"
[ -n "${FLAG_FRESH_NAMESPACE:-}" ] ||
    exec unshare --mount --propagation private env FLAG_FRESH_NAMESPACE=1 FLAG_FRESH_COMMIT="$commit" bash "$0" "$@"
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
bundle=/etc/ssl/certs/ca-certificates.crt

mkdir -p "$work_dir"
# What a run that was killed left behind; its mounts went with it.
rm -rf --one-file-system "$work_dir"/root.*
root=$(mktemp -d -p "$(cd "$work_dir" && pwd -P)" root.XXXXXX)
mounts=(proc sys dev dev/pts dev/shm)
mounted=()
in_root() {
    local pid
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$root" ] && echo "$pid"
    done
    return 0
}
clean_up() {
    local status=$? pids index
    pids=$(in_root)
    if [ -n "$pids" ]; then
        echo "Ending what was left running in the root: $(echo $pids)"
        kill -KILL $pids 2>/dev/null || true
        while [ -n "$(in_root)" ]; do sleep 0.1; done
    fi
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount "$root/${mounted[index]}" || umount --lazy "$root/${mounted[index]}"
    done
    # Only once nothing of the host is mounted in it.
    if ! findmnt --list --noheadings --output TARGET | grep -q "^$root/"; then
        rm -rf --one-file-system "$root"
    else
        echo "flag: $root still has mounts; it is left as it is" >&2
        status=1
    fi
    exit "$status"
}
trap clean_up EXIT
trap 'exit 1' INT TERM HUP

timed() {
    local what=$1 started=$SECONDS
    shift
    echo "=== $what"
    "$@"
    echo "=== $what: $((SECONDS - started)) s"
}

make_root() {
    # mmdebstrap makes the folder itself.
    rmdir "$root"
    timeout --foreground $((deadline - SECONDS)) mmdebstrap --quiet --variant=important --include=sudo,git,ca-certificates \
        bookworm "$root" "$sources"
    for mount in "${mounts[@]}"; do
        mount --bind "/$mount" "$root/$mount"
        mounted+=("$mount")
    done
    # The name service of this machine, whose network and host name the root shares.
    cp -L /etc/resolv.conf /etc/hosts "$root/etc/"
    # The network's own certificate authority, as this machine has it.
    compgen -G '/usr/local/share/ca-certificates/*' >/dev/null &&
        cp /usr/local/share/ca-certificates/* "$root/usr/local/share/ca-certificates/"
    chroot "$root" update-ca-certificates >/dev/null
    chroot "$root" useradd --create-home --shell /bin/bash tester
    echo 'tester ALL=(ALL:ALL) NOPASSWD: ALL' >"$root/etc/sudoers.d/tester"
    chmod 0440 "$root/etc/sudoers.d/tester"
    for home in /home/tester /root; do
        git -c safe.directory='*' clone --quiet --no-checkout "$source_dir" "$root$home/flag"
        git -C "$root$home/flag" checkout --quiet --detach "$commit"
    done
    chroot "$root" chown -R tester:tester /home/tester/flag
    chmod 0700 "$root/root"
}

# A login's environment, nothing of this one's, on two processors as the
# smallest machine the README's commands are promised on.
run_in_root() {
    local user=$1 home=$2
    shift 2
    timeout --foreground $((deadline - SECONDS)) taskset -c 0,1 chroot "$root" runuser -u "$user" -- \
        env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin NODE_EXTRA_CA_CERTS="$bundle" \
        FLAG_SKIP_FRESH=1 bash -c "cd ~/flag && $*"
}

timed "a fresh Debian 12 root" make_root
timed "bash scripts/run.sh --output=x.gif, as a user with sudo" \
    run_in_root tester /home/tester bash scripts/run.sh --output=x.gif
[ "$(head -c 6 "$root/home/tester/flag/x.gif")" = GIF89a ] || { echo "flag: run.sh wrote no GIF" >&2; exit 1; }
timed "bash scripts/test.sh, as root" run_in_root root /root bash scripts/test.sh
