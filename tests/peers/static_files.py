#!/usr/bin/python3
"""Serves the files of a folder over plain HTTP on 127.0.0.1, as a person's own web server
holding the images of an e-mail.

    static_files.py --root DIR [--port 0]

Prints "PORT <n>" once it listens. GET /<path> answers the bytes of DIR/<path> (the path
percent-decoded as UTF-8); anything outside DIR or missing is 404. Every request path is
appended to DIR/../requests.log.
"""
import argparse
import os
import socket
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import peer_http

ROOT = "."


class Handler(BaseHTTPRequestHandler):
    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(ROOT, "..", "requests.log"), "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        relative = urllib.parse.unquote(self.path.split("?", 1)[0], encoding="utf-8")
        path = os.path.realpath(os.path.join(ROOT, relative.lstrip("/")))
        if not path.startswith(os.path.realpath(ROOT) + os.sep) or not os.path.isfile(path):
            peer_http.send_reply(self, 404, b"not found\n", "text/plain")
            return
        with open(path, "rb") as f:
            peer_http.send_reply(self, 200, f.read(), "application/octet-stream")


def main():
    global ROOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    ROOT = os.path.realpath(args.root)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    sys.exit(0)


if __name__ == "__main__":
    main()
