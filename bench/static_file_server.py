#!/usr/bin/python3
"""Serves the files of one folder over HTTP/1.1 on 127.0.0.1 at memory speed, for benchmarks.

GET /<name> answers 200 with the file's bytes, handed to the socket by the kernel
(os.sendfile), so with the folder on tmpfs the peer costs next to nothing beside its client.
Prints "PORT <n>" once listening; ends on SIGTERM."""
import argparse
import os
import socket
import socketserver
import sys


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        reader = sock.makefile("rb")
        while True:
            line = reader.readline(65536)
            if not line:
                return
            parts = line.decode("latin-1").split()
            close = False
            while True:
                header = reader.readline(65536)
                if header in (b"", b"\r\n", b"\n"):
                    break
                if header.lower().startswith(b"connection:") and b"close" in header.lower():
                    close = True
            name = os.path.basename(parts[1]) if len(parts) >= 2 else ""
            path = os.path.join(self.server.root, name)
            if len(parts) < 2 or parts[0] != "GET" or not name or not os.path.isfile(path):
                sock.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                continue
            with open(path, "rb") as f:
                size = os.fstat(f.fileno()).st_size
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             b"Content-Length: %d\r\n\r\n" % size)
                offset = 0
                while offset < size:
                    sent = os.sendfile(sock.fileno(), f.fileno(), offset, size - offset)
                    if sent <= 0:
                        return
                    offset += sent
            if close:
                return


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    server.root = args.root
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
