"""zentar-presence behind nginx with the game-server simulator, all real and on loopback."""
import json
import os
import re
import resource
import select
import signal
import socket
import tempfile
import threading
import time
import unittest
from pathlib import Path

from harness import (GUARD, Nginx, Presence, Sim, cli_friends, friends, raw, request,
                     wait_for, write_json, PRESENCE)

env = None


class Env:
    def __init__(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        self.tmp = tempfile.mkdtemp(prefix='zentar-service-')
        self.sim = Sim(self.tmp)
        live = {'name': 'sim live', 'challenge': True, 'live': True, 'max': 20, 'playerList': [
            {'name': 'Полярник', 'score': 31, 'duration': 100},
            {'name': 'ghost_tver', 'score': 4, 'duration': 50}]}
        self.live = self.sim.start(live)
        self.low = self.sim.start({'playerList': [{'name': 'Дубль', 'score': 5, 'duration': 9}]})
        self.high = self.sim.start({'challenge': True, 'goldsrc': True,
                                    'playerList': [{'name': 'ДУБЛЬ', 'score': 9, 'duration': 9}]})
        self.quiet_server = {'playerList': [{'name': 'Тихоня', 'score': 1, 'duration': 5}]}
        self.quiet = self.sim.start(self.quiet_server)
        self.site = Path(self.tmp) / 'site'
        (self.site / 'launcher').mkdir(parents=True)
        (self.site / 'packs').mkdir()
        (self.site / 'covers').mkdir()
        self.doc = {'servers': [
            {'name': 'ЗЕНТАР | Живой', 'ip': f'127.0.0.1:{self.live}', 'main': True},
            {'name': 'ЗЕНТАР | Низкий', 'ip': f'127.0.0.1:{self.low}'},
            {'name': 'ЗЕНТАР | Высокий', 'ip': f'127.0.0.1:{self.high}'},
            {'name': 'ЗЕНТАР | Тихий', 'ip': f'127.0.0.1:{self.quiet}'}],
            'news': [{'date': '01.01.2027', 'title': 'Т' * 40, 'text': 'новость ' * 200}]}
        self.config = self.site / 'launcher' / 'launcher.json'
        write_json(self.config, self.doc)
        (self.site / 'packs' / 'pack.zip').write_bytes(os.urandom(100_000))
        (self.site / 'covers' / 'c.png').write_bytes(b'\x89PNG\r\n\x1a\n' + os.urandom(1000))
        (self.site / '.secret').write_text('hidden')
        os.symlink('/etc/passwd', self.site / 'passwd')
        self.daemon = Presence(self.tmp, self.config)
        self.nginx = Nginx(self.tmp, self.site, [self.daemon.port])
        wait_for('the first round', lambda: self.servers().get('finished'))

    def servers(self, port=None):
        status, _, body = request(port or self.daemon.port, 'GET', '/api/servers')
        return json.loads(body) if status == 200 else {}

    def close(self):
        self.nginx.close()
        self.daemon.close()
        self.sim.close()


def setUpModule():
    global env
    env = Env()


def tearDownModule():
    if env:
        env.close()


def via_nginx(method, path, body=None, headers=None):
    """A polite client: a 429 of the per-address limit is waited out, anything else returned."""
    def attempt():
        r = request(env.nginx.port, method, path, body, headers)
        return None if r[0] == 429 else r
    return wait_for(f'{method} {path} past the rate limit', attempt, step=0.2)


def friends_nginx(nicks):
    body = json.dumps({'act': 'friends_online', 'nicks': nicks}, ensure_ascii=False).encode()
    status, _, data = via_nginx('POST', '/api/launcher', body, {'Content-Type': 'application/json'})
    return status, json.loads(data)


def good_after(test, port, through_nginx=False):
    status, reply = friends_nginx(['Полярник']) if through_nginx else friends(port, ['Полярник'])
    test.assertEqual(status, 200)
    test.assertIn('полярник', reply['found'])


# Hostile requests: name, raw request bytes, the daemon's status and a word of its error, and
# the status through nginx (None: the same as the daemon's).
def post(body, extra=b''):
    return (b'POST /api/launcher HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n'
            b'Connection: close\r\n' + extra + b'Content-Length: ' + str(len(body)).encode() +
            b'\r\n\r\n' + body)


def chunked(body):
    return (b'POST /api/launcher HTTP/1.1\r\nHost: x\r\nConnection: close\r\n'
            b'Transfer-Encoding: chunked\r\n\r\n' + hex(len(body))[2:].encode() + b'\r\n' + body +
            b'\r\n0\r\n\r\n')


def nicks(items):
    return json.dumps({'act': 'friends_online', 'nicks': items}, ensure_ascii=False).encode()


HOSTILE = [
    ('body announced at 10 MB', b'POST /api/launcher HTTP/1.1\r\nHost: x\r\nConnection: close\r\n'
     b'Content-Length: 10485760\r\n\r\n' + b'{' * 1000, 400, '64 КиБ', 413),
    ('chunked body over 64 KiB', chunked(b' ' * 70_000), 400, '64 КиБ', 413),
    ('10,000 nicks', post(nicks(['a'] * 10_000)), 400, '500 имён', None),
    ('501 nicks', post(nicks(['a'] * 501)), 400, '500 имён', None),
    ('deep JSON', post(b'{"act":"friends_online","nicks":' + b'[' * 20_000 + b']' * 20_000 + b'}'),
     400, 'вложенность', None),
    ('nicks a text', post(b'{"act":"friends_online","nicks":"a"}'), 400, 'массивом', None),
    ('nicks of numbers', post(b'{"act":"friends_online","nicks":[1,2]}'), 400, 'массивом', None),
    ('act a number', post(b'{"act":5,"nicks":[]}'), 400, 'act', None),
    ('unknown act', post(b'{"act":"delete_all","nicks":[]}'), 400, 'неизвестное', None),
    ('top level an array', post(b'[{"act":"friends_online"}]'), 400, 'объектом', None),
    ('not JSON', post(b'act=friends_online'), 400, 'JSON', None),
    ('bad UTF-8', post(b'{"act":"friends_online","nicks":["\xd0\xff\xfe"]}'), 400, 'UTF-8', None),
    ('escaped lone surrogate', post(b'{"act":"friends_online","nicks":["\\ud800"]}'), 400, 'JSON',
     None),
    ('nick of 65 bytes', post(nicks(['я' * 32 + 'a'])), 400, '64 байт', None),
    ('GET on the query', b'GET /api/launcher HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n',
     405, 'POST', None),
    ('DELETE on the servers', b'DELETE /api/servers HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n',
     405, 'GET', None),
    ('headers past 16 KiB', b'GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: ' + b'a' * 20_000 +
     b'\r\nConnection: close\r\n\r\n', 431, '', 400),
]


def status_of(reply):
    first = reply.split(b'\r\n', 1)[0].split()
    return int(first[1]) if len(first) > 1 and first[1].isdigit() else None


class ServiceTest(unittest.TestCase):
    def test_cli_sees_each_friend_through_nginx_within_one_round(self):
        rc, out = cli_friends(env.tmp, f'http://127.0.0.1:{env.nginx.port}',
                              ['Полярник', 'GHOST_TVER', 'Гость'])
        self.assertEqual(rc, 0, out)
        self.assertIn('✓ Полярник — ЗЕНТАР | Живой', out)
        self.assertIn('✓ GHOST_TVER — ЗЕНТАР | Живой', out)
        self.assertIn('Гость — не в сети', out)

    def test_nick_on_two_servers_goes_to_the_higher_score(self):
        status, reply = friends(env.daemon.port, ['дубль'])
        self.assertEqual(status, 200)
        self.assertEqual(reply, {'found': {'дубль': {'server': 'ЗЕНТАР | Высокий'}}})

    def test_servers_list_the_last_round(self):
        servers = env.servers()['servers']
        self.assertEqual([s['name'] for s in servers],
                         ['ЗЕНТАР | Живой', 'ЗЕНТАР | Низкий', 'ЗЕНТАР | Высокий', 'ЗЕНТАР | Тихий'])
        live = servers[0]
        self.assertTrue(live['online'])
        self.assertEqual((live['map'], live['max'], live['address']),
                         ('de_dust2', 20, f'127.0.0.1:{env.live}'))
        self.assertEqual(live['players'][0]['name'], 'Полярник')
        self.assertIsInstance(live['players'][0]['score'], int)
        status, headers, body = via_nginx('GET', '/api/servers', headers={'Accept-Encoding': 'gzip'})
        self.assertEqual(status, 200)

    def test_silent_server_drops_its_players_after_one_missed_round(self):
        self.assertIn('тихоня', friends(env.daemon.port, ['Тихоня'])[1]['found'])
        env.sim.set(env.quiet, dict(env.quiet_server, silent=True))
        try:
            def gone():
                s = env.servers()['servers'][3]
                return not s['online'] and not s['players']
            wait_for('the silent server offline', gone)
            self.assertEqual(friends(env.daemon.port, ['Тихоня'])[1], {'found': {}})
        finally:
            env.sim.set(env.quiet, env.quiet_server)
        wait_for('the server back', lambda: 'тихоня' in friends(env.daemon.port, ['Тихоня'])[1]['found'])

    def test_broken_launcher_json_keeps_the_last_good_list(self):
        before = env.daemon.text().count('не принята')
        try:
            env.config.write_text('{"servers": [')
            wait_for('the refusal logged', lambda: env.daemon.text().count('не принята') > before)
            write_json(env.config, {'servers': []})
            wait_for('the second refusal', lambda: env.daemon.text().count('не принята') > before + 1)
            self.assertIn('остаётся прежний список, серверов 4', env.daemon.text())
            first = env.servers()['finished']
            wait_for('a round after the refusals', lambda: env.servers()['finished'] > first)
            self.assertEqual(len(env.servers()['servers']), 4)
            self.assertIn('полярник', friends(env.daemon.port, ['Полярник'])[1]['found'])
        finally:
            write_json(env.config, env.doc)
        wait_for('the good file taken again', lambda: 'перечитана' in env.daemon.text())
        # SIGHUP reads it too, whether or not it changed.
        taken = env.daemon.text().count('по SIGHUP')
        env.daemon.proc.send_signal(signal.SIGHUP)
        wait_for('SIGHUP read', lambda: env.daemon.text().count('по SIGHUP') > taken)

    def test_static_files_come_with_ranges_etags_gzip_and_caching(self):
        status, h, body = via_nginx('GET', '/launcher/launcher.json',
                                    headers={'Accept-Encoding': 'gzip'})
        self.assertEqual(status, 200)
        self.assertEqual(h.get('content-encoding'), 'gzip')
        self.assertEqual(h.get('cache-control'), 'no-cache')
        status, h, body = via_nginx('GET', '/launcher/launcher.json')
        etag = h['etag']
        self.assertEqual(json.loads(body)['servers'][0]['name'], 'ЗЕНТАР | Живой')
        status, _, body = via_nginx('GET', '/launcher/launcher.json', headers={'If-None-Match': etag})
        self.assertEqual((status, body), (304, b''))
        whole = (env.site / 'packs' / 'pack.zip').read_bytes()
        status, h, body = via_nginx('GET', '/packs/pack.zip', headers={'Range': 'bytes=1000-1999'})
        self.assertEqual(status, 206)
        self.assertEqual(h['content-range'], f'bytes 1000-1999/{len(whole)}')
        self.assertEqual(body, whole[1000:2000])
        self.assertIn('etag', h)
        self.assertIn('max-age=2592000', h['cache-control'])
        status, h, _ = via_nginx('GET', '/covers/c.png')
        self.assertIn('max-age=2592000', h['cache-control'])

    def test_path_tricks_never_leave_the_site_folder(self):
        for path in ['/../../etc/passwd', '/launcher/../../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd',
                     '/launcher/..%2f..%2f..%2fetc%2fpasswd', '/passwd', '/.secret', '/launcher/.%2e/.secret',
                     '/packs/', '/api/../.secret']:
            reply = raw(env.nginx.port, f'GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'
                        .encode())
            if status_of(reply) == 429:
                time.sleep(1)
                reply = raw(env.nginx.port, f'GET {path} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'
                            .encode())
            self.assertIn(status_of(reply), (400, 403, 404), path)
            self.assertNotIn(b'root:', reply, path)
            self.assertNotIn(b'hidden', reply, path)

    def hostile(self, port, through_nginx):
        for name, data, want, word, want_nginx in HOSTILE:
            with self.subTest(name):
                def send():
                    r = raw(port, data)
                    return None if through_nginx and status_of(r) == 429 else r
                reply = wait_for('past the rate limit', send, step=0.3)
                expect = want_nginx if through_nginx and want_nginx else want
                self.assertEqual(status_of(reply), expect, reply[:300])
                if word and (not through_nginx or want_nginx is None):
                    body = reply.split(b'\r\n\r\n', 1)[1].decode()
                    self.assertIn(word, json.loads(body)['error'])
                good_after(self, port, through_nginx)

    def test_hostile_requests_to_the_daemon(self):
        self.hostile(env.daemon.port, through_nginx=False)

    def test_hostile_requests_through_nginx(self):
        self.hostile(env.nginx.port, through_nginx=True)

    def test_slow_clients_are_cut_while_others_are_answered(self):
        # One byte a second: the daemon cuts a body that outlasts its time-out (3 s here), nginx
        # a request head that outlasts client_header_timeout (10 s).
        results = {}

        def dribble(key, port, head, rest):
            with socket.create_connection(('127.0.0.1', port), timeout=GUARD) as s:
                s.sendall(head)
                start = time.monotonic()
                for b in rest:
                    try:
                        s.sendall(bytes([b]))
                    except OSError:
                        break
                    r, _, _ = select.select([s], [], [], 1.0)
                    if r:
                        break
                    if time.monotonic() - start > GUARD:
                        results[key] = 'never cut'
                        return
                try:
                    results[key] = s.recv(4096)
                except OSError:
                    results[key] = b''

        body = nicks(['Полярник'] * 40)
        threads = [
            threading.Thread(target=dribble, args=(
                'daemon', env.daemon.port,
                f'POST /api/launcher HTTP/1.1\r\nHost: x\r\nContent-Length: {len(body)}\r\n\r\n'
                .encode(), body)),
            threading.Thread(target=dribble, args=(
                'nginx', env.nginx.port, b'G', b'ET /launcher/launcher.json HTTP/1.1\r\nHost: x\r\n'))]
        for t in threads:
            t.start()
        good_after(self, env.daemon.port)
        good_after(self, env.nginx.port, through_nginx=True)
        for t in threads:
            t.join()
        self.assertNotEqual(results['daemon'], 'never cut')
        self.assertNotEqual(results['nginx'], 'never cut')
        self.assertNotIn(b' 200 ', results['daemon'])

    def test_thousand_idle_connections(self):
        for port, through in ((env.daemon.port, False), (env.nginx.port, True)):
            idle = []
            try:
                for _ in range(1000):
                    idle.append(socket.create_connection(('127.0.0.1', port), timeout=GUARD))
                good_after(self, port, through)
                if not through:
                    # The daemon closes idle connections after its time-out.
                    def closed():
                        r, _, _ = select.select(idle, [], [], 0.5)
                        return len(r) == len(idle) and all(s.recv(1) == b'' for s in r)
                    wait_for('idle connections closed', closed)
            finally:
                for s in idle:
                    s.close()

    def test_flood_is_limited_per_address(self):
        statuses = [request(env.nginx.port, 'POST', '/api/launcher', nicks(['x']))[0]
                    for _ in range(60)]
        self.assertIn(429, statuses)
        self.assertIn(200, statuses)
        good_after(self, env.nginx.port, through_nginx=True)

    def test_access_log_has_one_line_per_request_and_no_bodies(self):
        friends(env.daemon.port, ['СекретныйНик'])
        request(env.daemon.port, 'GET', '/nowhere')
        # A line is written once its answer has left, on the thread that served it: the client
        # may read the answer first, so the lines are waited for.
        post = re.compile(r'POST /api/launcher 200 [0-9.]+ms')
        nowhere = re.compile(r'GET /nowhere 404 [0-9.]+ms')
        log = wait_for('both access-log lines', lambda: (
            lambda t: t if post.search(t) and nowhere.search(t) else None)(env.daemon.text()))
        self.assertNotIn('СекретныйНик', log)
        self.assertNotIn('секретныйник', log)

    def test_metrics_and_health(self):
        status, h, body = request(env.daemon.port, 'GET', '/metrics')
        self.assertEqual(status, 200)
        text = body.decode()
        for name in ['zentar_presence_rounds_total', 'zentar_presence_servers_answering 4',
                     'zentar_presence_round_seconds', 'zentar_presence_requests_total{status="200"}',
                     'zentar_presence_request_seconds_bucket{le="+Inf"}']:
            self.assertIn(name, text)
        status, _, body = via_nginx('GET', '/healthz')
        self.assertEqual(status, 200)
        self.assertTrue(json.loads(body)['ok'])

    def test_help_lists_every_flag(self):
        import subprocess
        out = subprocess.run([str(PRESENCE), '--help'], capture_output=True, text=True).stdout
        for flag in ['--config', '--listen', '--round', '--timeout', '--port-file', '--help']:
            self.assertIn(flag, out)


class OwnDaemonTest(unittest.TestCase):
    def test_sigterm_finishes_an_answer_in_flight(self):
        d = Presence(env.tmp, env.config, name='sigterm', timeout_s='10')
        try:
            wait_for('a round', lambda: env.servers(d.port).get('finished'))
            body = nicks(['Полярник'])
            with socket.create_connection(('127.0.0.1', d.port), timeout=GUARD) as s:
                s.sendall(f'POST /api/launcher HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n'
                          f'Content-Length: {len(body)}\r\n\r\n'.encode())
                self.assertIn(b'100 Continue', s.recv(100))  # the request is in the daemon's hands
                d.proc.send_signal(signal.SIGTERM)
                wait_for('the stop logged', lambda: 'получен сигнал' in d.text())
                s.sendall(body)
                reply = b''
                while b'}}' not in reply:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
            self.assertEqual(status_of(reply), 200, reply)
            self.assertIn('полярник', reply.decode())
            self.assertEqual(d.proc.wait(GUARD), 0)
        finally:
            d.close()

    def test_two_copies_behind_one_nginx(self):
        a = Presence(env.tmp, env.config, name='copy-a')
        b = Presence(env.tmp, env.config, name='copy-b')
        n = Nginx(tempfile.mkdtemp(dir=env.tmp), env.site, [a.port, b.port])
        try:
            for d in (a, b):
                wait_for('a round', lambda: env.servers(d.port).get('finished'))

            def ask():
                r = request(n.port, 'POST', '/api/launcher', nicks(['Полярник']))
                return None if r[0] == 429 else r
            for _ in range(12):
                status, _, body = wait_for('an answer', ask, step=0.2)
                self.assertEqual(status, 200)
                self.assertIn('полярник', json.loads(body)['found'])
            # Both copies answered (each line is written once its answer has left).
            wait_for('a friends query logged by both copies',
                     lambda: all('POST /api/launcher 200' in d.text() for d in (a, b)))
            self.assertEqual(a.close(), 0)
            for _ in range(6):
                status, _, body = wait_for('an answer', ask, step=0.2)
                self.assertEqual(status, 200)
        finally:
            n.close()
            a.close()
            b.close()


if __name__ == '__main__':
    unittest.main()
