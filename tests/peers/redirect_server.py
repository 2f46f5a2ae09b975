#!/usr/bin/python3
"""Redirecting HTTP peer for the storage-address tests.

Prints "PORT <n>" once it listens on 127.0.0.1, then serves until killed.
  HEAD <path>   301 with "Location: <target>" for each path given as --redirect PATH=TARGET,
                200 otherwise
  GET  /log     the paths asked so far, one a line
"""
import argparse
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

REDIRECTS = {}
ASKED = []
LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_HEAD(self):
        with LOCK:
            ASKED.append(self.path)
        target = REDIRECTS.get(self.path)
        self.send_response(301 if target else 200)
        if target:
            self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        if self.path != "/log":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with LOCK:
            body = "".join(path + "\n" for path in ASKED).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--redirect", action="append", default=[],
                        help="PATH=TARGET: HEAD PATH answers 301 to TARGET")
    args = parser.parse_args()
    for item in args.redirect:
        path, _, target = item.partition("=")
        REDIRECTS[path] = target
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
