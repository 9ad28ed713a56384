#!/usr/bin/env python3
"""Client update by manifest against the whole ZIP, in one run, by hand (not in make test).

A client of 2,000 files (about 300 MB of incompressible bytes), 1 % of them changed, served by the
test web service (tools/web) at a limited rate. zentar-cli update-client runs twice from the same
old game folder: once with client.manifest, once with client.url (the ZIP); then the manifest
update runs again over the now unchanged folder. Printed: bytes downloaded, wall time and the
child's CPU time for each.

Usage: bench/client_manifest_bench.py [BUILD_DIR (default build/linux)] [RATE bytes/s (10485760)]
"""
import json, os, random, shutil, subprocess, sys, tempfile, time, urllib.request, zipfile

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build/linux"))
rate = int(sys.argv[2]) if len(sys.argv) > 2 else 10 * 1024 * 1024
cli, web = os.path.join(build, "zentar-cli"), os.path.join(build, "tools/zentar-web")
FILES, TOTAL, CHANGED = 2000, 300 * 1000 * 1000, 20

work = tempfile.mkdtemp(prefix="zentar-manifest-bench-")
rnd = random.Random(29)
sizes = [rnd.randint(1, 2 * TOTAL // FILES) for _ in range(FILES)]
paths = [f"dir{i % 40:02d}/sub{i % 7}/file{i:04d}.bin" for i in range(FILES)]
old, new = os.path.join(work, "old"), os.path.join(work, "site/client/files")
for base in (old, new):
    os.makedirs(base)
changed = set(rnd.sample(range(FILES), CHANGED))
for i, (p, n) in enumerate(zip(paths, sizes)):
    data = os.urandom(n)
    for base, d in ((old, data), (new, os.urandom(n) if i in changed else data)):
        os.makedirs(os.path.dirname(os.path.join(base, p)), exist_ok=True)
        with open(os.path.join(base, p), "wb") as f:
            f.write(d)
site = os.path.join(work, "site")
with zipfile.ZipFile(os.path.join(site, "client/client.zip"), "w", zipfile.ZIP_STORED) as z:
    for p in paths:
        z.write(os.path.join(new, p), p)
subprocess.run([cli, "manifest", new, "--base", "/client/files/", "--version", "2",
                "--out", os.path.join(site, "client/manifest.json")], check=True,
               stderr=subprocess.DEVNULL)

port_file = os.path.join(work, "port")
server = subprocess.Popen([web, "--site", site, "--control", "--port-file", port_file],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(100):
        if os.path.exists(port_file) and open(port_file).read().strip():
            break
        time.sleep(0.1)
    origin = f"http://127.0.0.1:{open(port_file).read().strip()}"

    def put_rule(path):
        req = urllib.request.Request(origin + "/_ctl/rules" + path, method="PUT",
                                     data=json.dumps({"file": path, "rate": rate}).encode())
        urllib.request.urlopen(req).read()

    # The files' base as an absolute address: relative ones are the service's (apiBase), which
    # here carries each side's own folder.
    man_path = os.path.join(site, "client/manifest.json")
    text = open(man_path).read().replace('"base": "/client/files/"',
                                          f'"base": "{origin}/client/files/"', 1)
    open(man_path, "w").write(text)
    put_rule("/client/client.zip")
    for i in changed:
        put_rule("/client/files/" + paths[i])

    def requests(path):
        with urllib.request.urlopen(origin + "/_ctl/requests" + path) as r:
            return len(json.loads(r.read()))

    def run(name, client):
        home = os.path.join(work, name)
        game = os.path.join(home, "game")
        if not os.path.exists(game):
            os.makedirs(os.path.join(game, "cstrike"))
            shutil.copytree(old, os.path.join(game, "cstrike"), dirs_exist_ok=True)
            open(os.path.join(game, "hl.exe"), "wb").write(b"MZ")
            shutil.copy(cli, home)
            os.makedirs(os.path.join(site, name, "launcher"), exist_ok=True)
            with open(os.path.join(site, name, "launcher/launcher.json"), "w") as f:
                json.dump({"client": client}, f)
            with open(os.path.join(home, "launcher.cfg"), "w") as f:
                json.dump({"api_base": origin + "/" + name}, f)
        with open(os.path.join(home, "launcher_state.json"), "w") as f:
            json.dump({"csPath": game, "clientVersion": "1"}, f)
        t = time.monotonic()
        child = subprocess.Popen([os.path.join(home, "zentar-cli"), "update-client"],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        out = child.stdout.read().decode()
        _, status, use = os.wait4(child.pid, 0)
        wall = time.monotonic() - t
        if status != 0:
            sys.exit(f"{name}: update-client failed:\n{out}")
        return wall, use.ru_utime + use.ru_stime, game

    zip_size = os.path.getsize(os.path.join(site, "client/client.zip"))
    man_size = os.path.getsize(os.path.join(site, "client/manifest.json"))
    changed_bytes = sum(sizes[i] for i in changed)
    w_zip, c_zip, _ = run("zip", {"url": origin + "/client/client.zip", "version": "2"})
    zip_bytes = requests("/client/client.zip") * zip_size
    w_man, c_man, game = run("man", {"manifest": origin + "/client/manifest.json", "version": "2"})
    fetched = sum(requests("/client/files/" + p) for p in paths)
    man_bytes = man_size + sum(sizes[i] * requests("/client/files/" + paths[i]) for i in changed)
    w_again, c_again, _ = run("man", {})
    again_fetched = sum(requests("/client/files/" + p) for p in paths) - fetched
    for p in paths:
        a = open(os.path.join(game, "cstrike", p), "rb").read()
        b = open(os.path.join(new, p), "rb").read()
        if a != b:
            sys.exit(f"{p} differs after the manifest update")

    total = sum(sizes)
    print(f"client: {FILES} files, {total / 1e6:.1f} MB; changed {CHANGED} files, "
          f"{changed_bytes / 1e6:.2f} MB; rate {rate / 1048576:.1f} MiB/s per download")
    print(f"{'update':32} {'downloaded':>14} {'wall s':>8} {'CPU s':>7}")
    print(f"{'ZIP (client.url)':32} {zip_bytes:>14,} {w_zip:>8.2f} {c_zip:>7.2f}")
    print(f"{'manifest (client.manifest)':32} {man_bytes:>14,} {w_man:>8.2f} {c_man:>7.2f}")
    print(f"{'manifest, unchanged folder':32} {man_size:>14,} {w_again:>8.2f} {c_again:>7.2f}"
          f"   files fetched: {again_fetched}")
    print(f"manifest/ZIP: bytes {man_bytes / zip_bytes:.2%}, wall {w_zip / w_man:.1f}x faster")
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)
