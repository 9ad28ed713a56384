"""The publisher's signed self-update under Wine, end to end: a launcher built with a throw-away
update key (scripts/release-tests.sh builds it and signs the new builds with
scripts/sign-release.sh) tells about the newer version after start-up, and "ОБНОВИТЬ ЛАУНЧЕР"
replaces it with the build signed by its key and starts that; a build signed with another key is
refused and nothing changes.

Not discovered with the window tests (its name has no test_ prefix): scripts/release-tests.sh
runs it with ZENTAR_KEYED_EXE (the launcher with the throw-away key) and ZENTAR_SIGNED_BUILDS (a
folder with good/zentar.exe and other/zentar.exe, each with its .sig).
"""
import json
import os
import shutil
import subprocess
import unittest
from pathlib import Path

from harness import GUARD, WINTREE, Launcher, World, wait_for

KEYED = Path(os.environ.get('ZENTAR_KEYED_EXE', '/nonexistent'))
BUILDS = Path(os.environ.get('ZENTAR_SIGNED_BUILDS', '/nonexistent'))
NOTICE = 'Доступна новая версия лаунчера 99.0 — нажмите «ОБНОВИТЬ ЛАУНЧЕР» на вкладке «СКИНЫ»'


class SignedUpdate(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The first console program of a fresh wineserver session can take longer to start than
        # the wait for the window allows; started once here, its result does not matter.
        subprocess.run(['wine', str(WINTREE), '--client'], capture_output=True, timeout=180)

    def run_update(self, name, build):
        """Starts the keyed launcher against a site that offers `build` as version 99.0 and
        presses the update button. Returns (world, launcher)."""
        world = World([{'name': 'Тест | Главный', 'main': True}])
        self.addCleanup(world.stop)
        site = world.dir / 'site'
        for suffix in ('', '.sig'):
            shutil.copy(BUILDS / build / ('zentar.exe' + suffix),
                        site / 'launcher' / ('zentar.exe' + suffix))
        cfg = dict(world.cfg)
        cfg['launcher'] = {'url': '/launcher/zentar.exe', 'version': '99.0'}
        (site / 'launcher' / 'launcher.json').write_text(json.dumps(cfg, ensure_ascii=False))
        launcher = Launcher(name, world.api_base, {})
        self.addCleanup(launcher.kill)
        shutil.copy(KEYED, launcher.folder / 'zentar.exe')
        launcher.start()
        launcher.wait_window()
        launcher.wait_status(lambda s: s == NOTICE, 'the update notice')
        launcher.click('navBar', x=200 * 1 + 100, y=22)
        launcher.click('updateLauncherBtn')
        return world, launcher

    def test_build_signed_with_the_key_replaces_and_restarts_the_launcher(self):
        new = (BUILDS / 'good' / 'zentar.exe').read_bytes()
        self.assertNotEqual(new, KEYED.read_bytes())
        world, launcher = self.run_update('signed-update-good', 'good')
        # The launcher ends for the swap; the script moves the new build over it and starts it.
        launcher.wait_exit()
        exe = launcher.folder / 'zentar.exe'
        wait_for('the new build in place', lambda: exe.read_bytes() == new)
        # The build it replaced is kept beside it, for a player to go back to.
        self.assertEqual((launcher.folder / 'zentar.old.exe').read_bytes(), KEYED.read_bytes())
        # The restarted launcher runs: its window comes back and it logs a new start.
        wait_for('the restarted launcher', lambda: launcher.trace().count('run') >= 2)
        subprocess.run(['wine', 'taskkill', '/f', '/im', 'zentar.exe'], capture_output=True,
                       timeout=GUARD)

    def test_build_signed_with_another_key_is_refused(self):
        old = KEYED.read_bytes()
        world, launcher = self.run_update('signed-update-other', 'other')
        status = launcher.wait_status(lambda s: s.startswith('Лаунчер: '), 'the refusal')
        # The status line keeps the first clause; the log has the reason.
        self.assertEqual(status.split('\n')[0],
                         'Лаунчер: новая версия не прошла проверку подлинности и удалена')
        wait_for('the reason in the log', lambda: any('подпис' in line for line in launcher.trace()))
        self.assertIsNone(launcher.proc.poll(), 'the launcher goes on running')
        self.assertEqual((launcher.folder / 'zentar.exe').read_bytes(), old)


if __name__ == '__main__':
    unittest.main()
