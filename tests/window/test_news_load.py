"""The window stays responsive under the largest news list the configuration can bring: 50 items
of 18 KB each (the news editor holds at most 64 KB of it). The news tab opens on a click, the
editor takes a click and keys, a button on another page is handled, and Alt+F4 ends the process.
Every wait has the harness's generous guard: a hang fails, timing decides nothing else."""
import json
import subprocess
import unittest

from harness import GUARD, Launcher, World, wait_for

ITEMS = 50
ITEM_BYTES = 18 * 1024


def big_news():
    """ITEMS news items whose texts are ITEM_BYTES bytes of UTF-8 each: Cyrillic lines of about
    200 characters, and one line of a few kilobytes with no break in it."""
    items = []
    for i in range(ITEMS):
        line = 'Новость %d: длинная строка текста новости с кириллицей и цифрами 0123456789. ' % i
        text = ''
        while len(text.encode('utf-8')) < ITEM_BYTES - 4096:
            text += line * 3 + '\n'
        text += 'Ж' * ((ITEM_BYTES - len(text.encode('utf-8'))) // 2)
        items.append({'date': '%02d.12.2026' % (i % 28 + 1), 'title': 'Заголовок новости %d' % i,
                      'text': text})
    return items


class ManyLargeNews(unittest.TestCase):
    """One window for the class, its methods in the order of their numbers."""

    @classmethod
    def setUpClass(cls):
        cls.launcher = None
        cls.world = World([{'name': 'Тест | Главный', 'main': True, 'players': 5, 'max': 32}])
        cls.addClassCleanup(cls.stop)
        # The web service reads its files at every request: the configuration is rewritten
        # before the launcher asks for it.
        cfg_path = cls.world.dir / 'site' / 'launcher' / 'launcher.json'
        cfg = json.loads(cfg_path.read_text())
        cfg['news'] = big_news()
        cfg_path.write_text(json.dumps(cfg, ensure_ascii=False))
        assert cfg_path.stat().st_size > ITEMS * ITEM_BYTES
        cls.launcher = Launcher('news-load', cls.world.api_base, {'nick': 'Игрок'})
        cls.launcher.start()
        cls.launcher.wait_window()
        # The configuration has arrived once the news editor shows it.
        cls.launcher.wait_text('newsView', lambda t: t != '', 'news')

    @classmethod
    def stop(cls):
        if cls.launcher:
            cls.launcher.kill()
        cls.world.stop()

    def tab(self, i):
        self.launcher.click('navBar', x=200 * i + 100, y=22)
        return wait_for('page %d shown' % i,
                        lambda: (lambda w: w if w['page%d' % i]['visible'] else None)(
                            self.launcher.widgets()))

    def test_1_news_tab_opens(self):
        w = self.tab(3)
        self.assertTrue(w['newsView']['visible'])
        self.assertIn('Заголовок новости 0', w['newsView']['text'])
        # The editor holds the capped text, not the whole list.
        self.assertNotIn('Заголовок новости %d' % (ITEMS - 1), w['newsView']['text'])

    def test_2_editor_takes_clicks_and_keys(self):
        self.launcher.click('newsView')
        subprocess.run(['xdotool', 'key', '--delay', '30', 'ctrl+End', 'Page_Up', 'ctrl+Home'],
                       check=True, timeout=GUARD)
        # Still answering: the tree of widgets is read through messages to the window.
        self.assertTrue(self.launcher.widgets()['newsView']['visible'])

    def test_3_a_button_is_handled(self):
        self.tab(4)
        self.launcher.click('saveProfileBtn')
        self.launcher.wait_status(lambda s: s == 'Профиль сохранён', 'saved')
        self.assertEqual(self.launcher.state()['nick'], 'Игрок')

    def test_9_alt_f4_closes(self):
        self.assertEqual(self.launcher.close(), 0)
        self.assertEqual(self.launcher.trace()[-1], 'run finished')
        self.assertEqual(self.launcher.seh_lines(), [], 'Wine swallowed a fault')


if __name__ == '__main__':
    unittest.main()
