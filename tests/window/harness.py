"""Driving the launcher's window under Wine like a player: the real zentar.exe in a folder of its
own (launcher.cfg, profile, a game folder with the fake hl.exe), the local web service and the
game-server simulator, the mouse and keyboard through xdotool, what is shown through screenshots
and tools/wintree (every widget's class, text, rectangle and visibility).

Expects the environment of scripts/window-env.sh (DISPLAY, WINEPREFIX, a running wineserver).
"""
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
WIN = ROOT / 'build' / 'win64'
ZENTAR = WIN / 'zentar.exe'
WINTREE = WIN / 'tools' / 'wintree' / 'wintree.exe'
FAKE_GAME = WIN / 'tools' / 'fakegame' / 'hl.exe'
WEB = ROOT / 'build' / 'linux' / 'tools' / 'zentar-web'
GAMESIM = ROOT / 'build' / 'linux' / 'tools' / 'zentar-gamesim'
DEMO_SITE = ROOT / 'tools' / 'demo' / 'site'
WORK = ROOT / 'build' / 'window-tests'

TITLE = 'ЗЕНТАР — CS 1.6'
TABS = ['СЕРВЕРЫ', 'СКИНЫ', 'ДРУЗЬЯ', 'НОВОСТИ', 'НАСТРОЙКИ']

# The palette, as the screen shows it.
COL_BG = '#101114'
COL_SURFACE = '#16181c'
COL_ACCENT = '#ffb21a'
COL_ONLINE = '#4ccf6a'
COL_OFFLINE = '#ff5b52'
COL_MUTED = '#8c929e'

# A guard against a hang, never a measurement.
GUARD = 30


def windows_path(p):
    """A Linux path as the launcher sees it under Wine (drive Z: is the root)."""
    return 'Z:' + str(p).replace('/', '\\')


def wait_for(what, fn, timeout=GUARD, every=0.2):
    """Polls fn until it returns something true, which is returned; fails after the guard."""
    end = time.monotonic() + timeout
    last = None
    while True:
        last = fn()
        if last:
            return last
        if time.monotonic() > end:
            raise AssertionError('gave up waiting for %s (last: %r)' % (what, last))
        time.sleep(every)


def free_udp_ports(n):
    socks = []
    try:
        for _ in range(n):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.bind(('127.0.0.1', 0))
            socks.append(s)
        return [s.getsockname()[1] for s in socks]
    finally:
        for s in socks:
            s.close()


def closed_tcp_port():
    """A port nothing listens on (taken and released)."""
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Service:
    """One of the local servers, started with --port-file and stopped at the end."""

    def __init__(self, argv):
        fd, self.port_file = tempfile.mkstemp()
        os.close(fd)
        os.unlink(self.port_file)
        self.proc = subprocess.Popen([str(a) for a in argv] + ['--port-file', self.port_file],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def port():
            if self.proc.poll() is not None:
                raise AssertionError('%s ended with %s' % (argv[0], self.proc.returncode))
            try:
                text = Path(self.port_file).read_text().strip()
            except FileNotFoundError:
                return None
            return int(text) if text else None

        try:
            self.port = wait_for('%s to report its port' % Path(str(argv[0])).name, port, 10,
                                 0.05)
        except BaseException:
            self.stop()
            raise

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        Path(self.port_file).unlink(missing_ok=True)


class World:
    """The web service with a site of the test's servers, and the simulator answering for them.

    servers: simulator descriptions ({"name", "players", "max", "silent", ...}) plus "main"
    (marks the configuration's main server) and "noAddress" (a configured server without an
    address, so never queried). Each gets a free port. With controls the web service takes
    rules for its answers (control()).
    """

    def __init__(self, servers, friends_online=(), controls=False):
        self.dir = Path(tempfile.mkdtemp(prefix='site-', dir=WORK))
        site = self.dir / 'site'
        shutil.copytree(DEMO_SITE, site)
        ports = free_udp_ports(len(servers))
        self.addresses = []
        cfg_servers, sims = [], []
        for s, port in zip(servers, ports):
            entry = {'name': s['name']}
            if s.get('noAddress'):
                self.addresses.append('')
            else:
                address = '127.0.0.1:%d' % port
                self.addresses.append(address)
                entry['ip'] = address
                sim = {k: v for k, v in s.items() if k not in ('main', 'noAddress')}
                sim['port'] = port
                sims.append(sim)
            if s.get('main'):
                entry['main'] = True
            cfg_servers.append(entry)
        cfg_path = site / 'launcher' / 'launcher.json'
        cfg = json.loads(cfg_path.read_text())
        cfg['servers'] = cfg_servers
        cfg_path.write_text(json.dumps(cfg, ensure_ascii=False, indent=1))
        (site / 'api' / 'online.json').write_text(json.dumps(
            [{'nick': n, 'server': srv} for n, srv in friends_online], ensure_ascii=False))
        sim_file = self.dir / 'servers.json'
        sim_file.write_text(json.dumps(sims, ensure_ascii=False))
        self.cfg = cfg
        self.site = site
        self.web = Service([WEB, '--site', site] + (['--control'] if controls else []))
        try:
            self.sim = Service([GAMESIM, '--servers', sim_file, '--control'])
        except BaseException:
            self.web.stop()
            raise
        self.base = 'http://127.0.0.1:%d' % self.web.port
        self.api_base = self.base + '/'

    def edit_cfg(self, change):
        """Changes the site's launcher.json in place: change(cfg) edits the parsed document."""
        path = self.site / 'launcher' / 'launcher.json'
        cfg = json.loads(path.read_text())
        change(cfg)
        path.write_text(json.dumps(cfg, ensure_ascii=False, indent=1))

    def control(self, method, path, body=None):
        """A request to the web service's test controls (/_ctl/...); its JSON answer."""
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method)
        with urllib.request.urlopen(req, timeout=10) as r:
            return json.loads(r.read().decode())

    def stop(self):
        self.sim.stop()
        self.web.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class Shot:
    """A screenshot of the whole screen, read pixel by pixel."""

    def __init__(self):
        geo = subprocess.run(['xdotool', 'getdisplaygeometry'], capture_output=True, text=True,
                             check=True).stdout.split()
        self.w, self.h = int(geo[0]), int(geo[1])
        self.rgb = subprocess.run(['import', '-window', 'root', '-depth', '8', 'rgb:-'],
                                  capture_output=True, check=True).stdout
        if len(self.rgb) != self.w * self.h * 3:
            raise AssertionError('screenshot of %d bytes for %dx%d' % (len(self.rgb), self.w, self.h))

    def pixel(self, x, y):
        i = (y * self.w + x) * 3
        return '#%02x%02x%02x' % tuple(self.rgb[i:i + 3])

    def region(self, x, y, w, h, step=7):
        """Sampled pixels of a rectangle, to tell two pictures of it apart."""
        return [self.pixel(x + i, y + j) for j in range(0, h, step) for i in range(0, w, step)]


def wait_pixels(checks, timeout=10):
    """Takes screenshots until every check holds: (x, y, expected colour, label), or with a
    colour prefixed by "!" a colour the pixel must not have. Returns the last screenshot."""
    end = time.monotonic() + timeout
    while True:
        shot = Shot()
        wrong = []
        for x, y, colour, label in checks:
            got = shot.pixel(x, y)
            if (got == colour[1:]) if colour.startswith('!') else (got != colour):
                wrong.append('%s at (%d, %d) is %s, expected %s' % (label, x, y, got, colour))
        if not wrong:
            return shot
        if time.monotonic() > end:
            raise AssertionError('; '.join(wrong))
        time.sleep(0.2)


class Launcher:
    """zentar.exe copied into a folder of its own, with its launcher.cfg, profile and a game
    folder holding the fake game; started under Wine and driven through the window."""

    def __init__(self, name, api_base, profile=None):
        self.folder = WORK / name
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        shutil.copy(ZENTAR, self.folder / 'zentar.exe')
        (self.folder / 'launcher.cfg').write_text(json.dumps({'api_base': api_base}))
        self.game = self.folder / 'CS 1.6'
        (self.game / 'cstrike').mkdir(parents=True)
        shutil.copy(FAKE_GAME, self.game / 'hl.exe')
        if profile is not None:
            profile = dict(profile)
            profile.setdefault('csPath', windows_path(self.game))
            (self.folder / 'launcher_state.json').write_text(
                json.dumps(profile, ensure_ascii=False))
        self.proc = None
        self.xid = None

    # --- the process

    def start(self, *args, env=None):
        e = dict(os.environ)
        e.update(env or {})
        self.stderr_path = self.folder / 'wine-stderr.txt'
        self._stderr = open(self.stderr_path, 'wb')
        self.proc = subprocess.Popen(['wine', str(self.folder / 'zentar.exe'), *args],
                                     cwd=self.folder, env=e, stdout=subprocess.DEVNULL,
                                     stderr=self._stderr)
        return self

    def wait_window(self):
        """Waits until the window is shown and the message loop runs."""
        out = self.wintree('--wait', str(GUARD), '--client')
        self.client = json.loads(out.splitlines()[0])
        self.xid = wait_for('the X window', self._find_xid)
        wait_for('"run" in the trace', lambda: 'run' in self.trace())
        return self.client

    def _find_xid(self):
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % TITLE],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        return ids[-1] if ids else None

    def wait_exit(self, timeout=GUARD):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('the launcher did not end')

    def close(self):
        """As a player closes it: a click on the title bar (Wine makes a window active only on a
        click), then Alt+F4 to the focused window. The exit code."""
        x, y, w, _ = self.frame()
        subprocess.run(['xdotool', 'mousemove', '--sync', str(x + w // 2), str(y + 10),
                        'click', '1'], check=True, timeout=GUARD)
        subprocess.run(['xdotool', 'windowfocus', '--sync', self.xid, 'key', 'alt+F4'],
                       check=True, timeout=GUARD)
        try:
            return self.wait_exit()
        except AssertionError:
            subprocess.run(['import', '-window', 'root', str(self.folder / 'not-closed.png')])
            raise

    def kill(self):
        if self.proc and self.proc.poll() is None:
            subprocess.run(['wine', 'taskkill', '/f', '/im', 'zentar.exe'],
                           capture_output=True, timeout=GUARD)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self._stderr.close()

    def stderr(self):
        return self.stderr_path.read_bytes().decode('utf-8', 'replace')

    def seh_lines(self):
        return [l for l in self.stderr().splitlines() if 'err:seh' in l]

    def trace(self):
        """launcher.log's messages, without their time stamps."""
        try:
            text = (self.folder / 'launcher.log').read_text(encoding='utf-8')
        except FileNotFoundError:
            return []
        return [re.sub(r'^\d\d\.\d\d \d\d:\d\d:\d\d ', '', l) for l in text.splitlines()]

    def state(self):
        return json.loads((self.folder / 'launcher_state.json').read_text(encoding='utf-8'))

    def game_records(self):
        """How the fake game was started, one dict per start: cwd, program, args."""
        recs = []
        for f in sorted(self.game.glob('hl-record-*.txt')):
            rec = {'args': []}
            for line in f.read_text(encoding='utf-8').splitlines():
                key, _, value = line.partition(' ')
                value = re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r'}.get(m[1], m[1]),
                               value)
                if key == 'arg':
                    rec['args'].append(value)
                elif key in ('cwd', 'program', 'cmdline'):
                    rec[key] = value
            recs.append(rec)
        return recs

    # --- what the window shows

    def wintree(self, *args):
        r = subprocess.run(['wine', str(WINTREE), *args], capture_output=True, timeout=GUARD + 10)
        if r.returncode != 0:
            raise AssertionError('wintree %s: %s' % (' '.join(args),
                                                      r.stderr.decode('utf-8', 'replace')))
        return r.stdout.decode('utf-8')

    def widgets(self):
        """name -> {"class", "text", "rect" (client units), "screen", "visible"}."""
        lines = self.wintree().splitlines()
        self.client = json.loads(lines[0])
        out = {}
        for line in lines[1:]:
            w = json.loads(line)
            if w['name']:
                out[w['name']] = w
        return out

    def text(self, name):
        return self.widgets()[name]['text']

    def wait_text(self, name, pred, what, timeout=GUARD):
        def check():
            t = self.text(name)
            return t if t is not None and pred(t) else None
        return wait_for('%s: %s' % (name, what), check, timeout, 0.1)

    def status(self):
        """The bottom bar's status line (its text is the status, a line feed, the version)."""
        return (self.text('bottomBar') or '').split('\n')[0]

    def wait_status(self, pred, what, timeout=GUARD):
        return self.wait_text('bottomBar', lambda t: pred(t.split('\n')[0]), what, timeout)

    def client_size(self):
        c = json.loads(self.wintree('--client').splitlines()[0])
        return c['client'][2], c['client'][3]

    def set_text(self, name, text):
        self.wintree('--set', '%s=%s' % (name, text))

    # --- input

    def click(self, name, x=None, y=None, widgets=None):
        """A left click inside a widget, at (x, y) units from its top-left corner (default its
        centre)."""
        w = (widgets or self.widgets())[name]
        sx, sy, ww, wh = w['screen']
        if not w['visible']:
            raise AssertionError('%s is not visible' % name)
        px = sx + (ww // 2 if x is None else x)
        py = sy + (wh // 2 if y is None else y)
        subprocess.run(['xdotool', 'mousemove', '--sync', str(px), str(py), 'click', '1'],
                       check=True, timeout=GUARD)

    def type_into(self, name, text):
        """Clicks into an editor, selects what it holds and types text over it (ASCII: X drops
        Cyrillic characters typed this way)."""
        self.click(name)
        subprocess.run(['xdotool', 'key', '--delay', '30', 'ctrl+a', 'BackSpace'], check=True,
                       timeout=GUARD)
        subprocess.run(['xdotool', 'type', '--delay', '30', text], check=True, timeout=GUARD)

    def frame(self):
        """The X window (Wine's own frame included): x, y, w, h."""
        out = subprocess.run(['xdotool', 'getwindowgeometry', self.xid], capture_output=True,
                             text=True, check=True).stdout
        x, y = re.search(r'Position: (-?\d+),(-?\d+)', out).groups()
        w, h = re.search(r'Geometry: (\d+)x(\d+)', out).groups()
        return int(x), int(y), int(w), int(h)

    def drag_corner(self, dx, dy):
        """Drags the window frame's bottom-right corner by (dx, dy) with the mouse, as a player
        resizes a window (Wine's own frame runs the sizing loop, which asks the window for its
        limits)."""
        x, y, w, h = self.frame()
        x0, y0 = x + w - 2, y + h - 2
        subprocess.run(['xdotool', 'mousemove', '--sync', str(x0), str(y0), 'mousedown', '1',
                        'sleep', '0.2', 'mousemove', str(x0 + dx // 2), str(y0 + dy // 2),
                        'sleep', '0.2', 'mousemove', str(x0 + dx), str(y0 + dy), 'sleep', '0.2',
                        'mouseup', '1'], check=True, timeout=GUARD)
