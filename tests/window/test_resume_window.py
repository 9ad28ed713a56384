"""A pack download cut mid-way under Wine: the web service (with its test controls) drops the
connection half-way through the archive once; the status line says the line broke and which
retry comes, the retry asks only for the rest (Range with If-Range) and the pack installs."""
import unittest

from harness import Launcher, World

from test_window import Group

PACK = '/packs/severnoe-siyanie.zip'
CUT = '/packs/cut/severnoe-siyanie.zip'


class ResumedPack(Group):

    @classmethod
    def start(cls):
        # The site served with the controls the cut needs.
        cls.world = World([{'name': 'Тест | Докачка', 'main': True, 'players': 1, 'max': 8}],
                          controls=True)
        cls.world.edit_cfg(lambda cfg: cfg['skins'][0].update(url=CUT))
        cls.size = (cls.world.site / PACK[1:]).stat().st_size
        whole = {'file': PACK, 'ranges': True, 'headers': {'ETag': '"sev-1"'}}
        cls.world.control('PUT', '/_ctl/rules' + CUT,
                          dict(whole, cutAfter=cls.size // 2, times=1, then=whole))
        cls.launcher = Launcher('resume', cls.world.api_base, {})
        cls.launcher.start()
        cls.launcher.wait_window()
        cls.launcher.wait_text('newsView', lambda t: t != '', 'news')

    def test_1_a_cut_pack_resumes_after_the_retry_and_installs(self):
        self.launcher.click('navBar', x=300, y=22)
        self.launcher.wait_text('modList', lambda t: 'Северное сияние' in t, 'the packs')
        self.launcher.click('installBtn')
        self.launcher.wait_status(lambda s: s == 'Связь прервалась — повтор 1 из 3…', 'the retry')
        self.launcher.wait_status(lambda s: s == 'Пак установлен — перезапустите CS', 'installed')
        self.assertEqual(self.launcher.text('progressBar'), '100 %')
        cstrike = self.launcher.game / 'cstrike'
        self.assertTrue((cstrike / 'models' / 'v_ak47.mdl').is_file())
        self.assertEqual(self.launcher.state()['installed'], ['severnoe-siyanie'])
        asked = self.world.control('GET', '/_ctl/requests' + CUT)
        self.assertEqual(len(asked), 2, asked)
        self.assertNotIn('range', asked[0]['headers'])
        self.assertEqual(asked[1]['headers'].get('range'), 'bytes=%d-' % (self.size // 2))
        self.assertEqual(asked[1]['headers'].get('if-range'), '"sev-1"')

    def test_9_close(self):
        self.assertClosesCleanly()


if __name__ == '__main__':
    unittest.main()
