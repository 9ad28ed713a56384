#!/usr/bin/env python3
"""The launcher's window against a bare Win32 window under Wine, in one run (by hand, not part of
make test): start to the first painted frame (medians and their ratio, goal <= 1.5x), the
stripped executable's size (goal <= 3 MB), the working set after the first status refresh (goal
<= 30 MB) and one full repaint of the window through GDI.

Both programs are started by one long-lived Wine process (bench/firstframe_win.cpp), alternating
run by run, with a persistent wineserver and Wine's desktop process kept alive
(scripts/window-env.sh), so both see the same Wine. Run through bench/window_bench.sh.
"""
import json
import os
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / 'tests' / 'window'))
import harness  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 7
FIRSTFRAME = harness.WIN / 'bench' / 'firstframe.exe'
BAREWIN = harness.WIN / 'tools' / 'barewin' / 'barewin.exe'

SERVERS = [
    {'name': 'Бенч | Первый', 'main': True, 'players': 12, 'max': 32, 'challenge': True},
    {'name': 'Бенч | Второй', 'players': 3, 'max': 16},
    {'name': 'Бенч | Третий', 'players': 20, 'max': 20},
]


def print_breakdowns(ours, bare, marks):
    """The first frame step by step, where a paint's time goes, and the working set by kind."""
    steps = {}
    paints = {}
    for r in ours:
        prev, prev_label = r['startMs'], 'CreateProcess'
        for label, ms in marks.get(r.get('pid'), []):
            if label.startswith('start:') and not label.endswith('Ms'):
                steps.setdefault('%s -> %s' % (prev_label, label[6:]), []).append(ms - prev)
                prev, prev_label = ms, label[6:]
            elif label.endswith('Ms'):
                steps.setdefault(label[6:], []).append(ms)
            elif label.startswith('paint:'):
                _, wid, part = label.split(':')
                paints.setdefault(wid, {}).setdefault(part, []).append(ms)
        if prev_label != 'CreateProcess' and r.get('firstFrameMs', -1) >= 0:
            steps.setdefault('(first frame seen at)', []).append(r['firstFrameMs'])
    if steps:
        print('  start-up of zentar.exe, step by step (medians, ms from the step before):')
        for k, v in steps.items():
            print('    %-40s %7.1f' % (k, statistics.median(v)))
    if paints:
        print('  inside one paint of each widget, in the launcher (medians, ms; every paint of the run):')
        for wid, parts in sorted(paints.items()):
            print('    %4s %s (%d paints)' % (wid, '  '.join('%s %.3f' % (p, statistics.median(v))
                                                 for p, v in parts.items()),
                                   len(parts.get('begin', []))))
    def kinds(rows):
        acc = {}
        for r in rows:
            for k, v in r.get('memoryKiB', {}).get('byKind', {}).items():
                acc.setdefault(k, []).append(v)
        return {k: statistics.median(v) for k, v in acc.items()}
    mine, theirs = kinds(ours), kinds(bare)
    if mine:
        what = ('committed (Wine tells no other process which pages are resident)'
                if ours[-1].get('memoryKiB', {}).get('committedOnly') else 'resident')
        print('  %s memory by kind (medians, MB): zentar.exe / bare window' % what)
        for k in sorted(set(mine) | set(theirs), key=lambda k: -mine.get(k, 0)):
            print('    %-40s %6.2f / %6.2f' % (k, mine.get(k, 0) / 1024, theirs.get(k, 0) / 1024))
        if ours and ours[-1].get('memoryKiB'):
            print('    largest private allocations of zentar.exe (last run, KiB): %s' % ', '.join(
                '%s %d' % (b, v) for b, v in ours[-1]['memoryKiB']['largestPrivate']))


def linux_mappings(exe):
    """What Linux holds resident (Rss, KiB) in the Wine process running exe, by mapped file name
    ([anonymous] for memory backed by no file): the truthful view of a Wine process's working
    set, which counts Wine's own Unix libraries too."""
    best = None
    for d in Path('/proc').iterdir():
        if not d.name.isdigit():
            continue
        try:
            cmd = (d / 'cmdline').read_bytes().split(b'\0')[0].decode('utf-8', 'replace')
            start = int((d / 'stat').read_text().rsplit(')', 1)[1].split()[19])
        except (OSError, IndexError, ValueError):
            continue
        if cmd.lower().replace('\\', '/').endswith('/' + exe) and (not best or start > best[0]):
            best = (start, d)
    out = {}
    if not best:
        return out
    try:
        text = (best[1] / 'smaps').read_text()
    except OSError:
        return out
    name = '[anonymous]'
    for l in text.splitlines():
        f = l.split()
        if f and f[0].endswith(':'):
            if f[0] == 'Rss:':
                out[name] = out.get(name, 0) + int(f[1])
        elif f and '-' in f[0]:
            name = f[5].rsplit('/', 1)[-1] if len(f) > 5 else '[anonymous]'
    return out


def print_linux_mappings(linux):
    """Linux's resident view, ours against the bare window, by file (medians over the runs)."""
    def med(case):
        runs = linux.get(case, [])
        keys = {k for r in runs for k in r}
        return {k: statistics.median(r.get(k, 0) for r in runs) for k in keys}
    ours, bare = med('zentar'), med('barewin')
    if not ours:
        return
    print('  resident as Linux sees the Wine process (smaps Rss, medians, MB): zentar.exe / bare'
          ' window; total %.1f / %.1f' % (sum(ours.values()) / 1024, sum(bare.values()) / 1024))
    rest_o = rest_b = 0
    for k in sorted(set(ours) | set(bare), key=lambda k: -(ours.get(k, 0) - bare.get(k, 0))):
        o, b = ours.get(k, 0), bare.get(k, 0)
        if max(o, b) < 192 and abs(o - b) < 64:
            rest_o += o
            rest_b += b
            continue
        print('    %-40s %6.2f / %6.2f' % (k, o / 1024, b / 1024))
    print('    %-40s %6.2f / %6.2f' % ('(every smaller mapping)', rest_o / 1024, rest_b / 1024))


def print_memory_report(ours, memory):
    """The launcher's own account of its memory once its first refresh was in (when the
    figures above are taken), from its last run: committed and resident MB of each item."""
    reports = [memory[r['pid']] for r in ours if r.get('pid') in memory]
    if not reports:
        return
    print('  zentar.exe\'s own account of its memory after the first refresh (last run; MB'
          ' committed / resident; QueryWorkingSetEx on its own pages):')
    for item, committed, resident in reports[-1]:
        print('    %7.2f / %7.2f  %s' % (committed / 1024, resident / 1024, item))


def main():
    harness.WORK.mkdir(parents=True, exist_ok=True)
    world = harness.World(SERVERS)
    try:
        launcher = harness.Launcher('bench', world.api_base, {'nick': 'Игрок'})
        exe = harness.windows_path(launcher.folder / 'zentar.exe')
        # The first frame: every check pixel (client units) shows its colour. The launcher's:
        # the navigation bar's background, the bottom bar's and the server list's surface below
        # its rows, so banner, bars and page have all been painted.
        cases = [
            'barewin|barewin|500,340=101114||%s|"%s"' % (
                harness.windows_path(BAREWIN.parent), harness.windows_path(BAREWIN)),
            'zentar|%s|5,170=101114;500,665=0d0e11;900,560=16181c|игроков|%s|"%s"' % (
                harness.TITLE, harness.windows_path(launcher.folder), exe),
        ]
        # The launcher's own timing marks (platform/timing.h) go to one file for all runs.
        timing = harness.WORK / 'timing.txt'
        timing.unlink(missing_ok=True)
        env = dict(os.environ, ZENTAR_TIMING=harness.windows_path(timing), FIRSTFRAME_HOLD='1')
        proc = subprocess.Popen(['wine', str(FIRSTFRAME), '--runs', str(RUNS), *cases],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, env=env)
        lines = []
        linux = {}  # case -> Linux's resident KiB by mapped file, one dict per run
        for raw in proc.stdout:
            l = raw.decode('utf-8')
            if '"hold"' in l:
                held = json.loads(l)
                exe = 'zentar.exe' if held['case'] == 'zentar' else 'barewin.exe'
                linux.setdefault(held['case'], []).append(linux_mappings(exe))
                proc.stdin.write(b'\n')
                proc.stdin.flush()
            else:
                lines.append(l)
        proc.wait(timeout=60)
        marks = {}
        memory = {}
        if timing.exists():
            for l in timing.read_text().splitlines():
                f = l.split()
                if len(f) >= 4 and f[1].startswith('mem:'):
                    # "pid mem:WHEN:ITEM committedKiB residentKiB" (platform/timing.h)
                    memory.setdefault(int(f[0]), []).append(
                        (' '.join(f[1:-2]).split(':', 2)[2], int(f[-2]), int(f[-1])))
                elif len(f) == 3:
                    marks.setdefault(int(f[0]), []).append((f[1], float(f[2])))
        rows = [json.loads(l) for l in lines if l.strip()]
    finally:
        world.stop()

    by = {}
    for row in rows:
        if 'error' in row or row.get('firstFrameMs', -1) < 0:
            print('failed start:', row)
            continue
        by.setdefault(row['case'], []).append(row)

    def med(case, key):
        vals = [r[key] for r in by.get(case, []) if key in r and r[key] >= 0]
        return statistics.median(vals) if vals else float('nan')

    print('window benchmark under Wine, %d runs each, medians' % RUNS)
    bare, ours = med('barewin', 'firstFrameMs'), med('zentar', 'firstFrameMs')
    print('  start to first painted frame: zentar.exe %.0f ms, bare window %.0f ms, ratio %.2fx'
          ' (goal <= 1.5x)' % (ours, bare, ours / bare))
    print('    zentar.exe runs: %s' % ' '.join('%.0f' % r['firstFrameMs'] for r in by.get('zentar', [])))
    print('    bare runs:       %s' % ' '.join('%.0f' % r['firstFrameMs'] for r in by.get('barewin', [])))
    print('  start to first status refresh shown: %.0f ms' % med('zentar', 'readyMs'))
    size = (harness.WIN / 'zentar.exe').stat().st_size
    print('  zentar.exe stripped: %.2f MB (%d bytes; goal <= 3 MB); debug information aside: '
          '%.1f MB' % (size / 2**20, size, (harness.WIN / 'zentar.exe.debug').stat().st_size / 2**20))
    print('  working set after the first refresh: zentar.exe %.1f MB (peak %.1f MB), bare window'
          ' %.1f MB (goal <= 30 MB)' % (med('zentar', 'workingSetKiB') / 1024,
                                         med('zentar', 'peakWorkingSetKiB') / 1024,
                                         med('barewin', 'workingSetKiB') / 1024))
    print('  one full repaint (RedrawWindow with every child, waited for): zentar.exe %.2f ms, bare'
          ' window %.2f ms; a message round trip %.2f ms' % (
              med('zentar', 'repaintMs'), med('barewin', 'repaintMs'), med('zentar', 'roundTripMs')))
    per = {}
    for r in by.get('zentar', []):
        for label, ms in r.get('widgetRepaintMs', {}).items():
            per.setdefault(label, []).append(ms)
    slow = sorted(((statistics.median(v), k) for k, v in per.items()), reverse=True)
    print('    by painted widget (control id, what it shows): %s'
          % '; '.join('%s %.2f ms' % (k, v) for v, k in slow))
    # The same painters headless (zentar-bench-raster, processor time of one frame of every
    # painted widget at scale 1), when the Linux build has it: the GDI path's overhead is the rest.
    raster = ROOT / 'build' / 'linux' / 'bench' / 'zentar-bench-raster'
    headless = float('nan')
    if raster.exists():
        r = subprocess.run([str(raster)], capture_output=True, text=True, timeout=600)
        for l in r.stdout.splitlines():
            f = l.split('|')
            if len(f) > 2 and f[0].strip() == '1.0':
                headless = float(f[1].split()[0])
                break
    full = med('zentar', 'repaintMs')
    print('  full repaint through GDI %.2f ms, the painters headless %.2f ms: ratio %.1fx' % (
        full, headless, full / headless))
    print('  hover repaint of the server list (move to the next row, paint waited for): %.2f ms' %
          med('zentar', 'hoverRepaintMs'))
    print_breakdowns(by.get('zentar', []), by.get('barewin', []), marks)
    print_memory_report(by.get('zentar', []), memory)
    print_linux_mappings(linux)
    codes = sorted({r['exit'] for rs in by.values() for r in rs})
    print('  exit codes after WM_CLOSE: %s' % codes)
    return 0 if by.get('zentar') and by.get('barewin') else 1


if __name__ == '__main__':
    sys.exit(main())
