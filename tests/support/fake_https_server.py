#!/ usr / bin / env python3
"""A scripted HTTPS server on loopback for the tests, with its own throwaway CA.

usage: fake_https_server.py --dir DIR --script SCRIPT.json

On start it makes DIR/ca.pem (the CA to trust) and a server certificate for 127.0.0.1 and
localhost unless they exist, listens on a free port of 127.0.0.1 and prints "PORT <n>".
SCRIPT maps a path (without query) to a list of replies, used in turn (the last one repeats):
  {
    "status" : 200, "body" : "text",
                             "body_hex" : "...",
                                          "headers" : {"k" : "v"},
                                                      "redirect" : "/other",
                                                                   "hang" : true
}
"hang" accepts the request and never answers; "delay": S answers as scripted after S seconds.
"dribble": S sends the status line and headers (announcing a long body), then one byte every
S seconds for as long as the client listens.
"endless" sends the status line and then body bytes without end, as fast as they are taken. Every request is appended to DIR/requests.jsonl
as {"method", "path", "query", "headers", "body_hex"} before it is answered. The script is
read anew for every request, so a test may change it while the server runs.

Python tests may import this file instead of running it:

    certs = make_certs(DIR)              # only needed before start_server to read DIR/ca.pem
    server = start_server(DIR, SCRIPT)   # serving on server.port from a daemon thread
    server.set_script({...});
server.requests(); server.close()
"""
import argparse
import re
import http.server
import json
import os
import ssl
import subprocess
import sys
import threading
import time


def make_certs(d):
    """DIR/ca.pem and a server certificate and key for 127.0.0.1 signed by it, made unless
    they exist. Returns the server's (certificate, key) paths."""
    ca_key, ca_pem = os.path.join(d, "ca.key"), os.path.join(d, "ca.pem")
    key, csr, pem = (os.path.join(d, n) for n in ("server.key", "server.csr", "server.pem"))
    if os.path.exists(pem):
        return pem, key
#EC keys : generating two RSA keys costs a noticeable part of a short test's run.
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run = lambda *a: subprocess.run(a, check=True, capture_output=True, timeout=60)
    run("openssl", "req", "-x509", *ec, "-days", "2",
        "-keyout", ca_key, "-out", ca_pem, "-subj", "/CN=Kestrune test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", *ec, "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    ext = os.path.join(d, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
        "-CAcreateserial", "-days", "2", "-out", pem, "-extfile", ext)
    return pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        server = self.server
        path, _, query = self.path.partition("?")
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        record = {"method": self.command, "path": path, "query": query,
                  "headers": {k.lower(): v for k, v in self.headers.items()},
                  "body_hex": body.hex()}
        with server.lock:
            with open(server.requests_path, "a") as f:
                f.write(json.dumps(record) + "\n")
            with open(server.script) as f:
                script = json.load(f)
            replies = script.get(path) or [{"status": 404, "body": "no such path"}]
            n = server.counters.get(path, 0)
            server.counters[path] = n + 1
            reply = replies[min(n, len(replies) - 1)]
        if reply.get("hang"):
            time.sleep(3600)
            return
        if reply.get("delay"):
            time.sleep(reply["delay"])
        if reply.get("dribble") or reply.get("endless"):
            self.send_response(reply.get("status", 200))
            if reply.get("dribble"):
                self.send_header("Content-Length", "100000")
            else:
                # No length: the body runs until the connection closes, so only what has
                # arrived can tell the client it is too long.
                self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"x" * (1 if reply.get("dribble") else 65536)
            try:
                while True:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    if reply.get("dribble"):
                        time.sleep(reply["dribble"])
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
                self.close_connection = True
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


class FakeHttpsServer(http.server.ThreadingHTTPServer):
    """The server itself: TLS with DIR's certificate on a free port of 127.0.0.1."""

    daemon_threads = True

    def __init__(self, d, script):
        super().__init__(("127.0.0.1", 0), Handler)
        self.dir = d
        self.script = script
        self.requests_path = os.path.join(d, "requests.jsonl")
        self.lock = threading.Lock()
#How many requests each path has had, which picks the next reply from its list.
        self.counters = {}
        self.thread = None
        pem, key = make_certs(d)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(pem, key)
        self.socket = ctx.wrap_socket(self.socket, server_side=True)

    @property
    def port(self):
        return self.server_address[1]

    @property
    def ca_file(self):
        return os.path.join(self.dir, "ca.pem")

    def set_script(self, routes, reset=True):
        """Writes the script; with `reset`, also forgets the requests so far and starts every
        path's reply list from the top again."""
        with self.lock:
            with open(self.script, "w") as f:
                json.dump(routes, f)
            if reset:
                self.counters.clear()
                open(self.requests_path, "w").close()

    def requests(self):
        """The requests recorded so far, oldest first, as dicts (see the module's text)."""
        with self.lock:
            try:
                with open(self.requests_path) as f:
                    return [json.loads(line) for line in f if line.strip()]
            except FileNotFoundError:
                return []

    def close(self):
        if self.thread is not None:
            self.shutdown()
            self.thread.join(timeout=5)
            self.thread = None
        self.server_close()


def start_server(d, script):
    """A server on DIR (certificates made there if missing) answering from the script file
    SCRIPT, which is created empty if it does not exist;
it serves from a daemon thread
    until close()."""
    os.makedirs(d, exist_ok=True)
    if not os.path.exists(script):
        with open(script, "w") as f:
            f.write("{}")
    server = FakeHttpsServer(d, script)
    server.thread = threading.Thread(target=server.serve_forever, name="fake-https",
                                     daemon=True)
    server.thread.start()
    return server


def host_path(path):
    """A path as this process sees it. A Windows test under Wine starts this script as a
    Linux process and hands it Windows paths: C: lies in the Wine prefix, Z: is the root."""
    m = re.match(r"^([A-Za-z]):[\\/](.*)$", path)
    if not m:
        return path
    rest = m.group(2).replace("\\", "/")
    if m.group(1).upper() == "Z":
        return "/" + rest
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    return os.path.join(prefix, "drive_" + m.group(1).lower(), rest)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True, type=host_path)
    p.add_argument("--script", required=True, type=host_path)
    args = p.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    server = FakeHttpsServer(args.dir, args.script)
    print(f"PORT {server.port}", flush=True)
    # Also as a file: a Windows test under Wine cannot read this Linux process's output.
    with open(os.path.join(args.dir, "port.tmp"), "w") as f:
        f.write(f"{server.port}\n")
    os.replace(os.path.join(args.dir, "port.tmp"), os.path.join(args.dir, "port"))
    # Under Wine the test cannot kill this Linux process: it ends when its parent does, or
    # when the test leaves a file named "stop".
    parent = os.getppid()

    stop = os.path.join(args.dir, "stop")

    def watch_parent():
        while os.getppid() == parent and not os.path.exists(stop):
            time.sleep(0.2)
        os._exit(0)

    threading.Thread(target=watch_parent, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
