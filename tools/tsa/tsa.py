#!/usr/bin/env python3
"""A loopback RFC 3161 timestamping authority for the publishing tests: Authenticode signing
with a timestamp (osslsigncode -ts) talks to it as to a certificate vendor's server. Each
request's body goes to `openssl ts -reply`, signed with a throw-away TSA certificate made in
FOLDER on the first start (tsa.crt is what a verifier trusts).

Usage: tools/tsa/tsa.py FOLDER [--port-file FILE]
Listens on 127.0.0.1 on a free port, written to FILE once it listens; runs until stopped.
"""
import http.server
import os
import subprocess
import sys

CONFIG = """\
[ tsa ]
default_tsa = zentar_tsa
[ zentar_tsa ]
dir = {dir}
serial = $dir/serial
crypto_device = builtin
signer_cert = $dir/tsa.crt
certs = $dir/tsa.crt
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def prepare(folder):
    os.makedirs(folder, exist_ok=True)
    crt = os.path.join(folder, 'tsa.crt')
    if not os.path.exists(crt):
        subprocess.run(['openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes',
                        '-keyout', os.path.join(folder, 'tsa.key'), '-out', crt, '-days', '2',
                        '-subj', '/CN=ZENTAR test TSA',
                        '-addext', 'extendedKeyUsage=critical,timeStamping'],
                       check=True, capture_output=True)
        with open(os.path.join(folder, 'serial'), 'w') as f:
            f.write('01\n')
    conf = os.path.join(folder, 'tsa.cnf')
    with open(conf, 'w') as f:
        f.write(CONFIG.format(dir=folder))
    return conf


def main():
    args = sys.argv[1:]
    port_file = None
    if '--port-file' in args:
        i = args.index('--port-file')
        port_file = args[i + 1]
        del args[i:i + 2]
    if len(args) != 1:
        sys.exit(__doc__)
    folder = os.path.abspath(args[0])
    conf = prepare(folder)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers.get('Content-Length', '0')))
            r = subprocess.run(['openssl', 'ts', '-reply', '-config', conf, '-queryfile',
                                '/dev/stdin', '-out', '/dev/stdout'],
                               input=query, capture_output=True)
            if r.returncode != 0 or not r.stdout:
                sys.stderr.write(r.stderr.decode(errors='replace'))
                self.send_error(500)
                return
            self.send_response(200)
            self.send_header('Content-Type', 'application/timestamp-reply')
            self.send_header('Content-Length', str(len(r.stdout)))
            self.end_headers()
            self.wfile.write(r.stdout)

        def log_message(self, fmt, *a):
            sys.stderr.write('tsa: ' + fmt % a + '\n')

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    if port_file:
        with open(port_file + '.tmp', 'w') as f:
            f.write(str(server.server_address[1]))
        os.replace(port_file + '.tmp', port_file)
    server.serve_forever()


if __name__ == '__main__':
    main()
