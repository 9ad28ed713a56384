#!/usr/bin/env bash
# The demo: a local web service with the demo site, and the launcher's start-up against it,
# run headless through zentar-cli (the launcher folder gets a launcher.cfg pointing there).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

demo=$root/build/demo
mkdir -p "$demo"
cp build/linux/zentar-cli "$demo/zentar-cli"

source scripts/servers.sh
web="" sim="" server_pid=""
# Set before the first server starts: whatever has started is stopped however the demo ends.
stop_servers() {
  local p
  for p in $web $sim $server_pid; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
}
trap stop_servers EXIT
start_server build/linux/tools/zentar-web --site tools/demo/site
web=$server_pid port=$server_port
[ -n "$port" ] || { echo "Демо-сервис не запустился"; exit 1; }
# The demo site's game servers (127.0.0.1:27015-27019), answered by the simulator. The port file
# is written only once every server holds its port, so an empty one means a port was taken.
start_server build/linux/tools/zentar-gamesim --servers tools/gamesim/demo.json --control
sim=$server_pid
[ -n "$server_port" ] || { echo "Симулятор игровых серверов не запустился (порты 27015–27019 заняты?)"; exit 1; }
echo "Демо-сервис: http://127.0.0.1:$port"
printf '{"api_base": "http://127.0.0.1:%s/"}' "$port" >"$demo/launcher.cfg"
# A profile with friends (two of them play on the demo servers), so the friends check has answers.
[ -f "$demo/launcher_state.json" ] || printf '{"nick":"Игрок","friends":["Полярник","ghost_tver","Гость"]}' >"$demo/launcher_state.json"

echo
echo "== zentar-cli start cs16://127.0.0.1:27015"
"$demo/zentar-cli" start cs16://127.0.0.1:27015
echo
echo "== zentar-cli status"
"$demo/zentar-cli" status
echo
echo "== zentar-cli friends"
"$demo/zentar-cli" friends
echo
echo "== журнал запуска (build/demo/launcher.log)"
tail -n 3 "$demo/launcher.log"
