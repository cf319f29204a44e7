#!/usr/bin/env python3
"""A scripted HTTPS server on loopback for the tests, with its own throwaway CA.

usage: fake_https_server.py --dir DIR --script SCRIPT.json

On start it makes DIR/ca.pem (the CA to trust) and a server certificate for 127.0.0.1 and
localhost unless they exist, listens on a free port of 127.0.0.1 and prints "PORT <n>".
SCRIPT maps a path (without query) to a list of replies, used in turn (the last one repeats):
  {"status": 200, "body": "text", "body_hex": "...", "headers": {"k": "v"},
   "redirect": "/other", "hang": true}
"hang" accepts the request and never answers. Every request is appended to DIR/requests.jsonl
as {"method", "path", "query", "headers", "body_hex"} before it is answered. The script is
read anew for every request, so a test may change it while the server runs.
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


def make_certs(d):
    ca_key, ca_pem = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    key, csr, pem = (os.path.join(d, n) for n in ("server.key", "server.csr", "server.pem"))
    if os.path.exists(pem):
        return pem, key
    run = lambda *a: subprocess.run(a, check=True, capture_output=True)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-keyout", ca_key, "-out", ca_pem, "-subj", "/CN=Kestrune test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr,
        "-subj", "/CN=127.0.0.1")
    ext = os.path.join(d, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
        "-CAcreateserial", "-days", "2", "-out", pem, "-extfile", ext)
    return pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    counters = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def handle_any(self):
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"method": self.command, "path": path, "query": query,
                  "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body_hex": body.hex()}
        with Handler.lock:
            with open(os.path.join(self.server.dir, "requests.jsonl"), "a") as f:
                f.write(json.dumps(record) + "\n")
            with open(self.server.script) as f:
                script = json.load(f)
            replies = script.get(path) or [{"status": 404, "body": "no such path"}]
            n = Handler.counters.get(path, 0)
            Handler.counters[path] = n + 1
            reply = replies[min(n, len(replies) - 1)]
        if reply.get("hang"):
            time.sleep(3600)
            return
        status = reply.get("status", 200)
        if "body_hex" in reply:
            payload = bytes.fromhex(reply["body_hex"])
        else:
            payload = reply.get("body", "").encode("utf-8")
        self.send_response(status)
        if "redirect" in reply:
            self.send_header("Location", reply["redirect"])
        for k, v in reply.get("headers", {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    do_GET = do_POST = do_PUT = do_HEAD = handle_any


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--script", required=True)
    args = p.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    pem, key = make_certs(args.dir)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.dir = args.dir
    server.script = args.script
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(pem, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
