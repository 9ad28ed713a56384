#!/usr/bin/env python3
"""Packs the release archive so that the same inputs always give the same bytes.

Usage: release-zip.py ARCHIVE EPOCH NAME=FILE [NAME=FILE ...]

Entries are sorted by name; each carries the time EPOCH (seconds, the commit's time; ZIP keeps
local time without a zone, so it is written as UTC), the same permission bits (0644, made on a
Unix system), deflate at level 9, no extra fields and no archive comment. Names are ASCII so
that every unpacker, Windows' own included, shows them the same.
"""
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    archive, epoch = argv[1], int(argv[2])
    # ZIP cannot hold times before 1980.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    entries = []
    for arg in argv[3:]:
        name, sep, path = arg.partition('=')
        if not sep or not name or not name.isascii():
            sys.stderr.write('release-zip: bad entry %r (want NAME=FILE, NAME in ASCII)\n' % arg)
            return 2
        entries.append((name, path))
    entries.sort()
    with zipfile.ZipFile(archive, 'w') as z:
        for name, path in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            with open(path, 'rb') as f:
                z.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
