#!/usr/bin/env bash
# The presence service to try on one machine: the demo's game servers (zentar-gamesim, ports
# 27015-27019, live player lists), zentar-presence reading the demo site's launcher.json, and
# Debian's nginx from deploy/nginx/zentar.conf serving the site and proxying /api/ to it, all on
# loopback and as the current user. Prints the addresses and what to try, then runs until Ctrl+C.
# Expects make build-linux done.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/linux
tmp=$(mktemp -d)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# The demo's servers on free ports (make run may hold 27015-27019), the site's copy pointed at them.
site=$tmp/site
cp -r tools/demo/site "$site"
python3 - tools/gamesim/demo.json "$tmp/servers.json" "$site/launcher/launcher.json" <<'PY'
import json, socket, sys
servers = json.load(open(sys.argv[1]))
doc = json.load(open(sys.argv[3]))
moved = {}
for s in servers:
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
        u.bind(('127.0.0.1', 0))
        moved[f"127.0.0.1:{s['port']}"] = f"127.0.0.1:{u.getsockname()[1]}"
        s['port'] = u.getsockname()[1]
for s in doc.get('servers', []):
    s['ip'] = moved.get(s.get('ip'), s.get('ip'))
json.dump(servers, open(sys.argv[2], 'w'), ensure_ascii=False)
json.dump(doc, open(sys.argv[3], 'w'), ensure_ascii=False, indent=1)
PY
source scripts/servers.sh
start_server "$build/tools/zentar-gamesim" --servers "$tmp/servers.json" --control
[ -n "$server_port" ] || { echo "Симулятор игровых серверов не запустился"; exit 1; }
pids+=("$server_pid")

"$build/zentar-presence" --config "$site/launcher/launcher.json" --listen 127.0.0.1:0 --round 5 \
  --port-file "$tmp/presence.port" 2>"$tmp/presence.log" &
pids+=("$!")
for _ in $(seq 1 100); do [ -s "$tmp/presence.port" ] && break; sleep 0.1; done
presence=$(cat "$tmp/presence.port")

port=$(free_port)
mkdir -p "$tmp/nginx"
sed -e "s|root /srv/zentar/site;|root $site;|" -e "/listen \[::\]:80;/d" \
  -e "s|listen 80;|listen 127.0.0.1:$port;|" -e "s|server 127.0.0.1:8090;|server 127.0.0.1:$presence;|" \
  deploy/nginx/zentar.conf >"$tmp/nginx/zentar.conf"
user=""
[ "$(id -u)" -eq 0 ] && user="user root;"
cat >"$tmp/nginx/nginx.conf" <<CONF
$user
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log warn;
events { worker_connections 1024; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log $tmp/nginx/access.log;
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
sleep 6  # the first round (a silent demo server costs its 2.5 s deadline)

base=http://127.0.0.1:$port
mkdir -p "$tmp/cli"
cp "$build/zentar-cli" "$tmp/cli/"
printf '{"api_base": "%s"}' "$base" >"$tmp/cli/launcher.cfg"
printf '{"nick":"Игрок","friends":["Полярник","ghost_tver","Гость"]}' >"$tmp/cli/launcher_state.json"

echo "Сайт и сервис: $base (nginx), демон: http://127.0.0.1:$presence"
echo
echo "== zentar-cli friends (друзья: Полярник, ghost_tver, Гость)"
(cd "$tmp/cli" && ./zentar-cli friends) || true
echo
echo "== curl -s -X POST $base/api/launcher -d '{\"act\":\"friends_online\",\"nicks\":[\"ПОЛЯРНИК\"]}'"
curl -s -X POST "$base/api/launcher" -d '{"act":"friends_online","nicks":["ПОЛЯРНИК"]}'
echo
echo
echo "Попробуйте: curl -s $base/api/servers | python3 -m json.tool"
echo "            curl -s $base/metrics"
echo "            curl -sI $base/launcher/launcher.json"
echo "Журнал демона: $tmp/presence.log. Ctrl+C — остановить всё."
tail -f "$tmp/presence.log" &
pids+=("$!")
wait "${pids[1]}"
