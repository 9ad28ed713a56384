""""КТО ОНЛАЙН?" against the project's own service, under Wine: the real launcher's api_base is
nginx started from deploy/nginx/zentar.conf, which serves the site and passes the friends query
to zentar-presence, which asks the game-server simulator who plays. The friend is found on the
simulator's server, joined from the friends list, and shown offline once the server's list has
dropped them."""
import importlib.util
import json
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from harness import DEMO_SITE, GUARD, ROOT, WORK, Launcher, wait_for

from test_window import FIXED_ARGS, Group

# The service suite's parts (its module is also called harness, so loaded under its own name).
_spec = importlib.util.spec_from_file_location('service_harness',
                                               ROOT / 'tests' / 'service' / 'harness.py')
svc = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(svc)

SERVER_NAME = 'Сервис | Главный'
# The server lists the friend in capitals; the profile has them as the player typed them.
PLAYING = {'name': 'Сим', 'challenge': True, 'max': 20, 'playerList': [
    {'name': 'ПОЛЯРНИК', 'score': 12, 'duration': 300},
    {'name': 'Медведь', 'score': 3, 'duration': 60}]}


def xdotool(*args):
    subprocess.run(['xdotool', *[str(a) for a in args]], check=True, timeout=GUARD)


class ServiceWorld:
    """The simulator with one server, zentar-presence reading the site's launcher.json (a round a
    second), and nginx in front of both, as administrators run it."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix='service-', dir=WORK))
        self.sim = self.presence = self.nginx = None
        try:
            self.sim = svc.Sim(self.dir)
            self.sim_port = self.sim.start(PLAYING)
            self.address = '127.0.0.1:%d' % self.sim_port
            site = self.dir / 'site'
            shutil.copytree(DEMO_SITE, site)
            # No presence file: the answer can come from the daemon alone.
            shutil.rmtree(site / 'api')
            cfg_path = site / 'launcher' / 'launcher.json'
            cfg = json.loads(cfg_path.read_text())
            cfg['servers'] = [{'name': SERVER_NAME, 'ip': self.address, 'main': True}]
            cfg_path.write_text(json.dumps(cfg, ensure_ascii=False, indent=1))
            self.presence = svc.Presence(self.dir, cfg_path, round_s='1')
            self.nginx = svc.Nginx(self.dir, site, [self.presence.port])
            self.api_base = 'http://127.0.0.1:%d/' % self.nginx.port
        except BaseException:
            self.stop()
            raise

    def found(self, nick):
        """What the service answers for one nick now, through nginx."""
        status, reply = svc.friends(self.nginx.port, [nick])
        return reply['found'] if status == 200 else None

    def stop(self):
        for part in (self.nginx, self.presence, self.sim):
            if part:
                part.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class ServiceFriends(Group):

    @classmethod
    def start(cls):
        cls.world = ServiceWorld()
        # The daemon's first round is in before the window asks.
        wait_for('the daemon\'s first round',
                 lambda: cls.world.found('Полярник') == {'полярник': {'server': SERVER_NAME}})
        cls.launcher = Launcher('service-friends', cls.world.api_base,
                                {'nick': 'Игрок', 'friends': ['Полярник', 'ghost_tver']})
        cls.launcher.start()
        cls.launcher.wait_window()

    def test_1_who_is_online_shows_the_friend_on_the_simulators_server(self):
        # The servers page came from nginx's launcher.json: the simulator's server is listed.
        self.launcher.wait_text('serverList', lambda t: SERVER_NAME in t, 'the server list')
        self.launcher.click('navBar', x=2 * 200 + 100, y=22)
        wait_for('the friends page', lambda: self.launcher.widgets()['page2']['visible'])
        self.launcher.click('whoOnlineBtn')
        self.launcher.wait_status(lambda s: s == 'Друзья онлайн: 1 из 2', 'checked')
        rows = self.launcher.text('friendList').split('\n')
        self.assertEqual(len(rows), 2, rows)
        self.assertIn('Полярник — ' + SERVER_NAME, rows[0])
        self.assertIn('ghost_tver — не в сети', rows[1])
        # The query went through nginx to the daemon: its access log has the POST.
        self.assertIn('POST /api/launcher 200', self.world.presence.text())

    def test_2_join_the_friends_server(self):
        fl = self.launcher.widgets()['friendList']['screen']
        xdotool('mousemove', '--sync', fl[0] + 100, fl[1] + 17, 'click', '3')
        time.sleep(0.5)
        xdotool('key', '--delay', '100', 'Down', 'Return')
        recs = wait_for('the fake game', self.launcher.game_records)
        self.assertEqual(recs[-1]['args'], FIXED_ARGS + ['+name', 'Игрок', '+connect',
                                                         self.world.address])
        # Back to the launcher with a click, as onto any window.
        b = self.launcher.widgets()['bannerView']['screen']
        xdotool('mousemove', '--sync', b[0] + 500, b[1] + 60, 'click', '1')

    def test_3_a_friend_who_left_is_offline_after_a_round(self):
        left = dict(PLAYING, playerList=[PLAYING['playerList'][1]])
        self.world.sim.set(self.world.sim_port, left)
        wait_for('a round without the friend', lambda: self.world.found('Полярник') == {})
        self.launcher.click('whoOnlineBtn')
        self.launcher.wait_status(lambda s: s == 'Друзья онлайн: 0 из 2', 'checked again')
        rows = self.launcher.text('friendList').split('\n')
        self.assertIn('Полярник — не в сети', rows[0])

    def test_9_close(self):
        self.assertClosesCleanly()
