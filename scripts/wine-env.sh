# Sourced by scripts: a Wine prefix inside the build folder, quiet, without the Mono and Gecko
# installers' prompts.
export WINEPREFIX="${WINEPREFIX:-$PWD/build/win64/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
