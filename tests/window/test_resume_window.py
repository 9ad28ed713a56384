"""A pack download cut mid-way under Wine: the web service (with its test controls) drops the
connection half-way through the archive once; the status line says the line broke and which
retry comes, the retry asks only for the rest (Range with If-Range) and the pack installs."""
import json
import unittest
import urllib.request
from pathlib import Path

from harness import WEB, Launcher, Service, World

from test_window import Group

PACK = '/packs/severnoe-siyanie.zip'
CUT = '/packs/cut/severnoe-siyanie.zip'


def control(base, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    req = urllib.request.Request(base + path, data=data, method=method)
    with urllib.request.urlopen(req, timeout=10) as r:
        return json.loads(r.read().decode())


class ResumedPack(Group):

    @classmethod
    def start(cls):
        cls.world = World([{'name': 'Тест | Докачка', 'main': True, 'players': 1, 'max': 8}])
        # The same site, served with the controls the cut needs.
        cls.world.web.stop()
        site = cls.world.dir / 'site'
        cls.world.web = Service([WEB, '--site', site, '--control'])
        cls.base = 'http://127.0.0.1:%d' % cls.world.web.port
        cls.world.api_base = cls.base + '/'
        cfg_path = site / 'launcher' / 'launcher.json'
        cfg = json.loads(cfg_path.read_text())
        cfg['skins'][0]['url'] = CUT
        cfg_path.write_text(json.dumps(cfg, ensure_ascii=False, indent=1))
        cls.size = (site / PACK[1:]).stat().st_size
        whole = {'file': PACK, 'ranges': True, 'headers': {'ETag': '"sev-1"'}}
        control(cls.base, 'PUT', '/_ctl/rules' + CUT,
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
        asked = control(self.base, 'GET', '/_ctl/requests' + CUT)
        self.assertEqual(len(asked), 2, asked)
        self.assertNotIn('range', asked[0]['headers'])
        self.assertEqual(asked[1]['headers'].get('range'), 'bytes=%d-' % (self.size // 2))
        self.assertEqual(asked[1]['headers'].get('if-range'), '"sev-1"')

    def test_9_close(self):
        self.assertClosesCleanly()


if __name__ == '__main__':
    unittest.main()
