# Sourced by scripts: a display and a Wine prefix for running the launcher's window.
#
# Without a display (or with ZENTAR_XVFB=1) it starts Xvfb on a free display number (1920x1200,
# 24 bits, or ZENTAR_DISPLAY_SIZE) and uses the prefix build/win64/wineprefix-window, where Wine draws its own window
# frames (no window manager runs there). With ZENTAR_DISPLAY_DPI=144 the prefix is a separate one
# set to 150 % scaling. With a display of the user's own (the demo), the prefix
# build/win64/wineprefix-desktop leaves the frames to the user's window manager.
#
# Each prefix is prepared once: Mono and Gecko prompts off (as scripts/wine-env.sh), the
# interface faces pinned to DejaVu Sans (Wine 8 crashes inside gdi32 laying out Cyrillic in an
# editor with some other faces), and Wine's own Tahoma and Marlett copied into the prefix's
# Fonts folder, since Debian's Wine does not scan them where they are installed (without Marlett
# the frame buttons draw as letters). A persistent wineserver keeps start-up times steady; it is
# stopped, with everything still running in the prefix, by window_env_stop, which runs at exit.
#
# Sets DISPLAY, WINEPREFIX, WINEDEBUG (-all,err+seh: the window tests fail on err:seh lines),
# window_env_xvfb_pid and window_env_display.

window_env_xvfb_pid=""
window_env_display=""
window_env_idle_pid=""

window_env_stop() {
  if [ -n "$window_env_idle_pid" ]; then
    kill "$window_env_idle_pid" 2>/dev/null || true
    wait "$window_env_idle_pid" 2>/dev/null || true
    window_env_idle_pid=""
  fi
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "$window_env_xvfb_pid" ]; then
    kill "$window_env_xvfb_pid" 2>/dev/null || true
    wait "$window_env_xvfb_pid" 2>/dev/null || true
    window_env_xvfb_pid=""
  fi
}

# Starts Xvfb on the first display number from 93 on that nobody holds; Xvfb's own lock file
# settles a race with another starter (the loser exits at once and the next number is tried).
window_env_xvfb() {
  local n log
  log=$(mktemp)
  for n in $(seq 93 160); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${ZENTAR_DISPLAY_SIZE:-1920x1200x24}" -nolisten tcp >"$log" 2>&1 &
    window_env_xvfb_pid=$!
    for _ in $(seq 1 50); do
      if xdpyinfo -display ":$n" >/dev/null 2>&1; then
        window_env_display=":$n"
        rm -f "$log"
        return 0
      fi
      kill -0 "$window_env_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$window_env_xvfb_pid" 2>/dev/null || true
    wait "$window_env_xvfb_pid" 2>/dev/null || true
    window_env_xvfb_pid=""
  done
  echo "window-env: no free display for Xvfb ($(cat "$log"))" >&2
  rm -f "$log"
  return 1
}

window_env_prepare() {
  local managed=$1 dpi=$2 reg fonts
  [ -f "$WINEPREFIX/.zentar-window-ready-2" ] && return 0
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  reg=$(mktemp --suffix=.reg)
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    if [ "$managed" = N ]; then
      printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n"Managed"="N"\r\n\r\n'
    fi
    printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    # Arial's stand-in is the condensed cut: DejaVu Sans is wider than Arial, and the fixed-width
    # buttons would clip their captions under it.
    printf '"Segoe UI"="DejaVu Sans"\r\n"Arial"="DejaVu Sans Condensed"\r\n\r\n'
    if [ -n "$dpi" ]; then
      printf '[HKEY_CURRENT_USER\\Control Panel\\Desktop]\r\n"LogPixels"=dword:%08x\r\n\r\n' "$dpi"
    fi
  } >"$reg"
  wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1 || true
  rm -f "$reg"
  fonts="$WINEPREFIX/drive_c/windows/Fonts"
  mkdir -p "$fonts"
  cp /usr/share/wine/fonts/*.ttf "$fonts/" 2>/dev/null || true
  # Settings and fonts take effect from the next process on.
  wineserver -w || true
  touch "$WINEPREFIX/.zentar-window-ready-2"
}

window_env_start() {
  export WINEARCH=win64
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEDEBUG=-all,err+seh
  # Wine turns its command line into UTF-16 through the C library's locale.
  export LC_ALL=C.UTF-8
  local root managed=Y
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  if [ -z "${DISPLAY:-}" ] || [ "${ZENTAR_XVFB:-0}" = 1 ]; then
    window_env_xvfb || return 1
    export DISPLAY=$window_env_display
    managed=N
    if [ "${ZENTAR_DISPLAY_DPI:-96}" = 96 ]; then
      export WINEPREFIX=$root/build/win64/wineprefix-window
    else
      export WINEPREFIX=$root/build/win64/wineprefix-window-${ZENTAR_DISPLAY_DPI}
    fi
  else
    window_env_display=$DISPLAY
    export WINEPREFIX=$root/build/win64/wineprefix-desktop
  fi
  local dpi=""
  [ "${ZENTAR_DISPLAY_DPI:-96}" = 96 ] || dpi=$ZENTAR_DISPLAY_DPI
  window_env_prepare "$managed" "$dpi"
  wineserver -p
  # One idle Wine process for the whole session: with it Wine's desktop process does not end
  # and start again between the programs run here, which makes their start-up steady.
  if [ -x "$root/build/win64/tools/wintree/wintree.exe" ]; then
    wine "$root/build/win64/tools/wintree/wintree.exe" --idle >/dev/null 2>&1 &
    window_env_idle_pid=$!
    sleep 1
  fi
}

# Stopped at exit, after whatever the sourcing script had set for its exit.
window_env_chain_trap() {
  local prev
  prev=$(trap -p EXIT | sed -e "s/^trap -- '//" -e "s/' EXIT\$//")
  # shellcheck disable=SC2064
  trap "${prev:+$prev; }window_env_stop" EXIT
}

window_env_chain_trap
window_env_start
