"""The banner under Wine after the window changed size: built again from the embedded picture
and the title font read anew (the window keeps neither once the banner is first built), it shows
the very pixels of its first build. Runs at the prefix's scaling (100 %, or 150 % with the 144 DPI
prefix: tests/window/run.py test_banner_window in that environment)."""
import time
import unittest

from harness import Launcher, Shot, World, wait_for

from test_window import Group


class BannerAfterResize(Group):

    @classmethod
    def start(cls):
        cls.world = World([{'name': 'Тест | Баннер', 'main': True, 'players': 4, 'max': 8}])
        cls.launcher = Launcher('banner', cls.world.api_base, {})
        cls.launcher.start()
        cls.launcher.wait_window()

    def banner(self):
        """Every pixel of the banner from its top to just above its status line (picture, fade
        and title), and where the banner is on the screen."""
        x, y, w, h = self.launcher.widgets()['bannerView']['screen']
        shot = Shot()
        scale = self.launcher.client['dpi'] / 96
        rows = h - round(30 * scale)  # the status line (24, H - 28, W - 48, 20) stays out
        return [x, y, w, h], shot.region(x, y, w, rows, step=1)

    def test_1_same_pixels_after_a_resize_and_back(self):
        self.launcher.wait_text('serverList', lambda t: 'игроков' in t, 'first refresh')
        size = self.launcher.client_size()
        where, first = self.banner()
        # The picture is there: the banner's top rows are not all one colour.
        self.assertGreater(len(set(first[:where[2] * 40])), 50)
        self.launcher.drag_corner(120, 40)
        wait_for('the window enlarged', lambda: self.launcher.client_size() != size)
        wider, _ = self.banner()
        self.assertGreater(wider[2], where[2])
        self.launcher.drag_corner(-400, -300)
        wait_for('the window back at its size', lambda: self.launcher.client_size() == size)
        time.sleep(0.5)  # the last paint after the sizing loop
        again_where, again = self.banner()
        self.assertEqual(again_where, where)
        differing = sum(1 for a, b in zip(first, again) if a != b)
        self.assertEqual(differing, 0, '%d of %d banner pixels changed' % (differing, len(first)))

    def test_9_close(self):
        self.assertEqual(self.launcher.close(), 0)
        self.assertEqual(self.launcher.seh_lines(), [])


if __name__ == '__main__':
    unittest.main()
