#!/usr/bin/env bash
# The presence service under load, run by hand (make build-linux first): wrk sends friends queries
# of 10 and 100 nicks at 1, 64 and 512 connections to zentar-presence directly and through nginx
# (deploy/nginx/zentar.conf with the bench's own per-address limit: wrk is one address), and, in the
# same run, fetches a static JSON file of the reply's size from the same nginx: the peer. Prints
# requests per second, p50 and p99 latency, the daemon's CPU time per request and its peak memory
# (VmHWM); then one round over 1,000 simulated servers: its time, the daemon's threads and its
# most sockets open at once.
#
# Usage: bench/service_bench.sh [SECONDS per run, default 5]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/linux
secs=${1:-5}
tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Game servers: 20 with 32 players each for the queries; 1,000 for the round.
"$build/tools/zentar-gamesim" --control --port-file "$tmp/sim.port" >/dev/null 2>&1 &
pids+=("$!")
for _ in $(seq 1 100); do [ -s "$tmp/sim.port" ] && break; sleep 0.1; done
python3 - "$(cat "$tmp/sim.port")" "$tmp" <<'PY'
import json, socket, sys
control, tmp = int(sys.argv[1]), sys.argv[2]
def start(server):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(5)
        s.sendto(json.dumps({'op': 'start', 'server': server}).encode(), ('127.0.0.1', control))
        return json.loads(s.recv(65536))['port']
def site(n, players):
    servers = []
    for i in range(n):
        plist = [{'name': f'игрок_{i}_{k}', 'score': k, 'duration': 60} for k in range(players)]
        port = start({'name': f'S{i}', 'challenge': True, 'playerList': plist})
        servers.append({'name': f'Сервер {i}', 'ip': f'127.0.0.1:{port}'})
    return {'servers': servers}
json.dump(site(20, 32), open(f'{tmp}/small.json', 'w'), ensure_ascii=False)
json.dump(site(1000, 16), open(f'{tmp}/big.json', 'w'), ensure_ascii=False)
# Bodies: 10 and 100 nicks, half of them playing.
for n in (10, 100):
    nicks = [f'игрок_{i % 20}_{i}' if i % 2 == 0 else f'нет_{i}' for i in range(n)]
    body = json.dumps({'act': 'friends_online', 'nicks': nicks}, ensure_ascii=False)
    open(f'{tmp}/body{n}.json', 'w').write(body)
    lua = ('wrk.method = "POST"\nwrk.headers["Content-Type"] = "application/json"\n'
           f'wrk.body = [[{body}]]\n')
    open(f'{tmp}/post{n}.lua', 'w').write(lua)
PY

mkdir -p "$tmp/site/launcher"
cp "$tmp/small.json" "$tmp/site/launcher/launcher.json"
"$build/zentar-presence" --config "$tmp/site/launcher/launcher.json" --listen 127.0.0.1:0 \
  --round 15 --port-file "$tmp/presence.port" 2>/dev/null &
daemon=$!
pids+=("$daemon")
for _ in $(seq 1 100); do [ -s "$tmp/presence.port" ] && break; sleep 0.1; done
direct=$(cat "$tmp/presence.port")
for _ in $(seq 1 100); do
  curl -s "http://127.0.0.1:$direct/healthz" | grep -q '"answering":20' && break
  sleep 0.1
done
for n in 10 100; do
  curl -s -X POST --data-binary @"$tmp/body$n.json" "http://127.0.0.1:$direct/api/launcher" \
    >"$tmp/site/static$n.json"
done

port=$(free_port)
mkdir -p "$tmp/nginx"
sed -e "s|root /srv/zentar/site;|root $tmp/site;|" -e "/listen \[::\]:80;/d" \
  -e "s|listen 80;|listen 127.0.0.1:$port;|" -e "s|server 127.0.0.1:8090;|server 127.0.0.1:$direct;|" \
  -e "s|rate=10r/s|rate=1000000r/s|" -e "s|burst=20 nodelay|burst=1000000 nodelay|" \
  deploy/nginx/zentar.conf >"$tmp/nginx/zentar.conf"
# The limit stays in the path (its cost is measured) but never refuses wrk: nginx counts the rate
# in whole milliseconds of its cached clock, so at any rate a burst of 20 refuses the 22nd request
# one worker takes in one turn of its event loop, which 64 connections from one address reach.
grep -q "burst=1000000 nodelay" "$tmp/nginx/zentar.conf" || { echo "the bench's limit was not set" >&2; exit 1; }
user=""
[ "$(id -u)" -eq 0 ] && user="user root;"
cat >"$tmp/nginx/nginx.conf" <<CONF
$user
daemon off;
worker_processes 2;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log warn;
events { worker_connections 4096; }
http {
  include /etc/nginx/mime.types;
  # Only the answers that are not 2xx, with what the daemon said: the bench counts successes.
  map \$status \$zentar_bad { ~^2 0; default 1; }
  log_format zentar_status '\$status upstream=\$upstream_status \$request_uri';
  access_log $tmp/nginx/bad.log zentar_status if=\$zentar_bad;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  include $tmp/nginx/zentar.conf;
}
CONF
nginx -p "$tmp/nginx" -c "$tmp/nginx/nginx.conf" -e "$tmp/nginx/error.log" &
pids+=("$!")
sleep 1

cpu() { awk '{print $14 + $15}' "/proc/$daemon/stat"; }  # clock ticks
tick=$(getconf CLK_TCK)
printf '%-28s %6s %10s %10s %10s %12s %8s\n' "what" "conns" "req/s" "p50" "p99" "CPU µs/req" "non-2xx"
run() {  # NAME CONNS URL [LUA]
  local name=$1 c=$2 url=$3 lua=${4:-} t=2 c0 c1 out rps
  [ "$c" -lt 2 ] && t=1
  c0=$(cpu)
  out=$(wrk -t"$t" -c"$c" -d"${secs}s" --latency ${lua:+-s "$lua"} "$url")
  c1=$(cpu)
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  local total=$(awk '/requests in/ {print $1}' <<<"$out")
  local p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
  local p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  local per="-"
  [[ "$name" == static* ]] || per=$(python3 -c "print(f'{($c1-$c0)/$tick*1e6/max(1,$total):.1f}')")
  local bad=$(awk '/Non-2xx/ {print $5}' <<<"$out")
  local errs=$(awk '/Socket errors/ {print $3 $4 $5 $6 $7 $8 $9 $10}' <<<"$out")
  printf '%-28s %6s %10s %10s %10s %12s %8s %s\n' "$name" "$c" "$rps" "$p50" "$p99" "$per" "${bad:-0}" "$errs"
  if [ -s "$tmp/nginx/bad.log" ]; then  # what nginx answered instead of 2xx, and why
    awk '{print "    " $1, $2 ($1 == 499 ? " (wrk closed these at the end of its run)" : "")}' \
      "$tmp/nginx/bad.log" | sort | uniq -c | sort -rn | head -5
    : >"$tmp/nginx/bad.log"
  fi
}
for n in 10 100; do
  for c in 1 64 512; do
    run "static file ($n-nick reply)" "$c" "http://127.0.0.1:$port/static$n.json"
    run "nginx → daemon, $n nicks" "$c" "http://127.0.0.1:$port/api/launcher" "$tmp/post$n.lua"
    run "daemon direct, $n nicks" "$c" "http://127.0.0.1:$direct/api/launcher" "$tmp/post$n.lua"
  done
done
echo "daemon peak memory (VmHWM): $(awk '/VmHWM/ {print $2, $3}' "/proc/$daemon/status")"

# One round over 1,000 servers: a daemon of its own, its first round timed by the daemon itself.
"$build/zentar-presence" --config "$tmp/big.json" --listen 127.0.0.1:0 --round 3600 \
  --port-file "$tmp/big.port" 2>"$tmp/big.log" &
big=$!
pids+=("$big")
threads=0 sockets=0
for _ in $(seq 1 2000); do
  # A descriptor closed while find reads the folder is no failure of the bench.
  t=$(awk '/Threads/ {print $2}' "/proc/$big/status" 2>/dev/null || true)
  s=$(find "/proc/$big/fd" -lname 'socket:*' 2>/dev/null | wc -l || true)
  [ "${t:-0}" -gt "$threads" ] && threads=$t
  [ "${s:-0}" -gt "$sockets" ] && sockets=$s
  grep -q 'раунд:' "$tmp/big.log" && break
  sleep 0.005
done
echo "round over 1,000 servers: $(grep 'раунд:' "$tmp/big.log" | sed 's/^.*раунд: //')"
echo "  most threads at once: $threads (HTTP pool + main + the round's own); most sockets: $sockets (HTTP listen and pool included)"
echo "  daemon peak memory (VmHWM): $(awk '/VmHWM/ {print $2, $3}' "/proc/$big/status")"
