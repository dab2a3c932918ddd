#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 for the companion's download tests.

Makes a throw-away certificate for 127.0.0.1 and localhost (cert.pem, key.pem in --folder),
serves the files of --root below /text/, writes one JSON line per request (path, User-Agent,
Cache-Control) to --folder/requests.log and prints its port on the first line of its output.
Other first path parts misbehave for sgarf.txt (or wwv.txt) as a real server sometimes does:
/missing/ answers 404, /empty/ an empty body, /stall/ closes the connection half-way,
/hang/ stops sending half-way, /gzip/ sends a damaged gzip body, /drip/ sends the rest one byte every half second, /huge/ sends more than a bulletin can be; /plain/ redirects to
plain http and /moved/ to https, both for every file.
"""

import argparse
import http.server
import json
import os
import ssl
import subprocess
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(self.server.folder, "requests.log"), "a") as log:
            log.write(json.dumps({"path": self.path,
                                  "agent": self.headers.get("User-Agent", ""),
                                  "cache": self.headers.get("Cache-Control", "")}) + "\n")
        parts = self.path.strip("/").split("/")
        mode, name = (parts[0], parts[-1]) if len(parts) >= 2 else ("", "")
        port = self.server.server_address[1]
        if mode == "plain":
            return self.redirect("http://127.0.0.1:%d/text/%s" % (port, name))
        if mode == "moved":
            return self.redirect("https://127.0.0.1:%d/text/%s" % (port, name))
        body = self.file(name)
        if body is None or (mode == "missing" and name == "sgarf.txt"):
            return self.answer(404, b"not found")
        if mode == "empty" and name == "sgarf.txt":
            return self.answer(200, b"")
        if mode == "drip" and name == "sgarf.txt":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:1])
            self.wfile.flush()
            try:
                for i in range(1, min(len(body), 120)):
                    time.sleep(0.5)
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
            return
        if mode in ("stall", "hang") and name == "sgarf.txt":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            if mode == "hang":
                time.sleep(20)
            self.close_connection = True
            return
        if mode == "gzip" and name == "sgarf.txt":
            damaged = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03" + b"not deflate data at all"
            self.send_response(200)
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(damaged)))
            self.end_headers()
            self.wfile.write(damaged)
            return
        if mode == "huge" and name == "wwv.txt":
            size = 2 * 1024 * 1024
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                for _ in range(size // 4096):
                    self.wfile.write(b"x" * 4096)
            except OSError:
                pass
            self.close_connection = True
            return
        if mode not in ("text", "missing", "empty", "stall", "hang", "gzip", "drip", "huge"):
            return self.answer(404, b"not found")
        self.answer(200, body)

    def file(self, name):
        path = os.path.join(self.server.root, name)
        if not name or "/" in name or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--folder", required=True)
    args = parser.parse_args()

    cert = os.path.join(args.folder, "cert.pem")
    key = os.path.join(args.folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = args.root
    server.folder = args.folder
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
