"""The launcher's window at 150 % display scaling (Wine prefix at 144 DPI, made by
scripts/window-tests.sh with ZENTAR_DISPLAY_DPI=144): the window and every painted widget take
their scaled size and are painted all over, the painted details land at their scaled places."""
import os
import subprocess
import unittest

from harness import (COL_ACCENT, COL_BG, COL_ONLINE, COL_SURFACE, Launcher, World, wait_for,
                     wait_pixels)

SCALE = 1.5


def screen():
    out = subprocess.run(['xdotool', 'getdisplaygeometry'], capture_output=True, text=True)
    parts = out.stdout.split()
    return (int(parts[0]), int(parts[1])) if len(parts) == 2 else (0, 0)


def px(units):
    return int(units * SCALE)


@unittest.skipUnless(os.environ.get('ZENTAR_DISPLAY_DPI') == '144', 'needs the 144 DPI prefix')
@unittest.skipUnless(screen()[1] >= 1100, 'needs a screen with room for the whole window')
class Scaled150(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.world = None
        cls.launcher = None
        cls.addClassCleanup(cls.stop)
        cls.world = World([{'name': 'Тест | Крупно', 'main': True, 'players': 5, 'max': 10}])
        cls.launcher = Launcher('dpi150', cls.world.api_base, {})
        cls.launcher.start()
        cls.launcher.wait_window()

    @classmethod
    def stop(cls):
        if cls.launcher:
            cls.launcher.kill()
        if cls.world:
            cls.world.stop()

    def test_1_scaled_and_painted_all_over(self):
        self.assertEqual(self.launcher.client['dpi'], 144)
        self.assertEqual(self.launcher.client_size(), (px(1000), px(680)))
        self.launcher.wait_text('serverList', lambda t: 'игроков' in t, 'first refresh')
        w = self.launcher.widgets()
        self.assertEqual(w['bannerView']['rect'], [0, 0, px(1000), px(148)])
        self.assertEqual(w['navBar']['rect'], [0, px(148), px(1000), px(44)])
        self.assertEqual(w['bottomBar']['rect'], [0, px(650), px(1000), px(30)])
        self.assertEqual(w['refreshBtn']['rect'][2:], [px(180), px(46)])
        nav, lst, bottom = (w[n]['screen'] for n in ('navBar', 'serverList', 'bottomBar'))
        wait_pixels([
            # The accent underline under the first tab, 3 units high, 1 unit above the bottom.
            (nav[0] + px(100), nav[1] + nav[3] - px(3), COL_ACCENT, 'underline'),
            (nav[0] + px(300), nav[1] + nav[3] - px(3), COL_BG, 'no underline under tab 1'),
            # Row 0's dot, centred at (36, 21) units.
            (lst[0] + px(36), lst[1] + px(21), COL_ONLINE, 'dot of row 0'),
            # Painted to their far corners, not only over their size in units.
            (lst[0] + lst[2] - 3, lst[1] + lst[3] - 3, COL_SURFACE, 'server list corner'),
            (nav[0] + nav[2] - 3, nav[1] + 3, COL_BG, 'navigation bar corner'),
            (bottom[0] + bottom[2] - 3, bottom[1] + 3, '#0d0e11', 'bottom bar corner'),
        ])

    def test_9_close(self):
        self.assertEqual(self.launcher.close(), 0)
        self.assertEqual(self.launcher.trace()[-1], 'run finished')
        self.assertEqual(self.launcher.seh_lines(), [])


@unittest.skipUnless(os.environ.get('ZENTAR_DISPLAY_DPI') == '144', 'needs the 144 DPI prefix')
@unittest.skipUnless(0 < screen()[1] < 1058, 'needs a screen shorter than the window at 150 %')
class SmallScreen150(unittest.TestCase):
    """At 150 % on a screen shorter than the window's 1020 pixels plus its frame: the window fits
    the work area (Wine without a window manager: the whole screen), the lists give up height,
    the buttons and the bottom bar stay in sight."""

    @classmethod
    def setUpClass(cls):
        cls.world = None
        cls.launcher = None
        cls.addClassCleanup(cls.stop)
        cls.world = World([{'name': 'Тест | Тесно', 'main': True, 'players': 5, 'max': 10}])
        cls.launcher = Launcher('dpi150-small', cls.world.api_base, {})
        cls.launcher.start()
        cls.launcher.wait_window()

    @classmethod
    def stop(cls):
        if cls.launcher:
            cls.launcher.kill()
        if cls.world:
            cls.world.stop()

    def test_1_fits_the_screen_with_everything_in_sight(self):
        sw, sh = screen()
        x, y, w, h = self.launcher.frame()
        self.assertLessEqual(h, sh)
        self.assertLessEqual(y + h, sh)
        # Device pixels, as wintree reports them.
        cw, ch = self.launcher.client_size()
        self.assertEqual(cw, px(1000))
        self.assertLess(ch, px(680))
        ws = self.launcher.widgets()
        for name in ('bottomBar', 'connectBtn', 'refreshBtn', 'bannerView', 'navBar'):
            sx, sy, ww, wh = ws[name]['screen']
            self.assertLessEqual(sy + wh, sh, name + ' below the screen')
        self.assertEqual(ws['bottomBar']['rect'][1] + ws['bottomBar']['rect'][3], ch)
        self.assertEqual(ws['connectBtn']['rect'][3], px(46))
        self.assertEqual(ws['bannerView']['rect'][3], px(148))
        # The server list gave what the window lacks (374 units at the window's own size).
        self.assertAlmostEqual(ws['serverList']['rect'][3], px(374) - (px(680) - ch), delta=2)
        bottom = ws['bottomBar']['screen']
        wait_pixels([(bottom[0] + bottom[2] - 3, bottom[1] + 3, '#0d0e11', 'bottom bar painted')])

    def test_9_close(self):
        self.assertEqual(self.launcher.close(), 0)
        self.assertEqual(self.launcher.seh_lines(), [])


if __name__ == '__main__':
    unittest.main()
