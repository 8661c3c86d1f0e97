#!/usr/bin/env bash
# The reference server side by side in one run: SQLite with one instance, PostgreSQL with one and with two
# instances (connections alternate between them), and as the floor a static file of the same size as an
# overview answer served over TLS by nginx, all on loopback with the same certificate.
#   bench/server-side-by-side.sh [children] [records]      (default 10000 × 100)
# Seeds a SQLite data folder through the API (bench/seed-server.mjs), copies it into PostgreSQL with
# `mingtu-server copy-to`, then measures GET /daily-plans/current, GET /stats/overview and
# POST /characters/learn at 1, 8 and 64 connections. Runs itself under scripts/with-postgres.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${MINGTU_TEST_POSTGRES:-}" ]; then exec scripts/with-postgres "$0" "$@"; fi
children=${1:-10000}
records=${2:-100}
server=build/server/mingtu-server
load=build/bench/mingtu-server-load
threads=72  # every connection its own worker: the blocking layer's limit is not what is measured here
work=$(mktemp -d /tmp/mingtu-side.XXXXXX)
chmod 755 "$work"
pids=()
stop_all() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; pids=(); }
trap 'stop_all; [ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT

start() {  # log-name args... -> sets $port (not in a subshell: the pid must reach stop_all)
  local name=$1
  shift
  rm -f "$work/$name.port"
  "$server" --port 0 --password-iterations 100000 --threads "$threads" "$@" >"$work/$name.port" 2>"$work/$name.log" &
  pids+=($!)
  for _ in $(seq 300); do [ -s "$work/$name.port" ] && break; sleep 0.1; done
  port=$(head -1 "$work/$name.port")
}

data=$work/data
start seed --data-dir "$data"
t0=$(date +%s)
node bench/seed-server.mjs --port "$port" --data-dir "$data" --children "$children" --records "$records" --out "$work/targets.txt" >/dev/null
# Every child's plan of today is made once before the runs, so that the plan runs measure reads.
"$load" --port "$port" --ca "$data/tls/ca.pem" --mode plan --connections 8 --requests "$(wc -l <"$work/targets.txt")" \
  --targets "$work/targets.txt" >/dev/null
read -r token child user < "$work/targets.txt"
curl -s --cacert "$data/tls/ca.pem" -H "Authorization: Bearer $token" "https://127.0.0.1:$port/api/v1/stats/overview?childId=$child" >"$work/floor.json"
stop_all
echo "seeded $children children × $records records in $(( $(date +%s) - t0 )) s"

url="$MINGTU_TEST_POSTGRES/bench"
psql -q "$MINGTU_TEST_POSTGRES/postgres" -c "CREATE DATABASE bench" >/dev/null
t0=$(date +%s)
"$server" copy-to "$url" --data-dir "$data" | grep -E '^(learning_records|accounts|children):'
echo "copied into PostgreSQL in $(( $(date +%s) - t0 )) s"

# The floor: nginx with the server's own certificate.
mkdir -p "$work/www" "$work/nginx"
cp "$work/floor.json" "$work/www/floor.json"
chmod -R a+rX "$work/www"
floor_port=$((20000 + RANDOM % 40000))
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 8;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$floor_port ssl;
    ssl_certificate $data/tls/server.pem;
    ssl_certificate_key $data/tls/server-key.pem;
    keepalive_requests 1000000;
    location / { root $work/www; default_type application/json; }
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/error.log" &
nginx_pid=$!
sleep 1

declare -A floor
measure() {  # label mode connections ports [target args...]
  local label=$1 mode=$2 conns=$3 ports=$4
  shift 4
  local reqs=$(( conns == 1 ? 3000 : conns == 8 ? 20000 : 40000 ))
  local line
  line=$("$load" --ports "$ports" --ca "$data/tls/ca.pem" --mode "$mode" --connections "$conns" --requests "$reqs" "$@" || true)
  local rate p50 p99
  rate=$(sed -E 's/.* ([0-9]+) req\/s.*/\1/' <<<"$line")
  p50=$(sed -E 's/.*p50 ([0-9.]+) ms.*/\1/' <<<"$line")
  p99=$(sed -E 's/.*p99 ([0-9.]+) ms.*/\1/' <<<"$line")
  local fails
  fails=$(sed -E 's/.*failures ([0-9]+).*/\1/' <<<"$line")
  if [ "$label" = floor ]; then floor[$conns]=$rate; fi
  local ratio
  ratio=$(awk -v a="$rate" -v b="${floor[$conns]:-0}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '| %s | %s | %d | %s | %s | %s | %s | %s |\n' "$label" "$mode" "$conns" "$rate" "$p50" "$p99" "$ratio" "$fails"
}

echo "| Setup | Request | Connections | req/s | p50 ms | p99 ms | ratio to floor | failures |"
echo "|---|---|---:|---:|---:|---:|---:|---:|"
for c in 1 8 64; do measure floor file "$c" "$floor_port" --path /floor.json; done
kill "$nginx_pid"; wait "$nginx_pid" 2>/dev/null || true

run_setup() {  # label ports-of-instances...
  local label=$1 ports=$2
  for mode in plan overview learn; do
    for c in 1 8 64; do measure "$label" "$mode" "$c" "$ports" --targets "$work/targets.txt"; done
  done
}
start sqlite --data-dir "$data"
run_setup "SQLite, 1 instance" "$port"
stop_all
start pg1 --data-dir "$data" --database "$url"
run_setup "PostgreSQL, 1 instance" "$port"
stop_all
start pg1 --data-dir "$data" --database "$url"
p1=$port
start pg2 --data-dir "$data" --database "$url"
run_setup "PostgreSQL, 2 instances" "$p1,$port"
stop_all
