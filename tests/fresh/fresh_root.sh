#!/usr/bin/env bash
# The README's two commands on a Debian 12 with nothing installed: a root made
# by mmdebstrap (the variant important, with sudo, git and ca-certificates
# only) from this system's Debian sources, into which the source tree's HEAD
# commit is cloned twice. On two processors (the first two this script may
# use), a user with sudo rights runs `bash scripts/run.sh --output=x.gif`
# (status 0 and a GIF), then root runs `bash scripts/test.sh` in a clone of
# its own, only root can read, with this test left out (FLAG_SKIP_FRESH=1).
#
# Whatever happens, nothing of the root outlives the run. The script runs as
# the first process of a PID namespace of its own, in a mount namespace of
# its own: when it ends, even by SIGKILL, the kernel ends every process
# started in the root, and the mounts (the host's /dev, /proc of the
# namespace, /sys) go with the namespace, so nothing outside, such as
# `rm -rf build`, ever walks into this machine's /dev or /sys through them.
# Ending normally, it ends what is left, lets its mounts go and removes its
# root, also when the SECONDS it is given are nearly over (ctest's timeout
# would kill it before it could). Each run has a folder of its own, locked
# while the run lives; a later run removes only the folders whose lock is
# free, whose run has ended. The steps' time limits stay in the foreground,
# so that Ctrl-C reaches what they run.
# Usage: fresh_root.sh SOURCE_DIR WORK_DIR SECONDS
set -euo pipefail
source_dir=$1 work_dir=$2
deadline=$((SECONDS + $3 - 60))
commit=${FLAG_FRESH_COMMIT:-$(git -C "$source_dir" rev-parse HEAD)}
[ "$(id -u)" -eq 0 ] || exec sudo env FLAG_FRESH_COMMIT="$commit" bash "$0" "$@"
# The first process of its own PID namespace, whose end ends every other.
[ $$ -eq 1 ] && [ "${FLAG_FRESH_NAMESPACE:-}" = 1 ] ||
    exec unshare --pid --kill-child --mount-proc --propagation private \
        env FLAG_FRESH_NAMESPACE=1 FLAG_FRESH_COMMIT="$commit" bash "$0" "$@"
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
bundle=/etc/ssl/certs/ca-certificates.crt

# The seconds left before the deadline; none left is a failure, never a step
# without a limit.
seconds_left() {
    local left=$((deadline - SECONDS))
    if [ "$left" -le 0 ]; then
        echo "flag: the fresh root's time is up" >&2
        return 1
    fi
    echo "$left"
}

# Whether anything is mounted at or below the folder, its name taken as it
# is; where the mounts cannot be listed, as though something were.
has_mounts() {
    local targets target
    targets=$(findmnt --raw --noheadings --output TARGET) || return 0
    while read -r target; do
        [[ $target == "$1" || $target == "$1"/* ]] && return 0
    done <<<"$targets"
    return 1
}

mkdir -p "$work_dir"
work_dir=$(cd "$work_dir" && pwd -P)
# The lock is taken under a name no other run looks at and then given its
# own, so that a run is never seen without it.
run_dir=$(mktemp -d -p "$work_dir" run.XXXXXX)
exec {lock}>"$run_dir/lock.taking"
flock "$lock"
mv "$run_dir/lock.taking" "$run_dir/lock"
root=$run_dir/root

# What runs that were killed left behind: their lock is free.
for stale in "$work_dir"/run.*/lock; do
    [ -e "$stale" ] || continue
    stale_dir=${stale%/lock}
    [ "$stale_dir" != "$run_dir" ] || continue
    if flock --nonblock "$stale" true && ! has_mounts "$stale_dir"; then
        echo "Removing $stale_dir, left by a run that has ended"
        rm -rf --one-file-system "$stale_dir"
    fi
done

mounts=(proc sys dev dev/pts dev/shm)
mounted=()
# Every process of the namespace but this one.
others() {
    local entry pid
    for entry in /proc/[0-9]*; do
        pid=${entry#/proc/}
        [ "$pid" = $$ ] || [ "$pid" = "$BASHPID" ] || echo "$pid"
    done
}
clean_up() {
    local status=$? pids index waited
    pids=$(others)
    if [ -n "$pids" ]; then
        echo "Ending what was left running: $(echo $pids)"
        kill -KILL -1 2>/dev/null || true
        for ((waited = 0; waited < 300; waited++)); do
            [ -n "$(others)" ] || break
            sleep 0.1
        done
        [ -z "$(others)" ] || echo "flag: still running after 30 s: $(echo $(others))" >&2
    fi
    for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
        umount "$root/${mounted[index]}" || umount --lazy "$root/${mounted[index]}"
    done
    # Only once nothing of the host is mounted in it.
    if ! has_mounts "$run_dir"; then
        rm -rf --one-file-system "$run_dir"
    else
        echo "flag: $run_dir still has mounts; it is left as it is" >&2
        status=1
    fi
    exit "$status"
}
trap clean_up EXIT
trap 'exit 1' INT TERM HUP

# The first two processors this script may use.
processors() {
    local allowed range first last n found=()
    allowed=$(taskset --cpu-list --pid $$)
    IFS=, read -ra ranges <<<"${allowed##*: }"
    for range in "${ranges[@]}"; do
        first=${range%-*} last=${range#*-}
        for ((n = first; n <= last && ${#found[@]} < 2; n++)); do
            found+=("$n")
        done
    done
    local IFS=,
    echo "${found[*]}"
}
two_processors=$(processors)

timed() {
    local what=$1 started=$SECONDS
    shift
    echo "=== $what"
    "$@"
    echo "=== $what: $((SECONDS - started)) s"
}

make_root() {
    local left
    left=$(seconds_left)
    timeout --foreground "$left" mmdebstrap --quiet --variant=important --include=sudo,git,ca-certificates \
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
# smallest machine the README's commands are promised on. The root is thrown
# away, so its tests may install the package there (FLAG_MAY_INSTALL=1).
run_in_root() {
    local user=$1 home=$2 left
    shift 2
    left=$(seconds_left)
    timeout --foreground "$left" taskset -c "$two_processors" chroot "$root" runuser -u "$user" -- \
        env -i HOME="$home" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin NODE_EXTRA_CA_CERTS="$bundle" \
        FLAG_SKIP_FRESH=1 FLAG_MAY_INSTALL=1 bash -c "cd ~/flag && $*"
}

timed "a fresh Debian 12 root" make_root
timed "bash scripts/run.sh --output=x.gif, as a user with sudo" \
    run_in_root tester /home/tester bash scripts/run.sh --output=x.gif
[ "$(head -c 6 "$root/home/tester/flag/x.gif")" = GIF89a ] || { echo "flag: run.sh wrote no GIF" >&2; exit 1; }
timed "bash scripts/test.sh, as root" run_in_root root /root bash scripts/test.sh
