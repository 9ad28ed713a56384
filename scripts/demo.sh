#!/usr/bin/env bash
# The demo: a local web service with the demo site and the game-server simulator, the launcher's
# start-up against them through zentar-cli, then the launcher's window itself, zentar.exe under
# Wine, in build/demo beside a launcher.cfg pointing at the service. With a display it opens
# there and the demo ends when the window is closed. Without one it runs on a virtual display:
# it waits for the first status refresh, saves a picture of the window to build/demo/window.png,
# one of the main server's card (shown on a resting pointer) to build/demo/card.png and one of
# the mods page with the packs' covers to build/demo/mods.png, and closes the launcher
# as a player would.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

demo=$root/build/demo
mkdir -p "$demo"
cp build/linux/zentar-cli "$demo/zentar-cli"
cp build/win64/zentar.exe "$demo/zentar.exe"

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
# The site is a copy of tools/demo/site: once the service has its port, the packs get covers at
# absolute addresses with that port (the launcher loads a cover from its address as it stands).
site=$demo/site
rm -rf "$site" "$demo/cache"
cp -r tools/demo/site "$site"
start_server build/linux/tools/zentar-web --site "$site"
web=$server_pid port=$server_port
[ -n "$port" ] || { echo "Демо-сервис не запустился"; exit 1; }
build/linux/tools/zentar-demo-site "$site" "http://127.0.0.1:$port"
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
echo "== zentar-cli check-config http://127.0.0.1:$port (обложки скачиваются и проверяются)"
"$demo/zentar-cli" check-config "http://127.0.0.1:$port"
echo
echo "== zentar-cli start cs16://127.0.0.1:27015"
"$demo/zentar-cli" start cs16://127.0.0.1:27015
echo
echo "== zentar-cli status"
"$demo/zentar-cli" status
echo
echo "== zentar-cli friends"
"$demo/zentar-cli" friends

# The window. Without a display of the user's own, window-env.sh starts a virtual one.
headless=0
[ -n "${DISPLAY:-}" ] || headless=1
source scripts/window-env.sh
wintree() { wine build/win64/tools/wintree/wintree.exe "$@"; }
echo
if [ "$headless" -eq 0 ]; then
  echo "== окно лаунчера (закройте его, чтобы завершить демо)"
  (cd "$demo" && wine zentar.exe) || echo "Лаунчер завершился с кодом $?"
  exit 0
fi

echo "== окно лаунчера (виртуальный экран $DISPLAY)"
(cd "$demo" && exec wine zentar.exe) 2>"$demo/wine-stderr.txt" &
launcher=$!
# Whatever happens below, the launcher does not outlive the demo.
stop_launcher() {
  if kill -0 "$launcher" 2>/dev/null; then
    wine taskkill /f /im zentar.exe >/dev/null 2>&1 || true
    wait "$launcher" 2>/dev/null || true
  fi
}
trap 'stop_launcher; stop_servers; window_env_stop' EXIT
wintree --wait 30 --client >/dev/null || { echo "Окно лаунчера не появилось"; exit 1; }
# The first refresh stores every server's answer at once: one status shown means all are in.
refreshed=0
for _ in $(seq 1 150); do
  if wintree | grep '"name":"serverList"' | grep -qE 'игроков|не отвечает'; then
    refreshed=1
    break
  fi
  sleep 0.2
done
[ "$refreshed" -eq 1 ] || echo "Первое обновление статусов не дождались — снимок как есть"
xid=$(xdotool search --onlyvisible --name '^ЗЕНТАР — CS 1.6$' | tail -n 1)
# The pointer out of the way (no hover), a moment for the last paint, then the picture.
xdotool mousemove 1900 1190
sleep 1
eval "$(xdotool getwindowgeometry --shell "$xid")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$demo/window.png"
echo "Снимок окна: $demo/window.png"
# The main server's card: the pointer rests on its row until the card shows its players.
list=$(wintree | grep '"name":"serverList"' | sed -E 's/.*"screen":\[([0-9-]+),([0-9-]+),.*/\1 \2/')
read -r lx ly <<<"$list"
xdotool mousemove --sync $((lx + 200)) $((ly + 20))
for _ in $(seq 1 50); do
  if wintree | grep '"name":"owned:ZentarCard"' | grep '"visible":true' | grep -q 'Карта:'; then
    break
  fi
  sleep 0.2
done
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$demo/card.png"
echo "Снимок карточки сервера: $demo/card.png"
xdotool mousemove 1900 1190
sleep 0.5
# The mods page (Ctrl+2), its covers loaded from the demo service by now: the cover loader starts
# with the lists, before the first refresh that was waited for above.
xdotool windowfocus --sync "$xid" key ctrl+2
sleep 1
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$demo/mods.png"
echo "Снимок страницы модов: $demo/mods.png"
# Closed as a player closes it: a click on the title bar, then Alt+F4.
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 10)) click 1
xdotool windowfocus --sync "$xid" key alt+F4
status=0
wait "$launcher" || status=$?
echo "Лаунчер закрыт (код $status)"
echo
echo "== журнал запуска (build/demo/launcher.log)"
tail -n 6 "$demo/launcher.log"
