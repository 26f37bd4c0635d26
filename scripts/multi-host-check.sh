#!/bin/bash
# One board shared by the nodes of two hosts over GlusterFS: run by hand, as
# root, on a machine with glusterfs-server (apt-get install glusterfs-server).
# Not part of the test command.
#
#   scripts/multi-host-check.sh [--default] [--rounds N] [--nodes N]
#
# Two hosts are made as network namespaces joined by a veth pair (their
# addresses exist only inside them), each with a mount namespace of its own
# in which its glusterd (-N), its brick, its state directories and its FUSE
# mount of one replica 2 volume live. The script then
#  - checks the locks across the two mounts: a write lock through one mount
#    is refused through the other at each offset the program locks, for
#    open-file-description and classic locks; a waiting lock is granted soon
#    after the release; the lock of a killed holder is freed;
#  - shows what zemot --check says of the volume;
#  - runs the nodes: N per host at once (default 8) plus one caller who drops
#    on both hosts at once, for a number of rounds (default 10), once with a
#    Hudson base and once with a JAM base, then one more round with every
#    node alone, one after the other;
#  - reports what was lost, doubled or inconsistent in ZEMOT.DAT, ZEMOT.USR
#    and the message base, and the time of a run alone and in a round.
# It does so with the strict profile (the client's caches off), and with
# --default also with GlusterFS's default options. Everything it made is
# taken down at the end: its processes ended by their ids, the mounts, the
# namespaces, the work directory.
set -u

ROOT=$(cd "$(dirname "$0")/.." && pwd)
ROUNDS=10
NODES=8
PROFILES=(strict)
while [ $# -gt 0 ]; do
    case "$1" in
        --default) PROFILES=(strict default) ;;
        --rounds) ROUNDS=$2; shift ;;
        --nodes) NODES=$2; shift ;;
        *) echo "usage: $0 [--default] [--rounds N] [--nodes N]" >&2; exit 2 ;;
    esac
    shift
done
[ "$(id -u)" = 0 ] || { echo "$0: run it as root" >&2; exit 2; }
command -v glusterd >/dev/null || { echo "$0: needs glusterfs-server" >&2; exit 2; }

WORK=$(mktemp -d /tmp/zemot-multihost-XXXXXX)
MNT=$WORK/mnt
TAG=zm$$
HOSTS=(a b)
declare -A ADDR=([a]=10.213.0.1 [b]=10.213.0.2) HOLDER=() GLUSTERD=()
VOLUME=zemot
FAILED=0

say() { echo "== $*"; }
# A command inside host $1's network and mount namespaces.
on() { local host=$1; shift; nsenter -t "${HOLDER[$host]}" -m -n -- "$@"; }

# The processes of a host: those in its mount namespace, the holder last.
host_pids() {
    local ns pid
    ns=$(readlink "/proc/${HOLDER[$1]}/ns/mnt")
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [ "$pid" = "${HOLDER[$1]}" ] && continue
        [ "$(readlink "/proc/$pid/ns/mnt" 2>/dev/null)" = "$ns" ] && echo "$pid"
    done
}

end_pids() {
    [ $# -eq 0 ] && return
    kill -TERM "$@" 2>/dev/null
    for _ in $(seq 50); do
        local alive=0 pid
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ $alive = 0 ] && return
        sleep 0.1
    done
    kill -KILL "$@" 2>/dev/null
}

teardown() {
    local host
    for host in "${HOSTS[@]}"; do
        [ -n "${HOLDER[$host]:-}" ] || continue
        on "$host" umount "$MNT" 2>/dev/null || on "$host" umount -l "$MNT" 2>/dev/null
        end_pids $(host_pids "$host")
        end_pids "${HOLDER[$host]}"
    done
    for host in "${HOSTS[@]}"; do ip netns del "$TAG$host" 2>/dev/null; done
    rm -rf "$WORK"
}
trap teardown EXIT
trap 'exit 130' INT TERM

say "building the program and the board tool in $WORK/build"
cmake -S "$ROOT" -B "$WORK/build" -DZEMOT_BENCH=ON >/dev/null &&
    cmake --build "$WORK/build" -j 6 --target zemot bench_multi_host_board >/dev/null || exit 1
ZEMOT=$WORK/build/zemot
TOOL=$WORK/build/bench_multi_host_board

say "two hosts: network namespaces ${TAG}a and ${TAG}b, ${ADDR[a]} and ${ADDR[b]}"
for host in "${HOSTS[@]}"; do ip netns add "$TAG$host" || exit 1; done
ip link add "${TAG}va" type veth peer name "${TAG}vb" || exit 1
for host in "${HOSTS[@]}"; do
    ip link set "${TAG}v$host" netns "$TAG$host"
    ip -n "$TAG$host" addr add "${ADDR[$host]}/24" dev "${TAG}v$host"
    ip -n "$TAG$host" link set "${TAG}v$host" up
    ip -n "$TAG$host" link set lo up
    mkdir -p "$WORK/$host/lib" "$WORK/$host/log" "$MNT"
    # The holder keeps the host's mount namespace; everything of the host is
    # started inside it by nsenter.
    ip netns exec "$TAG$host" unshare --mount --propagation private sleep infinity </dev/null >/dev/null 2>&1 &
    HOLDER[$host]=$!
done
sleep 0.3
for host in "${HOSTS[@]}"; do
    # glusterd keeps its socket in /run and its state in /var/lib/glusterd:
    # each host gets its own.
    on "$host" sh -c "mount -t tmpfs -o mode=755 zemot-run /run && mkdir /run/gluster &&
                      mount --bind $WORK/$host/lib /var/lib/glusterd && mount --bind $WORK/$host/log /var/log/glusterfs" ||
        exit 1
    on "$host" glusterd -N </dev/null >"$WORK/$host/glusterd.out" 2>&1 &
    GLUSTERD[$host]=$!
done
for _ in $(seq 50); do
    on a gluster --mode=script peer probe "${ADDR[b]}" >/dev/null 2>&1 && break
    sleep 0.2
done
for _ in $(seq 50); do
    on a gluster --mode=script peer status 2>/dev/null | grep -q "Peer in Cluster (Connected)" && break
    sleep 0.2
done
if ! on a gluster --mode=script peer status | grep -q "Peer in Cluster (Connected)"; then
    echo "peer probe failed:"
    on a gluster --mode=script peer probe "${ADDR[b]}"
    on a gluster --mode=script peer status
    exit 1
fi

# A fresh replica 2 volume with the profile's options, mounted on both hosts.
make_volume() {
    local profile=$1 host options=""
    rm -rf "$WORK/a/brick" "$WORK/b/brick"
    on a gluster --mode=script volume create $VOLUME replica 2 "${ADDR[a]}:$WORK/a/brick" "${ADDR[b]}:$WORK/b/brick" \
        force >/dev/null || return 1
    if [ "$profile" = strict ]; then
        local option
        for option in performance.write-behind performance.stat-prefetch performance.quick-read \
                      performance.open-behind cluster.eager-lock; do
            on a gluster --mode=script volume set $VOLUME "$option" off >/dev/null || return 1
        done
        options=direct-io-mode=enable,attribute-timeout=0,entry-timeout=0,negative-timeout=0
    fi
    on a gluster --mode=script volume start $VOLUME >/dev/null || return 1
    for host in "${HOSTS[@]}"; do
        for _ in $(seq 30); do
            on "$host" mount -t glusterfs ${options:+-o $options} "${ADDR[$host]}:/$VOLUME" "$MNT" 2>/dev/null && break
            sleep 0.5
        done
        on "$host" mountpoint -q "$MNT" || { echo "mount on host $host failed"; return 1; }
    done
}

drop_volume() {
    local host
    for host in "${HOSTS[@]}"; do on "$host" umount "$MNT" 2>/dev/null || on "$host" umount -l "$MNT"; done
    on a gluster --mode=script volume stop $VOLUME force >/dev/null
    on a gluster --mode=script volume delete $VOLUME >/dev/null
}

expect() {  # what, wanted, got
    if [ "$2" = "$3" ]; then echo "   ok      $1: $3"; else echo "   WRONG   $1: $3 (wanted $2)"; FAILED=1; fi
}

check_locks() {
    local file=$MNT/LOCKTEST offset kind
    on a sh -c ": > $file"
    for kind in ofd classic; do
        for offset in 0 406 0x40000005 0x7FFFFFFF 0x100000010; do
            local flag=""
            [ $kind = classic ] && flag=classic
            rm -f "$WORK/hold.in" "$WORK/hold.out"
            mkfifo "$WORK/hold.in"
            on a "$TOOL" lock-hold "$file" $offset $flag <"$WORK/hold.in" >"$WORK/hold.out" &
            local holder=$!
            exec 3>"$WORK/hold.in"
            for _ in $(seq 50); do grep -q held "$WORK/hold.out" 2>/dev/null && break; sleep 0.1; done
            expect "$kind lock at $offset through host a, tried through host b" "refused EAGAIN" \
                "$(on b "$TOOL" lock-try "$file" $offset $flag)"
            exec 3>&-
            wait $holder
            expect "$kind lock at $offset after the release" granted "$(on b "$TOOL" lock-try "$file" $offset $flag)"
        done
    done
    # A waiting lock, and the lock of a killed holder.
    rm -f "$WORK/hold.in" "$WORK/hold.out"
    mkfifo "$WORK/hold.in"
    on a "$TOOL" lock-hold "$file" 406 <"$WORK/hold.in" >"$WORK/hold.out" &
    local holder=$!
    exec 3>"$WORK/hold.in"
    for _ in $(seq 50); do grep -q held "$WORK/hold.out" 2>/dev/null && break; sleep 0.1; done
    local released
    on b "$TOOL" lock-try "$file" 406 wait >"$WORK/wait.out" 3>&- &
    local waiter=$!
    sleep 1
    released=$(date +%s%3N)
    exec 3>&-
    wait $holder
    wait $waiter
    local granted
    granted=$(awk '{print $6}' "$WORK/wait.out")
    if [ -n "$granted" ]; then
        echo "   ok      a waiting lock through host b: granted $((granted - released)) ms after the release on host a"
    else
        echo "   WRONG   a waiting lock through host b: $(cat "$WORK/wait.out")"
        FAILED=1
    fi
    rm -f "$WORK/hold.in"
    mkfifo "$WORK/hold.in"
    on a "$TOOL" lock-hold "$file" 0 <"$WORK/hold.in" >"$WORK/hold.out" &
    holder=$!
    exec 3>"$WORK/hold.in"
    for _ in $(seq 50); do grep -q held "$WORK/hold.out" 2>/dev/null && break; sleep 0.1; done
    kill -KILL $holder
    wait $holder 2>/dev/null
    exec 3>&-
    expect "the lock of a holder killed on host a, tried through host b" granted "$(on b "$TOOL" lock-try "$file" 0)"
    on a rm -f "$file"
}

# One run of node $2 on host $1 of the board in $3; its exit status and time
# in ms go to $4.time, its output to $4.out.
node_run() {
    local host=$1 task=$2 board=$3 result=$4
    on "$host" env -i PATH=/usr/bin:/bin ZEMOT_DRIVE_C="$board" RA='C:\RA' ZEMOT_HOME="$board/zemot" TASK="$task" \
        bash -c 'cd "$ZEMOT_DRIVE_C/work" && s=$(date +%s%N) && "$0" >"$1.out" 2>&1; rc=$?; e=$(date +%s%N);
                 echo "$rc $(( (e - s) / 1000000 ))" >"$1.time"' "$ZEMOT" "$result"
}

host_of() { [ "$1" -le $((NODES + 1)) ] && echo a || echo b; }

# Times in ms of the result files: "n runs, median m ms, max x ms".
times_of() {
    cat "$@" | awk '{print $2}' | sort -n | awk '{t[NR]=$1} END {printf "%d runs, median %d ms, max %d ms", NR, t[int((NR+1)/2)], t[NR]}'
}

run_board() {
    local profile=$1 kind=$2 board=$MNT/$1-$2 round task
    local tasks=$((2 * NODES + 2))
    on a "$TOOL" layout "$board" "$kind" $((ROUNDS + 1)) "$NODES" || return 1
    mkdir -p "$WORK/results/$profile-$kind"
    # What --check says of the volume, once per profile.
    if [ "$kind" = H ]; then
        echo "   zemot --check on host a:"
        on a env -i PATH=/usr/bin:/bin ZEMOT_DRIVE_C="$board" RA='C:\RA' ZEMOT_HOME="$board/zemot" TASK=1 "$ZEMOT" --check |
            grep -E "ZEMOT.DAT: |MSGINFO.BBS of|GlusterFS at" | sed 's/^/      /'
    fi
    local results=$WORK/results/$profile-$kind
    for round in $(seq "$ROUNDS"); do
        on a "$TOOL" round "$board" "$round" "$NODES"
        local runs=()
        for task in $(seq $tasks); do
            node_run "$(host_of "$task")" "$task" "$board" "$results/round$round.$task" &
            runs+=($!)
        done
        wait "${runs[@]}"
    done
    round=$((ROUNDS + 1))
    on a "$TOOL" round "$board" "$round" "$NODES"
    for task in $(seq $tasks); do node_run "$(host_of "$task")" "$task" "$board" "$results/alone.$task"; done
    local failures
    failures=$(cat "$results"/*.time | awk '$1 != 0' | wc -l)
    echo "   $profile profile, $( [ "$kind" = H ] && echo Hudson || echo JAM ):"
    echo "      runs that did not exit 0: $failures"
    echo "      in a round of $tasks: $(times_of "$results"/round*.time)"
    echo "      alone: $(times_of "$results"/alone.*.time)"
    local check
    check=$(on b "$TOOL" check "$board" "$kind" $((ROUNDS + 1)) "$NODES")
    local status=$?
    echo "$check" | sed 's/^/      /'
    [ $status = 0 ] && [ "$failures" = 0 ] || { [ "$profile" = strict ] && FAILED=1; }
}

for profile in "${PROFILES[@]}"; do
    say "volume $VOLUME, $profile profile"
    make_volume "$profile" || { FAILED=1; break; }
    if [ "$profile" = strict ]; then
        say "locks across the two mounts"
        check_locks
    fi
    say "$NODES nodes per host and one caller on both, $ROUNDS rounds, then each node alone"
    run_board "$profile" H
    run_board "$profile" J
    drop_volume
done

# Only the strict profile has to keep everything; the default one is run to
# show what it loses.
if [ $FAILED = 0 ]; then say "strict profile: nothing lost, doubled or inconsistent"; else say "FAILED"; fi
exit $FAILED
