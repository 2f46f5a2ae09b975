#!/usr/bin/python3
"""FTP peer with scripted faults for the transfer command tests (pyftpdlib).

Serves --root for one user on 127.0.0.1 (port chosen by the system, printed as "PORT <n>"),
writes every command it receives to --log (one line each, passwords hidden) and misbehaves on
request:
  --refuse-temp-stor   550 on STOR/APPE of names beginning ".#bf#"
  --refuse-stor        550 on every STOR/APPE
  --size-500           500 on SIZE
  --mfmt-500           500 on MFMT
  --size-regular       SIZE of a folder answers 550 "... not a regular file"
  --tnftpd             greeting names tnftpd; LIST -a sends an empty listing
  --mkd-550 TEXT       MKD answers 550 TEXT
  --listing FILE       LIST of the root sends FILE's bytes as the listing (hostile names)
  --slow BYTES         data connections limited to BYTES per second
  --one-connection     one control connection per client address at a time
  --silent-list        LIST answers 150 and then sends nothing on the data connection
"""
import argparse
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def build_handler(args):
    class Handler(FTPHandler):
        _last_line = ""

        def pre_process_command(self, line, cmd, arg):
            self._last_line = line
            if args.log:
                with open(args.log, "a", encoding="utf-8", errors="replace") as out:
                    out.write(("PASS ******" if cmd == "PASS" else line) + "\n")
            return FTPHandler.pre_process_command(self, line, cmd, arg)

        def ftp_STOR(self, file, mode="w"):
            name = os.path.basename(file)
            if args.refuse_stor or (args.refuse_temp_stor and name.startswith(".#bf#")):
                self.respond("550 Not allowed to store %s." % name)
                return
            return FTPHandler.ftp_STOR(self, file, mode)

        def ftp_SIZE(self, path):
            if args.size_500:
                self.respond('500 Command "SIZE" not understood.')
                return
            if args.size_regular and self.fs.isdir(path):
                self.respond("550 %s: not a regular file." % os.path.basename(path))
                return
            return FTPHandler.ftp_SIZE(self, path)

        def ftp_MFMT(self, path, timeval):
            if args.mfmt_500:
                self.respond('500 Command "MFMT" not understood.')
                return
            return FTPHandler.ftp_MFMT(self, path, timeval)

        def ftp_MKD(self, path):
            if args.mkd_550 is not None:
                self.respond("550 %s" % args.mkd_550)
                return
            return FTPHandler.ftp_MKD(self, path)

        def ftp_LIST(self, path):
            if args.silent_list:
                self.respond("150 File status okay. About to open data connection.")
                return path
            if args.tnftpd and "-a" in self._last_line.split(" ")[1:]:
                self.push_dtp_data(b"", cmd="LIST")
                return path
            if args.listing and os.path.realpath(path) == os.path.realpath(args.root):
                with open(args.listing, "rb") as source:
                    self.push_dtp_data(source.read(), cmd="LIST")
                return path
            return FTPHandler.ftp_LIST(self, path)


    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="u@x")
    parser.add_argument("--password", default="p@ss:w/rd")
    parser.add_argument("--log")
    parser.add_argument("--refuse-temp-stor", action="store_true")
    parser.add_argument("--refuse-stor", action="store_true")
    parser.add_argument("--size-500", action="store_true")
    parser.add_argument("--mfmt-500", action="store_true")
    parser.add_argument("--size-regular", action="store_true")
    parser.add_argument("--tnftpd", action="store_true")
    parser.add_argument("--mkd-550")
    parser.add_argument("--listing")
    parser.add_argument("--slow", type=int, default=0)
    parser.add_argument("--one-connection", action="store_true")
    parser.add_argument("--silent-list", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = build_handler(args)
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.encoding = "utf-8"
    handler.banner = "tnftpd 20100324+GSSAPI ready." if args.tnftpd else "pyftpdlib ready."
    if args.slow:
        dtp = type("SlowDTP", (ThrottledDTPHandler,), {})
        dtp.read_limit = args.slow
        dtp.write_limit = args.slow
        handler.dtp_handler = dtp
    server = FTPServer(("127.0.0.1", 0), handler)
    if args.one_connection:
        server.max_cons_per_ip = 1
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    sys.stdout.close()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
