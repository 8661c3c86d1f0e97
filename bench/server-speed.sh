#!/usr/bin/env bash
# The reference server's read and write speed, one binary against another on the same seeded data:
#   bench/server-speed.sh OLD_BINARY NEW_BINARY [children] [records]
# Seeds one data folder through the API with the old binary (bench/seed-server.mjs), copies it for each
# binary, and for each one measures GET /stats/overview at 1 and 8 connections, POST /characters/learn at
# 8 connections, then the overview of one child with 100,000 answers. Runs are taken in turns.
set -euo pipefail
cd "$(dirname "$0")/.."
old=$1
new=$2
children=${3:-1000}
records=${4:-100}
load=build/bench/mingtu-server-load
work=$(mktemp -d /tmp/mingtu-speed.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

start() {  # binary data-dir -> sets $port (not in a subshell: the pid must reach stop_all)
  rm -f "$2.port"
  "$1" --port 0 --data-dir "$2" --password-iterations 100000 >"$2.port" 2>"$2.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$2.port" ] && break; sleep 0.1; done
  port=$(head -1 "$2.port")
}
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; pids=(); }

start "$old" "$work/seed"
node bench/seed-server.mjs --port "$port" --data-dir "$work/seed" --children "$children" --records "$records" --out "$work/targets.txt" >/dev/null
stop_all
cp -a "$work/seed" "$work/old"
cp -a "$work/seed" "$work/new"

run() {  # name binary dir mode connections requests [target args...]
  local name=$1 bin=$2 dir=$3 mode=$4 conns=$5 reqs=$6
  shift 6
  start "$bin" "$dir"
  printf '%-4s ' "$name"
  "$load" --port "$port" --ca "$dir/tls/ca.pem" --mode "$mode" --connections "$conns" --requests "$reqs" "$@" || true
  stop_all
}
for round in 1 2; do
  for which in old new; do
    bin=$old; [ "$which" = new ] && bin=$new
    run "$which" "$bin" "$work/$which" overview 1 5000 --targets "$work/targets.txt"
    run "$which" "$bin" "$work/$which" overview 8 20000 --targets "$work/targets.txt"
    run "$which" "$bin" "$work/$which" learn 8 5000 --targets "$work/targets.txt"
  done
done
# One child with 100,000 answers (its token is the first target's).
read -r token child user < "$work/targets.txt"
for which in old new; do
  bin=$old; [ "$which" = new ] && bin=$new
  run "$which" "$bin" "$work/$which" learn 8 100000 --token "$token" --child "$child" --user "$user" >/dev/null
done
for which in old new; do
  bin=$old; [ "$which" = new ] && bin=$new
  echo "one child with 100,000 more answers:"
  run "$which" "$bin" "$work/$which" overview 1 2000 --token "$token" --child "$child" --user "$user"
done
