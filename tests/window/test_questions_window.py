"""The launcher's questions and its kept list, under Wine, driven like a player:
- a start without the web site shows the list kept from the last start, queries its servers and
  says from when the list is;
- closing the window while a pack installs asks first: Esc keeps the window and the install,
  yes stops the install and closes, the game folder as it was;
- connecting with settings typed and not saved asks first: Esc starts nothing and keeps the
  profile, yes saves them and the game gets the new nickname.

The questions are the system's message boxes, owned by the launcher's window; their caption is
the window's title."""
import re
import subprocess
import time

from harness import GUARD, TITLE, WORK, Launcher, World, wait_for

from test_window import FIXED_ARGS, Group

PACK = '/packs/severnoe-siyanie.zip'
SLOW = '/packs/slow/severnoe-siyanie.zip'


def xdotool(*args):
    subprocess.run(['xdotool', *[str(a) for a in args]], check=True, timeout=GUARD)


class Questions(Group):
    """Helpers for a question box of the launcher's window."""

    def box(self):
        """The box's X window: a visible window with the launcher's title that is not the
        launcher's own. (While the box is up, the window tree would find the box by that title,
        so only X is asked.)"""
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % TITLE],
                           capture_output=True, text=True)
        ids = [i for i in r.stdout.split() if i != self.launcher.xid]
        return ids[-1] if ids else None

    def answer(self, key, picture=None):
        """Waits for the box, optionally photographs it, and answers with a key: Return for the
        default button (yes), Escape for cancel."""
        xid = wait_for('the question', self.box)
        if picture:
            time.sleep(0.3)
            subprocess.run(['import', '-window', 'root', str(WORK / picture)])
        xdotool('windowfocus', '--sync', xid, 'key', key)
        wait_for('the question closed', lambda: self.box() is None)

    def alt_f4(self):
        x, y, w, _ = self.launcher.frame()
        xdotool('mousemove', '--sync', x + w // 2, y + 10, 'click', '1')
        xdotool('windowfocus', '--sync', self.launcher.xid, 'key', 'alt+F4')


class KeptList(Group):
    """The list kept from a start with the site, shown at a start without it."""

    @classmethod
    def start(cls):
        cls.world = World([
            {'name': 'Тест | Хранимый', 'main': True, 'players': 7, 'max': 20},
            {'name': 'Тест | Запасной', 'players': 2, 'max': 10},
        ])
        cls.launcher = Launcher('kept-list', cls.world.api_base, {'nick': 'Игрок'})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('serverList', lambda t: t.count('игроков') == 2, 'first refresh')

    def test_1_a_start_without_the_site_shows_the_kept_list(self):
        fetched = time.localtime()
        self.assertClosesCleanly()
        copy = self.launcher.folder / 'launcher_cache.json'
        self.assertTrue(copy.is_file(), 'the fetched configuration is kept beside the profile')
        # The site goes down; its game servers stay up.
        self.world.web.stop()
        self.launcher.start()
        self.launcher.wait_window()
        status = self.launcher.wait_status(
            lambda s: s.startswith('Нет связи с сервером — показан список от '), 'offline status')
        status = status.split('\n')[0]
        m = re.fullmatch(r'Нет связи с сервером — показан список от (\d\d\.\d\d) (\d\d):(\d\d)',
                         status)
        self.assertIsNotNone(m, status)
        self.assertEqual(m[1], time.strftime('%d.%m', fetched))
        minutes = int(m[2]) * 60 + int(m[3])
        self.assertLessEqual(abs(minutes - (fetched.tm_hour * 60 + fetched.tm_min)), 1, status)
        # The kept servers, queried live.
        rows = self.launcher.wait_text('serverList', lambda t: t.count('игроков') == 2,
                                       'the kept servers refreshed').split('\n')
        self.assertIn('Тест | Хранимый', rows[0])
        self.assertIn('7/20', rows[0])
        self.assertIn('Тест | Запасной', rows[1])
        # The status line still says it once the refresh is done.
        self.assertTrue(self.launcher.status().startswith('Нет связи с сервером — показан'))
        subprocess.run(['import', '-window', 'root', str(WORK / 'kept-list.png')])

    def test_9_close(self):
        self.assertClosesCleanly()


class CloseDuringInstall(Questions):
    """A pack served slowly: the window is closed while it downloads."""

    @classmethod
    def start(cls):
        cls.world = World([{'name': 'Тест | Установка', 'main': True, 'players': 1, 'max': 8}],
                          controls=True)
        cls.world.edit_cfg(lambda cfg: cfg['skins'][0].update(url=SLOW))
        # Some 40 seconds for the whole archive: time enough to close twice.
        size = (cls.world.site / PACK[1:]).stat().st_size
        cls.world.control('PUT', '/_ctl/rules' + SLOW, {'file': PACK, 'rate': max(1, size // 40)})
        cls.launcher = Launcher('close-install', cls.world.api_base, {})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('newsView', lambda t: t != '', 'news')

    def test_1_closing_asks_and_yes_stops_the_install(self):
        cstrike = self.launcher.game / 'cstrike'
        before = sorted(p.relative_to(cstrike) for p in cstrike.rglob('*'))
        self.launcher.click('navBar', x=300, y=22)
        self.launcher.wait_text('modList', lambda t: 'Северное сияние' in t, 'the packs')
        self.launcher.click('modList', x=200, y=30)
        self.launcher.click('installBtn')
        self.launcher.wait_status(lambda s: s.startswith('Скачивание пака… '), 'downloading')
        # Esc is cancel: the window stays and the install goes on.
        self.alt_f4()
        self.answer('Escape', 'close-question.png')
        time.sleep(1)
        self.assertIsNone(self.launcher.proc.poll(), 'the window closed on cancel')
        self.assertTrue(self.launcher.status().startswith('Скачивание пака… '),
                        self.launcher.status())
        # Yes: the install stops and the window closes.
        self.alt_f4()
        self.answer('Return')
        self.assertEqual(self.launcher.wait_exit(), 0)
        self.assertEqual(self.launcher.trace()[-1], 'run finished')
        self.assertNoSwallowedFaults()
        self.assertEqual(sorted(p.relative_to(cstrike) for p in cstrike.rglob('*')), before)
        self.assertEqual(self.launcher.state().get('installed', []), [])


class SaveBeforeConnect(Questions):
    """Settings typed and not saved when the player connects."""

    @classmethod
    def start(cls):
        cls.world = World([{'name': 'Тест | Сохранение', 'main': True, 'players': 4, 'max': 16}])
        cls.launcher = Launcher('save-question', cls.world.api_base, {'nick': 'Игрок'})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('serverList', lambda t: 'игроков' in t, 'first refresh')

    def tab(self, i):
        self.launcher.click('navBar', x=200 * i + 100, y=22)
        wait_for('page %d' % i, lambda: self.launcher.widgets()['page%d' % i]['visible'])

    def connect_with_nick(self, nick, key, picture=None):
        self.tab(4)
        self.launcher.set_text('nickEdit', nick)
        self.tab(0)
        self.launcher.click('serverList', x=200, y=20)
        self.launcher.wait_text('serverList', lambda t: t.startswith('> '), 'row 0 selected')
        self.launcher.click('connectBtn')
        self.answer(key, picture)

    def test_1_cancel_starts_nothing_and_keeps_the_profile(self):
        self.connect_with_nick('Снайпер', 'Escape', 'save-question.png')
        time.sleep(1)
        self.assertEqual(self.launcher.game_records(), [])
        self.assertEqual(self.launcher.state()['nick'], 'Игрок')
        self.assertEqual(self.launcher.text('nickEdit'), 'Снайпер', 'the typed text stays')

    def test_2_yes_saves_and_the_game_gets_the_new_nickname(self):
        self.connect_with_nick('Снайпер', 'Return')
        recs = wait_for('the fake game', self.launcher.game_records)
        self.assertEqual(len(recs), 1)
        self.assertEqual(recs[0]['args'],
                         FIXED_ARGS + ['+name', 'Снайпер', '+connect', self.world.addresses[0]])
        self.assertEqual(self.launcher.state()['nick'], 'Снайпер')
        self.launcher.wait_status(lambda s: s.startswith('CS запущена → '), 'started')

    def test_9_close(self):
        self.assertClosesCleanly()
