#!/usr/bin/env python3
"""A test-only HTTP(S) server on 127.0.0.1 for the HTTP client's tests.

  http_test_server.py serve [--body-file F] [--status N] [--delay S] [--silent]
                            [--tls CERT KEY] [--record FILE] [--lifetime S]
      Listens on a free port of 127.0.0.1, prints "port N" and answers every POST with the
      bytes of F (or nothing). --silent takes the request and never answers; --delay answers
      late. --record appends one JSON line per request (path, content type, body).
      It stops by itself: when its standard input closes (the test went) or after --lifetime
      seconds (default 60), whichever comes first.

  http_test_server.py make-ca DIR
      Makes a test CA in DIR (ca.pem) and two server certificates signed by it:
      server.pem/server.key for IP 127.0.0.1, and other.pem/other.key for a different host.
"""

import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time


def serve(args):
    body = b""
    if args.body_file:
        with open(args.body_file, "rb") as f:
            body = f.read()
    record_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0") or "0")
            received = self.rfile.read(length) if length > 0 else b""
            if args.record:
                line = json.dumps({
                    "path": self.path,
                    "content_type": self.headers.get("Content-Type", ""),
                    "body": received.decode("utf-8", "replace"),
                })
                with record_lock, open(args.record, "a") as f:
                    f.write(line + "\n")
            if args.silent:
                time.sleep(args.lifetime)
                return
            if args.delay > 0:
                time.sleep(args.delay)
            self.send_response(args.status)
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop_when_stdin_closes():
        try:
            sys.stdin.buffer.read()
        finally:
            os._exit(0)

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    threading.Timer(args.lifetime, lambda: os._exit(0)).start()
    print("port", server.server_address[1], flush=True)
    server.serve_forever()


def make_ca(folder):
    def run(*words):
        subprocess.run(["openssl", *words], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *curve, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Sortie test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    for name, san in (("server", "IP:127.0.0.1"), ("other", "DNS:elsewhere.invalid")):
        with open(os.path.join(folder, name + ".ext"), "w") as f:
            f.write("subjectAltName=" + san + "\n"
                    "basicConstraints=CA:FALSE\n"
                    "extendedKeyUsage=serverAuth\n")
        run("req", *curve, "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name)
        run("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
            "-CAcreateserial", "-out", name + ".pem", "-days", "2", "-extfile", name + ".ext")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--body-file")
    s.add_argument("--status", type=int, default=200)
    s.add_argument("--delay", type=float, default=0)
    s.add_argument("--silent", action="store_true")
    s.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    s.add_argument("--record")
    s.add_argument("--lifetime", type=float, default=60)
    m = sub.add_parser("make-ca")
    m.add_argument("dir")
    args = parser.parse_args()
    if args.command == "serve":
        serve(args)
    else:
        make_ca(args.dir)


if __name__ == "__main__":
    main()
