#!/usr/bin/env python3
"""Checks what a shipped Windows program carries: the version information (file and product
version, description, product name, the Russian/Unicode block), the application manifest
(common controls 6, per-monitor DPI awareness v2 with its fallback, as invoker, Windows 10), the
icon, and that its debug information lives in the .debug file it names, not in the program.

Usage: check-resources.py VERSION EXE...
Reads the PE file itself (no Windows needed); prints one line per program, exit status 1 on any
problem.
"""
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Pe:
    def __init__(self, path):
        self.data = open(path, 'rb').read()
        d = self.data
        if d[:2] != b'MZ':
            raise ValueError('not a PE file')
        pe = struct.unpack_from('<I', d, 0x3C)[0]
        if d[pe:pe + 4] != b'PE\0\0':
            raise ValueError('no PE signature')
        nsec, = struct.unpack_from('<H', d, pe + 6)
        optsize, = struct.unpack_from('<H', d, pe + 20)
        opt = pe + 24
        magic, = struct.unpack_from('<H', d, opt)
        dirs = opt + (112 if magic == 0x20B else 96)
        self.subsystem, = struct.unpack_from('<H', d, opt + 68)
        self.rsrc_rva, self.rsrc_size = struct.unpack_from('<II', d, dirs + 2 * 8)
        self.sections = []
        for i in range(nsec):
            s = opt + optsize + 40 * i
            name = d[s:s + 8].rstrip(b'\0')
            if name.startswith(b'/'):  # a long name in the string table
                symtab, nsyms = struct.unpack_from('<II', d, pe + 12)
                off = symtab + 18 * nsyms + int(name[1:])
                name = d[off:d.index(b'\0', off)]
            vsize, va, rawsize, raw = struct.unpack_from('<IIII', d, s + 8)
            self.sections.append((name.decode(), va, vsize, raw, rawsize))

    def at(self, rva):
        for _, va, vsize, raw, rawsize in self.sections:
            if va <= rva < va + max(vsize, rawsize):
                return raw + rva - va
        raise ValueError('address %#x outside every section' % rva)

    def section(self, name):
        for s in self.sections:
            if s[0] == name:
                return self.data[s[3]:s[3] + s[4]]
        return None

    def resources(self):
        """{(type, name): [(lang, bytes)]} for numeric types and names."""
        out = {}
        if not self.rsrc_rva:
            return out
        base = self.at(self.rsrc_rva)
        d = self.data

        def entries(off):
            named, ids = struct.unpack_from('<HH', d, base + off + 12)
            for i in range(named + ids):
                ident, target = struct.unpack_from('<II', d, base + off + 16 + 8 * i)
                yield ident, target

        for t, tt in entries(0):
            for n, nt in entries(tt & 0x7FFFFFFF):
                for lang, lt in entries(nt & 0x7FFFFFFF):
                    rva, size = struct.unpack_from('<II', d, base + lt)
                    start = self.at(rva)
                    out.setdefault((t, n), []).append((lang, d[start:start + size]))
        return out


def version_strings(blob):
    """The fixed file version and the StringFileInfo tables of a VS_VERSIONINFO."""
    def node(off):
        length, vlen, vtype = struct.unpack_from('<HHH', blob, off)
        end = blob.index(b'\0\0', off + 6)
        while (end - off - 6) % 2:
            end = blob.index(b'\0\0', end + 1)
        key = blob[off + 6:end].decode('utf-16-le')
        value_off = (end + 2 + 3) & ~3
        return length, vlen, vtype, key, value_off

    length, vlen, _, key, voff = node(0)
    if key != 'VS_VERSION_INFO':
        raise ValueError('no VS_VERSION_INFO')
    sig, _, ms, ls, pms, pls = struct.unpack_from('<IIIIII', blob, voff)
    if sig != 0xFEEF04BD:
        raise ValueError('no fixed file information')
    fixed = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    product = (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF)
    tables = {}
    off = (voff + vlen + 3) & ~3
    while off < length:
        clen, _, _, ckey, coff = node(off)
        if ckey == 'StringFileInfo':
            t = coff
            while t < off + clen:
                tlen, _, _, tkey, soff = node(t)
                strings = {}
                s = soff
                while s < t + tlen:
                    slen, svlen, _, skey, sval = node(s)
                    strings[skey] = blob[sval:sval + 2 * svlen].decode('utf-16-le').rstrip('\0')
                    s = (s + slen + 3) & ~3
                tables[tkey] = strings
                t = (t + tlen + 3) & ~3
        off = (off + clen + 3) & ~3
    return fixed, product, tables


def check(path, version):
    problems = []
    pe = Pe(path)
    res = pe.resources()
    want = tuple(int(x) for x in version.split('.')) + (0,)

    vers = res.get((RT_VERSION, 1))
    if not vers:
        problems.append('no version information')
    else:
        fixed, product, tables = version_strings(vers[0][1])
        if fixed != want or product != want:
            problems.append('version numbers %s / %s, expected %s' % (fixed, product, want))
        block = tables.get('041904B0') or tables.get('041904b0')
        if block is None:
            problems.append('no Russian/Unicode string block (have %s)' % list(tables))
        else:
            expected = {'FileVersion': version, 'ProductVersion': version,
                        'FileDescription': 'ЗЕНТАР — лаунчер CS 1.6', 'ProductName': 'ЗЕНТАР'}
            for k, v in expected.items():
                if block.get(k) != v:
                    problems.append('%s is %r, expected %r' % (k, block.get(k), v))

    man = res.get((RT_MANIFEST, 1))
    if not man:
        problems.append('no manifest (RT_MANIFEST 1)')
    else:
        text = man[0][1].decode('utf-8')
        for needle in ('Microsoft.Windows.Common-Controls', 'version="6.0.0.0"',
                       'PerMonitorV2', 'true/pm', 'level="asInvoker"',
                       '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}',
                       'name="Zentar.Launcher" version="%s.0"' % version):
            if needle not in text:
                problems.append('manifest lacks %s' % needle)

    groups = sorted(n for (t, n) in res if t == RT_GROUP_ICON)
    icons = [n for (t, n) in res if t == RT_ICON]
    if not groups or groups[0] != 1 or not icons:
        problems.append('no icon group 1 with icons (groups %s, %d icons)' % (groups, len(icons)))

    debug = [s[0] for s in pe.sections if s[0].startswith('.debug')]
    if debug:
        problems.append('debug sections left in the program: %s' % ' '.join(debug))
    link = pe.section('.gnu_debuglink')
    if link is None:
        problems.append('no .gnu_debuglink')
    else:
        name = link[:link.index(b'\0')].decode()
        try:
            sidecar = Pe(path.rsplit('/', 1)[0] + '/' + name if '/' in path else name)
            if not any(s[0] == '.debug_line' for s in sidecar.sections):
                problems.append('%s holds no line table' % name)
        except (OSError, ValueError) as e:
            problems.append('debug file %s: %s' % (name, e))

    subsystem = {2: 'GUI', 3: 'console'}.get(pe.subsystem, str(pe.subsystem))
    if problems:
        for p in problems:
            print('resources: %s: %s' % (path, p))
        return False
    print('resources: %s (%s): version %s, manifest, %d icons, debug information in %s'
          % (path.rsplit('/', 1)[-1], subsystem, version, len(icons), name))
    return True


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    ok = True
    for exe in sys.argv[2:]:
        try:
            ok = check(exe, sys.argv[1]) and ok
        except (OSError, ValueError, struct.error) as e:
            print('resources: %s: %s' % (exe, e))
            ok = False
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
