#!/usr/bin/python3
"""HEAD peer for the storage-address rewriting tests.

Prints "PORT <n>" once it listens on 127.0.0.1 (https with --cert/--key), then serves until
killed. Every request line is written to --log as "METHOD PATH".
  /redirect/<n>   301 with an absolute Location (query, blanks and non-ASCII in the target)
  /found          302 with "Location: http://<host>/target/found"
  /relative       301 with a relative Location "../moved/file.png"
  /lower          301 with a header spelt "location"
  /plain          200 without Location
  /missing        404 with a Location
  /scheme         301 to "ftp://files.example.org/x.png"
  /slow           waits 3 s, then 301
"""
import argparse
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOG_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def record(self):
        if self.server.log_path:
            with LOG_LOCK, open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write("%s %s\n" % (self.command, self.path))

    def answer(self, status, headers):
        # Raw lines: the header names go out exactly as written here.
        self.send_response_only(status)
        self.flush_headers()
        for name, value in headers:
            self.wfile.write(("%s: %s\r\n" % (name, value)).encode("latin-1"))
        self.wfile.write(b"Content-Length: 0\r\n\r\n")

    def do_GET(self):
        self.record()
        self.answer(405, [])

    def do_HEAD(self):
        self.record()
        host = "%s:%d" % self.server.server_address
        scheme = "https" if self.server.tls else "http"
        path = self.path.split("?")[0]
        if path.startswith("/redirect/"):
            name = path[len("/redirect/"):]
            target = "%s://store.example.org/bucket/%s ä.png?X-Amz-Signature=abc" % (scheme, name)
            self.answer(301, [("Location", target)])
        elif path == "/found":
            self.answer(302, [("Location", "%s://%s/target/found" % (scheme, host))])
        elif path == "/relative":
            self.answer(301, [("Location", "../moved/file.png")])
        elif path == "/lower":
            self.answer(301, [("location", "%s://store.example.org/lower.png" % scheme)])
        elif path == "/plain":
            self.answer(200, [])
        elif path == "/missing":
            self.answer(404, [("Location", "%s://store.example.org/missing.png" % scheme)])
        elif path == "/scheme":
            self.answer(301, [("Location", "ftp://files.example.org/x.png")])
        elif path == "/slow":
            time.sleep(3)
            self.answer(301, [("Location", "%s://store.example.org/slow.png" % scheme)])
        else:
            self.answer(404, [])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", default="")
    parser.add_argument("--cert", default="")
    parser.add_argument("--key", default="")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = args.log
    server.tls = bool(args.cert)
    if server.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
