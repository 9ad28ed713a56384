# Sourced by scripts: starting a local server (zentar-web, zentar-gamesim) that reports the
# port it took through --port-file.

# start_server PROGRAM [ARGS...]: starts it in the background with its output discarded; sets
# server_pid, and server_port to the port it took (empty when none came within 10 s).
start_server() {
  local file
  file=$(mktemp)
  "$@" --port-file "$file" >/dev/null 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do [ -s "$file" ] && break; sleep 0.1; done
  server_port=$(cat "$file" 2>/dev/null || true)
  rm -f "$file"
}
