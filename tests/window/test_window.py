"""The launcher's window under Wine, driven like a player: one start of zentar.exe per group of
checks, against the local web service, the game-server simulator and the fake game. Methods of a
group run in the order of their numbers and share the one window."""
import subprocess
import time
import unittest

from harness import (COL_ACCENT, COL_MUTED, COL_OFFLINE, COL_ONLINE, COL_SURFACE, GUARD, TABS,
                     TITLE, Launcher, Shot, World, closed_tcp_port, wait_for, wait_pixels,
                     windows_path)

# The servers of the online groups: two answering (the first is the main one), one silent, one
# configured without an address (never queried).
SERVERS = [
    {'name': 'Тест | Главный', 'main': True, 'players': 12, 'max': 32, 'challenge': True},
    {'name': 'Тест | Второй', 'players': 3, 'max': 16},
    {'name': 'Тест | Молчун', 'silent': True},
    {'name': 'Тест | Без адреса', 'noAddress': True},
]
FIXED_ARGS = ['-game', 'cstrike', '-console', '-nojoy', '-noforcemparms', '-noforcemaccel']


class Group(unittest.TestCase):
    """One window for the whole class; stopped (and checked for swallowed faults) at the end."""
    world = None
    launcher = None

    @classmethod
    def setUpClass(cls):
        # Runs even when the group's start fails half-way.
        cls.addClassCleanup(cls.stop)
        cls.start()

    @classmethod
    def stop(cls):
        if cls.launcher:
            cls.launcher.kill()
        if cls.world:
            cls.world.stop()

    def assertNoSwallowedFaults(self):
        self.assertEqual(self.launcher.seh_lines(), [], 'Wine swallowed a fault')

    def assertClosesCleanly(self):
        code = self.launcher.close()
        self.assertEqual(code, 0)
        self.assertEqual(self.launcher.trace()[-1], 'run finished')
        self.assertNoSwallowedFaults()


def row_dot(widget, i):
    """The centre of server row i's status dot, on the screen."""
    sx, sy = widget['screen'][:2]
    return sx + 36, sy + 42 * i + 21


class ServersPage(Group):
    """Start-up, the window's size, the tabs, the server list and connecting, closing."""

    @classmethod
    def start(cls):
        cls.world = World(SERVERS)
        cls.launcher = Launcher('servers', cls.world.api_base,
                                {'nick': 'Игрок', 'params': '-freq 144 -w 1280'})
        cls.launcher.start()
        cls.launcher.wait_window()

    def test_1_startup_trace_in_order(self):
        trace = self.launcher.trace()
        self.assertGreaterEqual(len(trace), 4, trace)
        self.assertRegex(trace[0], r'^start v1\.4\.0 args=\[.*zentar\.exe\]$')
        self.assertEqual(trace[1:4], ['UI created', 'shown', 'run'])

    def test_2_size_and_refusing_to_shrink(self):
        self.assertEqual(self.launcher.client_size(), (1000, 680))
        # Larger by dragging the corner: the lists and stretching buttons grow, fixed ones not.
        self.launcher.drag_corner(100, 50)
        wait_for('the window enlarged', lambda: self.launcher.client_size() == (1100, 730))
        w = self.launcher.widgets()
        self.assertEqual(w['serverList']['rect'][2], 1100 - 2 * 16 - 2)
        self.assertEqual(w['refreshBtn']['rect'][2:], [180, 46])
        self.assertEqual(w['bottomBar']['rect'], [0, 700, 1100, 30])
        # Dragged far smaller, it stops at its minimum.
        self.launcher.drag_corner(-400, -300)
        wait_for('the window back at its minimum',
                 lambda: self.launcher.client_size() == (1000, 680))
        time.sleep(0.5)
        self.assertEqual(self.launcher.client_size(), (1000, 680))
        self.assertEqual(self.launcher.frame()[2:], (1008, 707))

    def test_3_tabs_switch_pages(self):
        pages = ['page%d' % i for i in range(5)]
        # A widget of each page whose background is the editors' and lists' surface colour.
        probes = ['serverList', 'modList', 'friendList', 'newsView', 'folderEdit']
        before = None
        for i in [1, 2, 3, 4, 0]:
            self.launcher.click('navBar', x=200 * i + 100, y=22)
            w = wait_for('page %d shown' % i, lambda: (lambda ws: ws if ws[pages[i]]['visible']
                                                       else None)(self.launcher.widgets()))
            self.assertEqual([w[p]['visible'] for p in pages], [p == pages[i] for p in pages])
            self.assertIn('[%s]' % TABS[i], w['navBar']['text'].split('\n'))
            nav = w['navBar']['screen']
            probe = w[probes[i]]['screen']
            # The accent underline under the active tab only (3 units high, 4 above the bottom),
            # and the surface of the page's own list or editor.
            checks = [(nav[0] + 200 * k + 100, nav[1] + nav[3] - 3,
                       COL_ACCENT if k == i else '!' + COL_ACCENT, 'underline of tab %d' % k)
                      for k in range(5)]
            checks.append((probe[0] + probe[2] - 30, probe[1] + probe[3] - 6, COL_SURFACE,
                           probes[i]))
            shot = wait_pixels(checks)
            stack = w['pageStack']['screen']
            now = shot.region(*stack)
            self.assertNotEqual(now, before, 'page %d looks like the page before' % i)
            before = now

    def test_4_server_dots(self):
        rows = self.launcher.wait_text('serverList', lambda t: 'игроков' in t and 'не отвечает' in t,
                                       'first refresh')
        lines = rows.split('\n')
        self.assertEqual(len(lines), 4, lines)
        self.assertIn('Тест | Главный', lines[0])
        self.assertIn('12/32', lines[0])
        self.assertIn('не отвечает', lines[2])
        w = self.launcher.widgets()['serverList']
        wait_pixels([row_dot(w, i) + (colour, 'dot of row %d' % i) for i, colour in
                     enumerate([COL_ONLINE, COL_ONLINE, COL_OFFLINE, COL_MUTED])])

    def test_5_connect_to_selected(self):
        self.launcher.click('serverList', x=200, y=42 + 20)
        rows = self.launcher.wait_text('serverList', lambda t: t.split('\n')[1].startswith('> '),
                                       'row 1 selected')
        self.assertFalse(rows.split('\n')[0].startswith('> '))
        self.launcher.click('connectBtn')
        address = self.world.addresses[1]
        recs = wait_for('the fake game', self.launcher.game_records)
        self.assertEqual(len(recs), 1)
        self.assertEqual(recs[0]['args'], FIXED_ARGS + ['+name', 'Игрок', '-freq', '144', '-w',
                                                        '1280', '+connect', address])
        self.assertEqual(recs[0]['cwd'].rstrip('\\').lower(),
                         windows_path(self.launcher.game).lower())
        self.launcher.wait_status(lambda s: s == 'CS запущена → ' + address, 'launched status')

    def test_6_window_icon_is_the_programs(self):
        # What Wine shows for the window, read from X: width, height, then ARGB per pixel, for
        # each size the window was given. Without an icon of its own the window shows Wine's.
        out = subprocess.run(['xprop', '-id', self.launcher.xid, '-notype', '-f', '_NET_WM_ICON',
                              '32c', '\t$0+\n', '_NET_WM_ICON'], capture_output=True, text=True,
                             check=True).stdout
        values = [int(v) for v in out.split('\t', 1)[1].replace(',', ' ').split()]
        sizes, accent = [], 0
        i = 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            pixels = values[i + 2:i + 2 + w * h]
            sizes.append((w, h))
            for p in pixels:
                r, g, b = (p >> 16) & 255, (p >> 8) & 255, p & 255
                # The icon's orange (#FFB21A) as drawn and scaled.
                if r > 220 and 140 < g < 210 and b < 90 and (p >> 24) > 200:
                    accent += 1
            i += 2 + w * h
        self.assertIn((16, 16), sizes)
        self.assertIn((32, 32), sizes)
        self.assertGreater(accent, 20, 'no orange of the program\'s icon in %s' % sizes)

    def test_9_close(self):
        self.assertClosesCleanly()


class SettingsFriendsMods(Group):
    """The settings, friends and mods pages' commands, through their buttons."""

    @classmethod
    def start(cls):
        cls.world = World(SERVERS[:2], friends_online=[('Полярник', 'Тест | Главный')])
        cls.launcher = Launcher('pages', cls.world.api_base, {})
        cls.launcher.start()
        cls.launcher.wait_window()
        # The configuration has arrived once the news are there.
        cls.launcher.wait_text('newsView', lambda t: t != '', 'news')

    def tab(self, i):
        self.launcher.click('navBar', x=200 * i + 100, y=22)
        wait_for('page %d' % i, lambda: self.launcher.widgets()['page%d' % i]['visible'])

    def test_1_settings_saved_trimmed(self):
        self.tab(4)
        folder = windows_path(self.launcher.game)
        self.launcher.set_text('folderEdit', '  %s \t' % folder)
        self.launcher.set_text('nickEdit', '  Снайпер  ')
        self.launcher.type_into('paramsEdit', '  -freq 144 -w 1280  ')
        self.assertEqual(self.launcher.text('paramsEdit'), '  -freq 144 -w 1280  ')
        self.launcher.click('saveProfileBtn')
        self.launcher.wait_status(lambda s: s == 'Профиль сохранён', 'saved')
        state = self.launcher.state()
        self.assertEqual(state['csPath'], folder)
        self.assertEqual(state['nick'], 'Снайпер')
        self.assertEqual(state['params'], '-freq 144 -w 1280')
        # The editors keep what was typed.
        self.assertEqual(self.launcher.text('nickEdit'), '  Снайпер  ')

    def test_2_register_protocol(self):
        def reg(*args):
            r = subprocess.run(['wine', 'reg', *args], capture_output=True, timeout=60)
            return r.stdout.decode('utf-8', 'replace')

        def query(key, *what):
            return reg('query', key, *what)

        # The prefix outlives the run: whatever an earlier run registered goes first.
        reg('delete', r'HKCU\Software\Classes\cs16', '/f')
        self.assertNotIn('URL:CS16 Launcher', query(r'HKCU\Software\Classes\cs16', '/ve'))
        self.tab(4)
        self.launcher.click('registerBtn')
        self.launcher.wait_status(lambda s: s == 'Протокол cs16:// зарегистрирован', 'registered')
        root = query(r'HKCU\Software\Classes\cs16', '/ve')
        self.assertIn('URL:CS16 Launcher', root)
        self.assertRegex(query(r'HKCU\Software\Classes\cs16', '/v', 'URL Protocol'),
                         r'URL Protocol\s+REG_SZ')
        command = query(r'HKCU\Software\Classes\cs16\shell\open\command', '/ve')
        exe = windows_path(self.launcher.folder / 'zentar.exe')
        self.assertIn('"%s" "%%1"' % exe.lower(), command.lower())

    def test_3_friends_add_check_remove(self):
        self.tab(2)
        self.launcher.set_text('friendEdit', 'Полярник')
        self.launcher.click('addFriendBtn')
        self.launcher.wait_status(lambda s: s == 'Друг добавлен: Полярник', 'first added')
        self.launcher.type_into('friendEdit', 'ghost_tver')
        self.launcher.click('addFriendBtn')
        self.launcher.wait_status(lambda s: s == 'Друг добавлен: ghost_tver', 'second added')
        self.assertEqual(self.launcher.state()['friends'], ['Полярник', 'ghost_tver'])
        self.assertEqual(self.launcher.text('friendEdit'), '')
        self.launcher.click('whoOnlineBtn')
        self.launcher.wait_status(lambda s: s == 'Друзья онлайн: 1 из 2', 'checked')
        rows = self.launcher.text('friendList').split('\n')
        self.assertEqual(len(rows), 2, rows)
        self.assertIn('Полярник — Тест | Главный', rows[0])
        self.assertIn('ghost_tver — не в сети', rows[1])
        fl = self.launcher.widgets()['friendList']['screen']
        wait_pixels([(fl[0] + 32, fl[1] + 18, COL_ONLINE, 'dot of the online friend'),
                     (fl[0] + 32, fl[1] + 34 + 18, '#464b54', 'dot of the offline friend')])
        # Select the second friend and remove it.
        self.launcher.click('friendList', x=100, y=34 + 17)
        self.launcher.wait_text('friendList', lambda t: t.split('\n')[1].startswith('> '),
                                'second row selected')
        self.launcher.click('removeFriendBtn')
        self.launcher.wait_status(lambda s: s == 'Удалён: ghost_tver', 'removed')
        self.assertEqual(self.launcher.state()['friends'], ['Полярник'])
        self.assertNotIn('ghost_tver', self.launcher.text('friendList'))

    def test_4_install_pack(self):
        self.tab(1)
        packs = self.launcher.text('modList').split('\n')
        self.assertEqual(len(packs), 3, packs)
        self.assertIn('Северное сияние', packs[0])
        self.launcher.click('modList', x=200, y=30)
        self.launcher.wait_text('modDesc', lambda t: 'бирюзовых' in t, 'the pack description')
        self.launcher.click('installBtn')
        self.launcher.wait_status(lambda s: s == 'Пак установлен — перезапустите CS', 'installed')
        self.assertEqual(self.launcher.text('progressBar'), '100 %')
        cstrike = self.launcher.game / 'cstrike'
        self.assertTrue((cstrike / 'models' / 'v_ak47.mdl').is_file())
        self.assertTrue((cstrike / 'sprites' / 'crosshairs.spr').is_file())
        self.assertEqual(self.launcher.state()['installed'], ['severnoe-siyanie'])
        shot = Shot()
        bar = self.launcher.widgets()['progressBar']['screen']
        # Filled to its right end: the pill's colours, not the dark track.
        right = shot.pixel(bar[0] + bar[2] - 8, bar[1] + bar[3] // 2)
        r, g, b = (int(right[i:i + 2], 16) for i in (1, 3, 5))
        self.assertGreater(r, 150, right)
        self.assertGreater(r, b + 60, right)

    def test_9_close(self):
        self.assertClosesCleanly()


class OfflineStart(Group):
    """No web service: the offline status, empty pages, and a link that does not connect."""

    @classmethod
    def start(cls):
        cls.launcher = Launcher('offline', 'http://127.0.0.1:%d/' % closed_tcp_port(),
                                {'nick': 'Игрок', 'friends': ['Полярник']})
        cls.launcher.start('cs16://127.0.0.1:27015')
        cls.launcher.wait_window()

    def test_1_offline_status(self):
        self.launcher.wait_status(lambda s: s == 'Нет связи с сервером — оффлайн-режим',
                                  'offline status')
        w = self.launcher.widgets()
        self.assertEqual(w['newsView']['text'], '')
        self.assertEqual(w['modList']['text'], '')
        self.assertEqual(w['serverList']['text'], '')
        time.sleep(2)
        self.assertEqual(self.launcher.game_records(), [])

    def test_9_close(self):
        self.assertClosesCleanly()


class LinkArgument(Group):
    """A cs16:// link as the first argument connects once the first refresh is done."""

    @classmethod
    def start(cls):
        cls.world = World(SERVERS[:2])
        cls.launcher = Launcher('link', cls.world.api_base, {'nick': 'Игрок'})
        cls.address = cls.world.addresses[0] + '/'
        cls.launcher.start('cs16://' + cls.address)
        cls.launcher.wait_window()

    def test_1_connects_after_first_refresh(self):
        self.assertIn('cs16://' + self.address, self.launcher.trace()[0])
        recs = wait_for('the fake game', self.launcher.game_records)
        # The game gets the plain address: the slash a browser adds to a link is dropped there.
        self.assertEqual(recs[0]['args'], FIXED_ARGS + ['+name', 'Игрок', '+connect',
                                                        self.address.rstrip('/')])
        # The list showed the refresh's results before the game was started.
        self.assertIn('игроков', self.launcher.text('serverList'))
        self.launcher.wait_status(lambda s: s == 'Автоподключение → ' + self.address,
                                  'auto-connect status')

    def test_9_close(self):
        self.assertClosesCleanly()


class OneLauncherPerFolder(Group):
    """A second start from the same folder hands its link to the running launcher and ends; the
    running one connects as with a link at start, and no second window appears."""

    @classmethod
    def start(cls):
        cls.world = World(SERVERS[:2])
        cls.launcher = Launcher('single', cls.world.api_base, {'nick': 'Игрок'})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('serverList', lambda t: 'игроков' in t, 'first refresh')

    def second(self, *args):
        r = subprocess.run(['wine', str(self.launcher.folder / 'zentar.exe'), *args],
                           cwd=self.launcher.folder, capture_output=True, timeout=GUARD + 30)
        return r.returncode

    def windows(self):
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % TITLE],
                           capture_output=True, text=True)
        return r.stdout.split()

    def starts(self):
        return [l for l in self.launcher.trace() if l.startswith('start ')]

    def test_1_a_link_is_handed_over_and_connects(self):
        address = self.world.addresses[1]
        self.assertEqual(self.second('cs16://' + address), 0)
        recs = wait_for('the fake game', self.launcher.game_records)
        self.assertEqual(len(recs), 1)
        self.assertEqual(recs[0]['args'], FIXED_ARGS + ['+name', 'Игрок', '+connect', address])
        self.launcher.wait_status(lambda s: s == 'Автоподключение → ' + address,
                                  'auto-connect status')
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual(len(self.starts()), 1, 'the second start went past the hand-over')

    def test_2_without_a_link_only_the_window_comes_up(self):
        self.assertEqual(self.second(), 0)
        self.assertEqual(self.second('--что-то'), 0)
        time.sleep(2)
        self.assertEqual(len(self.launcher.game_records()), 1)
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual(len(self.starts()), 1)

    def test_3_a_handed_link_is_checked_as_one_at_start(self):
        # Not an address the game takes: refused by the launch, as at start; the prefix in
        # capitals is not a link at all.
        self.assertEqual(self.second('cs16://127.0.0.1:27015 +exec evil.cfg'), 0)
        self.assertEqual(self.second('CS16://' + self.world.addresses[0]), 0)
        time.sleep(3)
        self.assertEqual(len(self.launcher.game_records()), 1)

    def test_9_close(self):
        self.assertClosesCleanly()


class FaultInHandler(unittest.TestCase):
    """A failure in a click handler is caught at our dispatch boundary: "PANIC:" and exit 2,
    for a C++ exception and for a write through a null pointer."""

    def run_fault(self, fault):
        world = World(SERVERS[:1])
        launcher = Launcher('fault-' + fault.replace(':', '-'), world.api_base, {})
        try:
            launcher.start(env={'ZENTAR_FAULT': fault})
            launcher.wait_window()
            launcher.click('refreshBtn')
            self.assertEqual(launcher.wait_exit(), 2)
            trace = launcher.trace()
            self.assertTrue(trace[-1].startswith('PANIC: '), trace)
            self.assertNotIn('run finished', trace)
            self.assertEqual(launcher.seh_lines(), [])
        finally:
            launcher.kill()
            world.stop()

    def test_exception(self):
        self.run_fault('refreshBtn')

    def test_null_write(self):
        self.run_fault('seh:refreshBtn')


if __name__ == '__main__':
    unittest.main()
