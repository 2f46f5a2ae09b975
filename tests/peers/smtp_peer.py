#!/usr/bin/python3
"""A real SMTP server for tests: aiosmtpd on 127.0.0.1 with a port chosen at run time.

Modes: plain, starttls (STARTTLS required before anything else) and smtps (TLS from the
first byte). Prints "PORT <n>" once listening. Each accepted message is written to
<out>/msg-<n>.json with the envelope, the exact content bytes (Base64) and the AUTH
mechanism used. Recipients whose local part starts with "refused" get 550, "relay" gets 251;
a message holding REFUSE-THIS-MESSAGE gets 554 at the end of data. --greeting-delay S holds
the greeting back S seconds; --data-delay S holds the reply to the end of the data back S
seconds, after the message has been written (as a server that scans what it received).
"""
import argparse
import asyncio
import base64
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class SlowGreetingSMTP(SMTP):
    greeting_delay = 0.0

    async def _handle_client(self):
        if self.greeting_delay > 0:
            await asyncio.sleep(self.greeting_delay)
        await super()._handle_client()


class Recorder:
    def __init__(self, out, data_delay=0.0):
        self.out = out
        self.count = 0
        self.data_delay = data_delay

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        local = address.split("@", 1)[0]
        if local.startswith("refused"):
            return "550 5.1.1 Recipient refused here"
        if local.startswith("relay"):
            return "251 2.1.5 User not local; will forward"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content
        if b"REFUSE-THIS-MESSAGE" in content:
            return "554 5.6.0 Message refused by policy"
        self.count += 1
        if self.out:
            record = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "content_b64": base64.b64encode(content).decode("ascii"),
                "auth_mechanism": getattr(session, "pw_mechanism", None),
                "tls": (session.ssl is not None
                        or server.transport.get_extra_info("ssl_object") is not None),
            }
            path = os.path.join(self.out, "msg-%d.json" % self.count)
            with open(path + ".tmp", "w") as f:
                json.dump(record, f)
            os.replace(path + ".tmp", path)
        if self.data_delay > 0:
            await asyncio.sleep(self.data_delay)
        return "250 2.0.0 Message accepted"


def make_authenticator(credentials):
    user, _, password = credentials.partition(":")

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login == user.encode() and auth_data.password == password.encode())
        if ok:
            session.pw_mechanism = mechanism
        return AuthResult(success=ok, handled=False)

    return authenticate


def tls_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["plain", "starttls", "smtps"], default="plain")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--user", help="user:password; makes AUTH required")
    parser.add_argument("--out")
    parser.add_argument("--greeting-delay", type=float, default=0.0)
    parser.add_argument("--data-delay", type=float, default=0.0)
    args = parser.parse_args()

    handler = Recorder(args.out, args.data_delay)
    SlowGreetingSMTP.greeting_delay = args.greeting_delay
    options = {"hostname": "localhost", "ident": "Postwright test SMTP"}
    if args.user:
        options["authenticator"] = make_authenticator(args.user)
        options["auth_required"] = True
    server_ssl = None
    if args.mode == "starttls":
        options["tls_context"] = tls_context(args.cert, args.key)
        options["require_starttls"] = True
    else:
        options["auth_require_tls"] = False
    if args.mode == "smtps":
        server_ssl = tls_context(args.cert, args.key)

    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SlowGreetingSMTP(handler, **options), host="127.0.0.1",
                                      port=0, ssl=server_ssl)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
