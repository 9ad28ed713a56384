#!/usr/bin/env python3
"""Makes the demo site's pack and client archives (small, deterministic) from text written here.

Run from anywhere: python3 tools/demo/make_archives.py. The archives hold placeholder files in
the places real packs use, so an install in the demo shows where each kind of file lands.
"""
import os
import zipfile

SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")
STAMP = (2026, 12, 1, 12, 0, 0)


def text(title, lines=40):
    return "".join(f"{title}: строка {i + 1}\n" for i in range(lines)).encode("utf-8")


ARCHIVES = {
    "packs/severnoe-siyanie.zip": {
        "models/v_ak47.mdl": text("Северное сияние, AK-47"),
        "models/v_m4a1.mdl": text("Северное сияние, M4A1"),
        "sprites/crosshairs.spr": text("Северное сияние, прицел"),
    },
    "packs/staraya-shkola.zip": {
        "models/player/leet/leet.mdl": text("Старая школа, игрок"),
        "models/v_awp.mdl": text("Старая школа, AWP"),
        "sound/weapons/ak47-1.wav": text("Старая школа, звук"),
    },
    "packs/konfig-turnir.zip": {
        "userconfig.cfg": "sensitivity 2.2\ncl_crosshair_size small\nrate 25000\ncl_updaterate 101\n"
        "cl_cmdrate 101\nbind F1 \"say gg\"\n".encode("utf-8"),
    },
    "client/client.zip": {
        "cl_dlls/client.dll": text("Сборка клиента 1.4.2", 200),
        "resource/GameMenu.res": text("Меню клиента 1.4.2"),
        "liblist.gam": b'game "Counter-Strike"\nversion "1.4.2"\n',
    },
}


def main():
    for rel, files in ARCHIVES.items():
        path = os.path.join(SITE, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in files.items():
                info = zipfile.ZipInfo(name, STAMP)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o100644 << 16
                z.writestr(info, data)
        print(path)


if __name__ == "__main__":
    main()
