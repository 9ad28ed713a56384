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
start_server build/linux/tools/zentar-web --site tools/demo/site
web=$server_pid port=$server_port
# The demo site's game servers (127.0.0.1:27015-27019), answered by the simulator.
build/linux/tools/zentar-gamesim --servers tools/gamesim/demo.json >/dev/null &
sim=$!
trap 'kill $web $sim 2>/dev/null; wait $web $sim 2>/dev/null' EXIT
[ -n "$port" ] || { echo "Демо-сервис не запустился"; exit 1; }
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
