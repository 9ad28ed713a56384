# Sourced by scripts: starting a local server (zentar-web, zentar-gamesim) that reports the
# port it took through --port-file.

# start_server PROGRAM [ARGS...]: starts it in the background with its output discarded; sets
# server_pid, and server_port to the port it took. When the program ends before reporting a port
# or none comes within 10 s, server_port is empty and the program is no longer running (it is
# stopped and reaped; server_pid is then empty too).
start_server() {
  local file
  file=$(mktemp)
  "$@" --port-file "$file" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    [ -s "$file" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  server_port=$(cat "$file" 2>/dev/null || true)
  rm -f "$file"
  if [ -z "$server_port" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
