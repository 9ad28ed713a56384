"""The real parts of the service on loopback: the game-server simulator (its control channel),
zentar-presence, and Debian's nginx started from deploy/nginx/zentar.conf with its paths and
ports substituted, as a non-root nginx with its own prefix and temporary folders."""
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import http.client
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get('ZENTAR_BUILD', ROOT / 'build' / 'linux'))
PRESENCE = Path(os.environ.get('ZENTAR_PRESENCE', BUILD / 'zentar-presence'))
GAMESIM = BUILD / 'tools' / 'zentar-gamesim'
CLI = BUILD / 'zentar-cli'
NGINX = shutil.which('nginx') or '/usr/sbin/nginx'
GUARD = 20.0  # seconds a poll waits for an event before the test fails


def wait_for(what, probe, guard=GUARD, step=0.05):
    """Polls probe() until it returns something true; fails after `guard` seconds."""
    end = time.monotonic() + guard
    while True:
        got = probe()
        if got:
            return got
        if time.monotonic() > end:
            raise AssertionError(f'not within {guard:.0f} s: {what}')
        time.sleep(step)


def read_port_file(path, proc, guard=GUARD):
    def probe():
        if proc.poll() is not None:
            raise AssertionError(f'{proc.args[0]} ended with {proc.returncode} before its port')
        try:
            text = Path(path).read_text().strip()
            return int(text) if text else None
        except (FileNotFoundError, ValueError):
            return None
    return wait_for(f'port of {proc.args[0]}', probe, guard)


class Sim:
    """zentar-gamesim with its control channel; servers described as in sim_server.h."""

    def __init__(self, tmp):
        self.proc = subprocess.Popen([str(GAMESIM), '--control', '--port-file', f'{tmp}/sim.port'],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.control = read_port_file(f'{tmp}/sim.port', self.proc)

    def ask(self, request):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(5)
            s.sendto(json.dumps(request).encode(), ('127.0.0.1', self.control))
            reply = json.loads(s.recv(65536))
        if 'error' in reply:
            raise AssertionError(f'simulator: {reply["error"]}')
        return reply

    def start(self, server):
        return self.ask({'op': 'start', 'server': server})['port']

    def set(self, port, server):
        self.ask({'op': 'set', 'port': port, 'server': server})

    def close(self):
        stop(self.proc)


def stop(proc, sig=signal.SIGTERM, guard=10):
    if proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(guard)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    return proc.returncode


class Presence:
    """One zentar-presence on a free loopback port; its standard error goes to a file."""

    def __init__(self, tmp, config, name='presence', round_s='1', timeout_s='3'):
        self.log_path = Path(tmp) / f'{name}.log'
        port_file = Path(tmp) / f'{name}.port'
        self.log = open(self.log_path, 'wb')
        self.proc = subprocess.Popen(
            [str(PRESENCE), '--config', str(config), '--listen', '127.0.0.1:0', '--round', round_s,
             '--timeout', timeout_s, '--port-file', str(port_file)],
            stdout=subprocess.DEVNULL, stderr=self.log)
        self.port = read_port_file(port_file, self.proc)

    def text(self):
        return self.log_path.read_text(errors='replace')

    def close(self, sig=signal.SIGTERM):
        rc = stop(self.proc, sig)
        self.log.close()
        return rc


class Nginx:
    """Debian's nginx from deploy/nginx/zentar.conf: the site folder, the listen port and the
    upstream's copies substituted; everything else exactly as administrators install it."""

    def __init__(self, tmp, site, upstreams):
        self.dir = Path(tmp) / 'nginx'
        self.dir.mkdir()
        with socket.socket() as s:
            s.bind(('127.0.0.1', 0))
            self.port = s.getsockname()[1]
        conf = (ROOT / 'deploy' / 'nginx' / 'zentar.conf').read_text()
        conf = conf.replace('root /srv/zentar/site;', f'root {site};')
        conf = re.sub(r'\n\s*listen \[::\]:80;', '', conf)
        conf = conf.replace('listen 80;', f'listen 127.0.0.1:{self.port};')
        servers = ''.join(f'    server 127.0.0.1:{p};\n' for p in upstreams)
        conf = re.sub(r'    server 127\.0\.0\.1:8090;\n', servers, conf)
        (self.dir / 'zentar.conf').write_text(conf)
        d = self.dir
        user = 'user root;\n' if os.geteuid() == 0 else ''
        (d / 'nginx.conf').write_text(
            f'{user}daemon off;\nworker_processes 2;\npid {d}/nginx.pid;\n'
            f'error_log {d}/error.log warn;\n'
            'events { worker_connections 4096; }\n'
            'http {\n  include /etc/nginx/mime.types;\n  default_type application/octet-stream;\n'
            f'  access_log {d}/access.log;\n  client_body_temp_path {d}/body;\n'
            f'  proxy_temp_path {d}/proxy;\n  fastcgi_temp_path {d}/fastcgi;\n'
            f'  uwsgi_temp_path {d}/uwsgi;\n  scgi_temp_path {d}/scgi;\n'
            f'  include {d}/zentar.conf;\n}}\n')
        self.proc = subprocess.Popen([NGINX, '-p', str(d), '-c', str(d / 'nginx.conf'),
                                      '-e', str(d / 'error.log')],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for('nginx listening', lambda: self._up())

    def _up(self):
        if self.proc.poll() is not None:
            raise AssertionError('nginx ended: ' + (self.dir / 'error.log').read_text())
        try:
            with socket.create_connection(('127.0.0.1', self.port), timeout=1):
                return True
        except OSError:
            return False

    def close(self):
        stop(self.proc, signal.SIGQUIT)


def request(port, method, path, body=None, headers=None, timeout=10):
    """One request on its own connection: (status, headers dict lower-cased, body bytes)."""
    c = http.client.HTTPConnection('127.0.0.1', port, timeout=timeout)
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
    finally:
        c.close()


def friends(port, nicks):
    body = json.dumps({'act': 'friends_online', 'nicks': nicks}, ensure_ascii=False).encode()
    status, _, data = request(port, 'POST', '/api/launcher', body,
                              {'Content-Type': 'application/json'})
    return status, json.loads(data) if data else None


def raw(port, data, timeout=10):
    """Sends bytes as they are and returns everything the peer sends before it closes."""
    with socket.create_connection(('127.0.0.1', port), timeout=timeout) as s:
        s.sendall(data)
        out = b''
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                out += chunk
        except socket.timeout:
            pass
        return out


def write_json(path, value):
    """Written beside and renamed into place, as an administrator's deploy does."""
    tmp = Path(str(path) + '.new')
    tmp.write_text(json.dumps(value, ensure_ascii=False))
    os.replace(tmp, path)


def cli_friends(tmp, api_base, friends_list):
    """zentar-cli friends from a folder of its own with launcher.cfg and a profile beside it."""
    d = Path(tempfile.mkdtemp(dir=tmp))
    shutil.copy(CLI, d / 'zentar-cli')
    (d / 'launcher.cfg').write_text(json.dumps({'api_base': api_base}))
    (d / 'launcher_state.json').write_text(
        json.dumps({'nick': 'Игрок', 'friends': friends_list}, ensure_ascii=False))
    r = subprocess.run([str(d / 'zentar-cli'), 'friends'], capture_output=True, text=True,
                       timeout=60, cwd=d)
    return r.returncode, r.stdout + r.stderr
