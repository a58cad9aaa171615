#!/usr/bin/env bash
# Starts a single-node Slurm cluster (munged, slurmctld and slurmd as this user, ports on the
# loopback, everything in a scratch folder), renders a 3 s film at 160x90 in three parts with
# scripts/render-film.slurm (a job array and a join job that depends on it), and checks that it
# is the film GNU parallel makes with scripts/render-film: the same decoded pictures and sound.
# The cluster is stopped afterwards. Exits 77 (skipped) with the reason when Slurm or munge is
# not installed or the cluster does not come up on this machine.
# Usage: film_slurm.sh VORBEL_BINARY SOURCE_DIR
set -uo pipefail
binary=$(realpath "$1")
source_dir=$(realpath "$2")
unset DISPLAY WAYLAND_DISPLAY
export VORBEL="$binary"

for tool in munged slurmctld slurmd sbatch squeue sinfo; do
  if ! command -v "$tool" >/dev/null && [ ! -x "/usr/sbin/$tool" ]; then
    echo "SKIPPED: $tool is not installed (scripts/deps installs slurm-wlm and munge)"
    exit 77
  fi
done
export PATH="$PATH:/usr/sbin"

work=$(mktemp -d)
cluster="$work/cluster"
fail=0
stop_cluster() {
  local pidfile pid
  for pidfile in "$cluster/slurmd.pid" "$cluster/slurmctld.pid" "$cluster/munge/munged.pid"; do
    [ -s "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  done
}
cleanup() {
  stop_cluster
  if [ "$fail" -ne 0 ]; then
    for f in "$work"/*.txt "$work"/*.log "$cluster"/*.log; do
      [ -e "$f" ] && { echo "--- $(basename "$f")"; grep -v '^Loading node' "$f" | tail -n 15; }
    done
  fi
  rm -rf "$work"
}
trap cleanup EXIT
check() {  # check CONDITION_STATUS MESSAGE
  if [ "$1" -ne 0 ]; then echo "FAILED: $2"; fail=1; fi
}
skip() {  # skip REASON LOG
  echo "SKIPPED: $1"
  [ -e "$2" ] && tail -n 20 "$2"
  exit 77
}
free_port() {  # a port on the loopback that nothing listens on
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "$port"; return; fi
  done
}

# munge with a key of its own, on a socket of its own.
mkdir -p "$cluster/munge" "$cluster/state" "$cluster/spool"
chmod 755 "$work" "$cluster"
chmod 700 "$cluster/munge"
head -c 1024 /dev/urandom >"$cluster/munge/munge.key"
chmod 400 "$cluster/munge/munge.key"
munged --force --socket="$cluster/munge/munge.sock" --key-file="$cluster/munge/munge.key" \
  --log-file="$cluster/munged.log" --pid-file="$cluster/munge/munged.pid" \
  --seed-file="$cluster/munge/munged.seed" || skip "munged does not start here" "$cluster/munged.log"

# One node, this machine under its own name, both daemons as this user, no cgroups.
host=$(hostname -s)
controller_port=$(free_port)
node_port=$(free_port)
cat >"$cluster/slurm.conf" <<CONF
ClusterName=vorbeltest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=$(id -un)
SlurmdUser=$(id -un)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
AuthInfo=socket=$cluster/munge/munge.sock
CredType=cred/munge
StateSaveLocation=$cluster/state
SlurmdSpoolDir=$cluster/spool
SlurmctldPidFile=$cluster/slurmctld.pid
SlurmdPidFile=$cluster/slurmd.pid
SlurmctldLogFile=$cluster/slurmctld.log
SlurmdLogFile=$cluster/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=film Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$cluster/slurm.conf"
slurmctld -c -i || skip "slurmctld does not start here" "$cluster/slurmctld.log"
slurmd || skip "slurmd does not start here" "$cluster/slurmd.log"
deadline=$((SECONDS + 60))
until [ "$(sinfo -h -o %T 2>/dev/null)" = idle ]; do
  [ $SECONDS -lt $deadline ] || skip "the Slurm node does not become idle: $(sinfo -h -o %T 2>&1)" "$cluster/slurmd.log"
  sleep 0.5
done

mkdir "$work/assets"
for entry in "$source_dir"/assets/*; do ln -s "$entry" "$work/assets/"; done
cp "$(dirname "$0")/small.ini" "$work/"
cd "$work"
film_options=(--settings small.ini --fps 30 --size 160x90 --to 3)

"$source_dir/scripts/render-film.slurm" film.mp4 --parts 3 "${film_options[@]}" </dev/null >submit.txt 2>&1
check $? "render-film.slurm did not submit"
array=$(sed -n 's/^Submitted 3 parts of film.mp4 as job array \([0-9]*\) and the join as job \([0-9]*\).*/\1/p' submit.txt)
join=$(sed -n 's/^Submitted 3 parts of film.mp4 as job array \([0-9]*\) and the join as job \([0-9]*\).*/\2/p' submit.txt)
[ -n "$array" ] && [ -n "$join" ]
check $? "no job ids in: $(cat submit.txt)"
deadline=$((SECONDS + 900))
while [ -n "$(squeue -h -j "$array,$join" 2>/dev/null)" ] && [ $SECONDS -lt $deadline ]; do sleep 1; done
[ -z "$(squeue -h -j "$array,$join" 2>/dev/null)" ]
check $? "the jobs did not end within 15 minutes"
for k in 1 2 3; do
  grep -q "^Recorded part $k/3, frames $(((k - 1) * 30)) to $((k * 30 - 1)), film.part-$k-of-3.mp4" "film.slurm-${array}_$k.log"
  check $? "array task $k did not record its part"
done
grep -q "^Joined film.mp4: 3.00 s, 90 frames at 30 fps, 160x90, 3 parts" "film.slurm-$join.log"
check $? "the join job did not join the film"

# The same film through GNU parallel.
"$source_dir/scripts/render-film" parallel.mp4 --jobs 2 --parts 3 "${film_options[@]}" </dev/null >parallel.txt 2>&1
check $? "render-film (GNU parallel) failed"
ffmpeg -v error -i film.mp4 -f framemd5 - >slurm.md5 2>&1
ffmpeg -v error -i parallel.mp4 -f framemd5 - >parallel.md5 2>&1
[ "$(grep -c '^0,' slurm.md5)" = 90 ] && cmp -s slurm.md5 parallel.md5
check $? "the Slurm film ($(grep -c '^0,' slurm.md5) frames) differs from the GNU parallel film"
exit $fail
