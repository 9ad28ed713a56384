"""Who is playing, under Wine: the server card on a row the cursor rests on (its players, asked
of the simulator), the context menus of the server and friends lists (the address copied to the
X clipboard, a friend's server joined), and a double click that connects."""
import subprocess
import time

from harness import GUARD, Launcher, World, wait_for, wait_pixels

from test_window import FIXED_ARGS, Group

CARD = 'owned:ZentarCard'
COL_CARD = '#1e2127'
COL_CARD_BORDER = '#2c3038'
SERVERS = [
    {'name': 'Тест | Главный', 'main': True, 'max': 32, 'challenge': True, 'goldsrc': True,
     'map': 'de_nuke', 'live': True, 'playerList': [
         {'name': 'Полярник', 'score': 31, 'duration': 2710},
         {'name': 'Медведь & Ко', 'score': 18, 'duration': 1830},
         {'name': '🔥Пламя🔥', 'score': 25, 'duration': 3605},
         {'name': '', 'score': 0, 'duration': 4},
         {'name': 'xXx_NoScope_xXx', 'score': -2, 'duration': 95},
         {'name': 'Очень_длинный_ник_который_не_помещается_ни_в_одну_колонку_таблицы',
          'score': 3, 'duration': 610},
         {'name': 'BOT Иван', 'score': 8, 'duration': 3700, 'bot': True}]},
    {'name': 'Тест | Пустой', 'players': 0, 'max': 16},
    {'name': 'Тест | Молчун', 'silent': True},
]


def xdotool(*args):
    subprocess.run(['xdotool', *[str(a) for a in args]], check=True, timeout=GUARD)


class WhoPlays(Group):

    @classmethod
    def start(cls):
        cls.world = World(SERVERS, friends_online=[('Полярник', 'тест | главный')])
        cls.launcher = Launcher('who-plays', cls.world.api_base,
                                {'nick': 'Игрок', 'friends': ['Полярник', 'ghost_tver']})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('serverList', lambda t: 'игроков' in t and 'не отвечает' in t,
                               'first refresh')

    def row_point(self, i, x=200):
        sx, sy = self.launcher.widgets()['serverList']['screen'][:2]
        return sx + x, sy + 42 * i + 20

    @staticmethod
    def x_focus():
        return subprocess.run(['xdotool', 'getwindowfocus'], capture_output=True,
                              text=True).stdout.strip()

    def card(self):
        w = self.launcher.widgets().get(CARD)
        return w if w and w['visible'] else None

    def away(self):
        """The cursor onto the banner, away from every list."""
        b = self.launcher.widgets()['bannerView']['screen']
        xdotool('mousemove', '--sync', b[0] + 500, b[1] + 60)

    def test_1_card_with_the_players_on_a_resting_cursor(self):
        focus_before = self.x_focus()
        x, y = self.row_point(0)
        xdotool('mousemove', '--sync', x, y)
        card = wait_for('the card with its players',
                        lambda: (lambda c: c if c and 'Карта:' in (c['text'] or '') else None)(
                            self.card()))
        lines = card['text'].split('\n')
        self.assertEqual(lines[0], 'Тест | Главный — ' + self.world.addresses[0])
        self.assertEqual(lines[1], 'Карта: de_nuke — 7/32 игроков (ботов: 1)')
        players = lines[2:]
        self.assertEqual(len(players), 7, lines)
        scores = [int(p.rsplit(' — ', 2)[1].split(' ')[1]) for p in players]
        self.assertEqual(scores, sorted(scores, reverse=True), 'by score, highest first')
        names = [p.rsplit(' — ', 2)[0] for p in players]
        self.assertIn('Медведь & Ко', names)
        self.assertIn('(без имени)', names)
        self.assertEqual(names[0], 'Полярник')
        # Beside its row (its top with the row's band), over the list's right part clear of the
        # names; drawn: a border round the raised surface.
        sx, sy, sw, sh = card['screen']
        lx, ly = self.launcher.widgets()['serverList']['screen'][:2]
        self.assertEqual(sy, ly + 3)
        self.assertGreater(sx, x)
        wait_pixels([(sx, sy, COL_CARD_BORDER, 'card border'),
                     (sx + sw - 1, sy + sh - 1, COL_CARD_BORDER, 'card border, far corner'),
                     (sx + sw // 2, sy + 20, COL_CARD, 'card surface')])
        # It takes no focus: the keyboard stays where it was.
        self.assertEqual(self.x_focus(), focus_before)

    def test_2_card_goes_when_the_cursor_leaves(self):
        self.away()
        wait_for('the card closed', lambda: self.card() is None)
        # A silent server's card says so.
        x, y = self.row_point(2)
        xdotool('mousemove', '--sync', x, y)
        wait_for('the silent server\'s card',
                 lambda: (lambda c: c if c and c['text'].endswith('не отвечает') else None)(
                     self.card()))
        self.away()
        wait_for('the card closed', lambda: self.card() is None)
        # From the keyboard: Space on the focused list opens the selected row's card at once,
        # Esc closes it.
        x, y = self.row_point(0)
        xdotool('mousemove', '--sync', x, y, 'click', '1')
        self.away()
        xdotool('windowfocus', '--sync', self.launcher.xid, 'key', 'space')
        wait_for('the card from the keyboard',
                 lambda: (lambda c: c if c and c['text'].startswith('Тест | Главный') else None)(
                     self.card()))
        xdotool('key', 'Escape')
        wait_for('the card closed by Esc', lambda: self.card() is None)

    def test_3_copy_an_address_from_the_menu(self):
        x, y = self.row_point(1)
        xdotool('mousemove', '--sync', x, y, 'click', '3')
        time.sleep(0.5)
        # Подключиться, Кто играет, Скопировать адрес.
        xdotool('key', '--delay', '100', 'Down', 'Down', 'Down', 'Return')
        address = self.world.addresses[1]
        self.launcher.wait_status(lambda s: s == 'Адрес скопирован: ' + address, 'copied')

        def clipboard():
            r = subprocess.run(['xclip', '-o', '-selection', 'clipboard'], capture_output=True,
                               timeout=GUARD)
            return r.stdout.decode('utf-8', 'replace') == address
        wait_for('the address on the X clipboard', clipboard)
        self.away()

    def test_4_double_click_connects(self):
        x, y = self.row_point(1)
        xdotool('mousemove', '--sync', x, y, 'click', '--repeat', '2', '--delay', '80', '1')
        recs = wait_for('the fake game', self.launcher.game_records)
        self.assertEqual(len(recs), 1)
        self.assertEqual(recs[0]['args'], FIXED_ARGS + ['+name', 'Игрок', '+connect',
                                                        self.world.addresses[1]])
        self.away()

    def test_5_join_a_friends_server_from_the_menu(self):
        self.launcher.click('navBar', x=2 * 200 + 100, y=22)
        wait_for('the friends page', lambda: self.launcher.widgets()['page2']['visible'])
        self.launcher.click('whoOnlineBtn')
        self.launcher.wait_status(lambda s: s == 'Друзья онлайн: 1 из 2', 'checked')
        fl = self.launcher.widgets()['friendList']['screen']
        xdotool('mousemove', '--sync', fl[0] + 100, fl[1] + 17, 'click', '3')
        time.sleep(0.5)
        xdotool('key', '--delay', '100', 'Down', 'Return')
        recs = wait_for('the second start of the fake game',
                        lambda: (lambda r: r if len(r) == 2 else None)(
                            self.launcher.game_records()))
        self.assertIn(['+connect', self.world.addresses[0]],
                      [r['args'][-2:] for r in recs])
        # The started game may take the activation (under Wine the desktop sometimes keeps it):
        # the player comes back to the launcher with a click, as onto any window.
        self.away()
        xdotool('click', '1')

    def test_9_close(self):
        self.assertClosesCleanly()
