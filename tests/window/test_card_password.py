"""The server card near the screen's bottom edge, and a locked server's password dialog, under
Wine: the card stays on the screen, beside its row and clear of the names; the dialog's password
reaches the game as "+password", and Cancel starts nothing."""
import subprocess
import time

from harness import GUARD, WORK, Launcher, Shot, World, wait_for

from test_window import FIXED_ARGS, Group

CARD = 'owned:ZentarCard'
DIALOG_TITLE = 'Вход по паролю'
DIALOG = 'owned:#32770'
PLAYERS = [{'name': 'Игрок %d' % i, 'score': 20 - i, 'duration': 60 * i + 5} for i in range(9)]
SERVERS = [
    {'name': 'Закрытый | Турнир', 'main': True, 'max': 12, 'password': True, 'map': 'de_dust2',
     'playerList': PLAYERS[:3]},
    {'name': 'Открытый | Паблик', 'max': 32, 'map': 'de_inferno', 'playerList': PLAYERS},
    {'name': 'Открытый | Второй', 'max': 20, 'map': 'cs_office', 'playerList': PLAYERS[:5]},
]
# The list's own colours: its surface, the selection band, the hover band.
LIST_BACKGROUNDS = {'16181c', '1e2127', '1c1f24'}


def xdotool(*args):
    subprocess.run(['xdotool', *[str(a) for a in args]], check=True, timeout=GUARD)


def x_window(name):
    r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^%s$' % name],
                       capture_output=True, text=True)
    ids = r.stdout.split()
    return ids[-1] if ids else None


class CardAndPassword(Group):

    @classmethod
    def start(cls):
        cls.world = World(SERVERS)
        cls.launcher = Launcher('card-password', cls.world.api_base, {'nick': 'Игрок'})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('serverList', lambda t: t.count('игроков') == 3, 'first refresh')

    def px(self, units):
        """Units of the window as pixels of the screen, at the window's DPI."""
        return units * self.launcher.client['dpi'] // 96

    def list_screen(self):
        return self.launcher.widgets()['serverList']['screen']

    def row_point(self, i, x=120):
        sx, sy = self.list_screen()[:2]
        return sx + self.px(x), sy + self.px(42 * i + 20)

    def card(self):
        w = self.launcher.widgets().get(CARD)
        return w if w and w['visible'] else None

    def away(self):
        b = self.launcher.widgets()['bannerView']['screen']
        xdotool('mousemove', '--sync', b[0] + 500, b[1] + 60)

    def names_right(self, shot, rows):
        """The right edge of the names and second lines as drawn: the last pixel of the rows,
        left of the pings, that is not one of the list's own colours."""
        lx, ly, lw, _ = self.list_screen()
        right = 0
        for i in range(rows):
            for y in range(ly + self.px(42 * i + 6), ly + self.px(42 * i + 38)):
                for x in range(lx + self.px(54), lx + lw - self.px(100)):
                    if shot.pixel(x, y)[1:] not in LIST_BACKGROUNDS:
                        right = max(right, x + 1)
        return right

    def test_1_card_near_the_bottom_edge(self):
        self.away()
        screen_w, screen_h = Shot().w, Shot().h
        # The window dragged by its title bar until the list's second row is 60 pixels above
        # the screen's bottom edge: the card, taller than that, must open upwards.
        x, y, w, _ = self.launcher.frame()
        _, ly, _, _ = self.list_screen()
        dy = (screen_h - 60) - (ly + self.px(42))
        xdotool('mousemove', '--sync', x + w // 2, y + 10, 'mousedown', '1', 'sleep', '0.2',
                'mousemove', x + w // 2, y + 10 + dy // 2, 'sleep', '0.2',
                'mousemove', x + w // 2, y + 10 + dy, 'sleep', '0.2', 'mouseup', '1')
        wait_for('the window moved down', lambda: self.list_screen()[1] > ly + dy // 2)
        lx, ly, lw, _ = self.list_screen()
        self.assertGreater(ly + self.px(42 * 2 + 10), screen_h - 20, 'the list runs past the bottom')
        self.away()
        time.sleep(0.5)
        names_right = self.names_right(Shot(), 2)
        self.assertGreater(names_right, lx + self.px(100), 'the names were found on the screen')
        rx, ry = self.row_point(1)
        xdotool('mousemove', '--sync', rx, ry)
        card = wait_for('the card with its players',
                        lambda: (lambda c: c if c and 'Карта: de_inferno' in (c['text'] or '')
                                 else None)(self.card()))
        sx, sy, sw, sh = card['screen']
        subprocess.run(['import', '-window', 'root', str(WORK / 'card-near-bottom.png')])
        # On the screen (Wine's work area is the screen here), opened upwards beside its row.
        self.assertGreaterEqual(sx, 0)
        self.assertGreaterEqual(sy, 0)
        self.assertLessEqual(sx + sw, screen_w)
        self.assertLessEqual(sy + sh, screen_h)
        self.assertGreater(sh, 60 + self.px(42), 'taller than the room under the row')
        self.assertLessEqual(abs(sy + sh - (ly + self.px(42 + 39))), 1,
                             'its bottom with the row band\'s bottom')
        # Over the list's right part, clear of the names and of the pings.
        self.assertGreaterEqual(sx, names_right)
        self.assertLessEqual(sx + sw, lx + lw - self.px(92))
        # Onto the first row: the card moves there, its top with that row's band.
        rx, ry = self.row_point(0)
        xdotool('mousemove', '--sync', rx, ry)
        card = wait_for('the first row\'s card',
                        lambda: (lambda c: c if c and 'Карта: de_dust2' in (c['text'] or '')
                                 else None)(self.card()))
        sx, sy, sw, sh = card['screen']
        self.assertLessEqual(sy + sh, screen_h)
        self.assertGreaterEqual(sx, names_right)
        self.assertTrue(sy <= ly + self.px(3) + 1 and sy + sh >= ly + self.px(39) - 1,
                        (card['screen'], ly))
        self.away()
        wait_for('the card closed', lambda: self.card() is None)

    def dialog(self):
        w = self.launcher.widgets().get(DIALOG)
        return w if w and w['visible'] and w['text'] == DIALOG_TITLE else None

    def double_click_row(self, i):
        x, y = self.row_point(i)
        xdotool('mousemove', '--sync', x, y, 'click', '--repeat', '2', '--delay', '80', '1')

    def test_2_cancel_starts_nothing(self):
        self.double_click_row(0)
        wait_for('the password dialog', self.dialog)
        xid = wait_for('the dialog\'s X window', lambda: x_window(DIALOG_TITLE))
        xdotool('windowfocus', '--sync', xid, 'key', 'Escape')
        wait_for('the dialog closed', lambda: self.dialog() is None)
        self.launcher.wait_status(lambda s: s == 'Подключение отменено', 'cancelled')
        time.sleep(1)
        self.assertEqual(self.launcher.game_records(), [])

    def test_3_the_password_reaches_the_game(self):
        self.double_click_row(0)
        dialog = wait_for('the password dialog', self.dialog)
        xid = wait_for('the dialog\'s X window', lambda: x_window(DIALOG_TITLE))
        xdotool('windowfocus', '--sync', xid)
        xdotool('type', '--delay', '40', 's3cr et')
        # Over the launcher's window, whole on the screen.
        subprocess.run(['import', '-window', 'root', str(WORK / 'password-dialog.png')])
        dx, dy, dw, dh = dialog['screen']
        self.assertGreaterEqual(dx, 0)
        self.assertGreaterEqual(dy, 0)
        self.assertLessEqual(dx + dw, Shot().w)
        self.assertLessEqual(dy + dh, Shot().h)
        xdotool('key', 'Return')
        wait_for('the dialog closed', lambda: self.dialog() is None)
        recs = wait_for('the fake game', self.launcher.game_records)
        self.assertEqual(len(recs), 1)
        args = recs[0]['args']
        self.assertEqual(args[:len(FIXED_ARGS)], FIXED_ARGS)
        self.assertIn('+password', args)
        self.assertEqual(args[args.index('+password') + 1], 's3cr et')
        self.assertEqual(args[args.index('+connect') + 1], self.world.addresses[0])
        # Nothing of it written down.
        self.assertFalse(any('s3cr' in line for line in self.launcher.trace()))
        self.assertNotIn('s3cr', (self.launcher.folder / 'launcher_state.json').read_text(
            encoding='utf-8'))
        self.away()
        xdotool('click', '1')

    def test_9_close(self):
        self.assertClosesCleanly()
