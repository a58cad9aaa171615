#!/usr/bin/env bash
# Renders the demo as a film on a Slurm cluster: one array task per part, then a join job that
# runs once every part has succeeded.
#   scripts/render-film.slurm FILM [--parts N] [--sbatch OPTION]... [vorbel options]
# submits both jobs from the current folder (which every node must see at the same path, as
# this repository) and prints their ids. --parts defaults to 16. Each --sbatch OPTION goes to
# the array's sbatch (e.g. --sbatch --cpus-per-task=8); sbatch's input variables such as
# SBATCH_PARTITION and SBATCH_TIMELIMIT apply to both jobs. Every other option (--settings,
# --fps, --size, --from, --to, --quality, a scene) goes to each part unchanged. The logs are
# FILM.slurm-JOB_TASK.log beside the film.
# The program is $VORBEL if set, else build/vorbel of this repository, else vorbel on the PATH.
#SBATCH --job-name=vorbel-film
set -euo pipefail
usage() { sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }

# Inside the jobs: the same script, called by Slurm with the part (from the array index) or the
# join to run.
if [ "${1:-}" = --run-part ]; then
  shift
  film=$1 parts=$2
  shift 2
  exec "$VORBEL" --record "$film" --segment "$SLURM_ARRAY_TASK_ID/$parts" "$@"
fi
if [ "${1:-}" = --run-join ]; then
  exec "$VORBEL" --join "$2"
fi

[ $# -ge 1 ] || usage
film=$1; shift
case "$film" in -*) usage ;; esac
parts=16
options=()
array_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --parts) [ $# -ge 2 ] || usage; parts=$2; shift 2 ;;
    --sbatch) [ $# -ge 2 ] || usage; array_options+=("$2"); shift 2 ;;
    --record|--segment|--join) echo "ERROR: render-film.slurm sets $1 itself"; exit 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
[[ "$parts" =~ ^[1-9][0-9]*$ ]] || { echo "ERROR: --parts must be a whole number above 0, not '$parts'"; exit 2; }

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vorbel=${VORBEL:-}
if [ -z "$vorbel" ]; then
  if [ -x "$repo/build/vorbel" ]; then vorbel=$repo/build/vorbel; else vorbel=$(command -v vorbel || true); fi
fi
[ -n "$vorbel" ] || { echo "ERROR: no vorbel program: build it (scripts/build build Release) or set VORBEL"; exit 1; }
export VORBEL
VORBEL=$(realpath "$vorbel")
command -v sbatch >/dev/null || { echo "ERROR: sbatch is not installed (Slurm's client)"; exit 1; }

log="${film%.*}.slurm-%A_%a.log"
array=$(sbatch --parsable --chdir="$PWD" --export=ALL --array="1-$parts" --output="$log" \
  "${array_options[@]}" "$repo/scripts/render-film.slurm" --run-part "$film" "$parts" "${options[@]}")
array=${array%%;*}
join=$(sbatch --parsable --chdir="$PWD" --export=ALL --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --job-name=vorbel-join --output="${film%.*}.slurm-%j.log" "$repo/scripts/render-film.slurm" --run-join "$film")
join=${join%%;*}
echo "Submitted $parts parts of $film as job array $array and the join as job $join (after all parts succeed)"
echo "Follow them with: squeue -j $array,$join"
