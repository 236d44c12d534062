#!/usr/bin/env bash
# Runs a command on a busy machine: busy loops beside it, FACTOR per core
# (default 2), and a stream of short-lived processes, as a build makes.
#   scripts/load.sh [-x FACTOR] -- COMMAND [ARGS...]
# Exits with the command's status. Everything it started ends with it: when
# the command ends, on SIGINT, SIGTERM or SIGHUP (the command gets the same
# signal first), and, should this script be killed outright, within a
# fraction of a second, as each load process watches that it still runs.
set -u
usage() { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; }
factor=2
while [ $# -gt 0 ]; do
  case "$1" in
    -x) factor=${2:-}; shift 2 || { usage >&2; exit 64; } ;;
    --) shift; break ;;
    -h|--help) usage; exit 0 ;;
    *) echo "load.sh: unexpected argument \"$1\" (see --help)" >&2; exit 64 ;;
  esac
done
if ! [[ "$factor" =~ ^[1-9][0-9]*$ ]]; then
  echo "load.sh: -x needs a whole number of busy loops per core, not \"$factor\"" >&2
  exit 64
fi
[ $# -gt 0 ] || { echo "load.sh: no command given (see --help)" >&2; exit 64; }

me=$$
loads=()
# Each load process checks now and then that this script is still its
# parent (not merely that its pid runs: pids come round again soon on a busy
# machine), with builtins, cheap beside the loop it interrupts.
ours() {
  local stat
  read -r stat < "/proc/$BASHPID/stat" || return 1
  stat=${stat##*) }
  set -- $stat
  [ "$2" = "$me" ]
}
busy() {
  while ours; do
    for ((i = 0; i < 50000; i++)); do :; done
  done
}
churn() {
  while ours; do
    for j in 1 2 3 4; do /bin/true & done
    wait
  done
}

command_pid=""
finish() {
  local status=$1
  trap - INT TERM HUP
  kill "${loads[@]}" 2>/dev/null
  wait "${loads[@]}" 2>/dev/null
  exit "$status"
}
on_signal() {
  local name=$1 number=$2
  if [ -n "$command_pid" ]; then
    kill "-$name" "$command_pid" 2>/dev/null
    wait "$command_pid" 2>/dev/null
  fi
  finish $((128 + number))
}
trap 'on_signal INT 2' INT
trap 'on_signal TERM 15' TERM
trap 'on_signal HUP 1' HUP

n=$(( $(nproc) * factor ))
for ((k = 0; k < n; k++)); do busy & loads+=($!); done
churn & loads+=($!)
echo "load.sh: $n busy loops and a stream of short processes beside: $*" >&2

# Started as a job of its own, so that it takes SIGINT as a foreground
# command would (an asynchronous command of a script ignores it), and, where
# setpriv can, told to end should this script be killed outright.
# The death signal is asked for only once the command's process runs, so a
# kill of this script before that would go unseen: the command looks that its
# parent is still this script after asking, and else does not start.
deathsig=()
if setpriv --help 2>/dev/null | grep -q -- --pdeathsig; then
  deathsig=(setpriv --pdeathsig TERM -- bash -c '[ "$PPID" = "$1" ] || exit 1; shift; exec "$@"' load.sh "$me")
fi
set -m
"${deathsig[@]}" "$@" &
command_pid=$!
set +m
# wait returns early when a trapped signal arrives; the trap then ends all.
while :; do
  wait "$command_pid"
  status=$?
  if ! kill -0 "$command_pid" 2>/dev/null; then
    break
  fi
done
command_pid=""
finish "$status"
