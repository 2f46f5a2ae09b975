#!/usr/bin/python3
"""A scripted SMTP server for the faults a real server does not produce.

Usage: smtp_faults.py --scenario NAME --log FILE. Listens on 127.0.0.1 on a port chosen at
run time and prints "PORT <n>". Every client line is appended to the log as it arrives;
"<eof>" is logged when the client closes the connection.
"""
import argparse
import asyncio
import sys

SCENARIOS = {
    "normal", "greeting554", "nogreeting", "chunked_ehlo", "starttls454", "plain334",
    "pass535", "rcpt550second", "rcpt251", "bare250", "plaintext_after_starttls",
    "garbage", "garbage_final", "stall", "drop_after_data",
}


class Session:
    def __init__(self, scenario, log):
        self.scenario = scenario
        self.log = log
        self.rcpt_count = 0
        self.auth_stage = None

    def record(self, text):
        with open(self.log, "a", encoding="utf-8") as f:
            f.write(text + "\n")

    def greeting(self):
        return {
            "greeting554": b"554 5.3.2 No service here\r\n",
            "nogreeting": None,
            "bare250": b"220\r\n",
            "garbage": b"G\xffRBAGE nonsense\r\nmore junk\r\n",
            "garbage_final": b"ABC garbage\r\n",
        }.get(self.scenario, b"220 faults.test ESMTP\r\n")

    def answer(self, line):
        s = self.scenario
        bare = s == "bare250"
        if self.auth_stage == "login-user":
            self.auth_stage = "login-pass"
            return b"334 UGFzc3dvcmQ6\r\n"
        if self.auth_stage == "login-pass":
            self.auth_stage = None
            return b"535 5.7.8 Authentication failed\r\n" if s == "pass535" else b"235 Ok\r\n"
        verb = line.split(" ", 1)[0].upper()
        if verb in ("EHLO", "HELO"):
            if bare:
                return b"250-faults.test\r\n250\r\n"
            return b"250-faults.test\r\n250-AUTH LOGIN PLAIN\r\n250-STARTTLS\r\n250 8BITMIME\r\n"
        if verb == "STARTTLS":
            if s == "starttls454":
                return b"454 4.7.0 TLS not available\r\n"
            if s == "plaintext_after_starttls":
                return b"220 Go ahead\r\n250 injected in the clear\r\n"
            return b"454 4.7.0 TLS not available\r\n"
        if verb == "AUTH":
            if line.upper().startswith("AUTH LOGIN"):
                self.auth_stage = "login-user"
                return b"334 VXNlcm5hbWU6\r\n"
            return b"334 \r\n" if s == "plain334" else b"235 Ok\r\n"
        if s == "stall" and verb == "MAIL":
            return None
        if verb == "MAIL":
            return b"250\r\n" if bare else b"250 Sender ok\r\n"
        if verb == "RCPT":
            self.rcpt_count += 1
            if s == "rcpt251":
                return b"251 User not local; will forward\r\n"
            if s == "rcpt550second" and self.rcpt_count == 2:
                return b"550 5.1.1 No such user\r\n"
            return b"250\r\n" if bare else b"250 Recipient ok\r\n"
        if verb == "DATA":
            return b"354\r\n" if bare else b"354 Go ahead\r\n"
        if verb == "QUIT":
            return b"221\r\n" if bare else b"221 Bye\r\n"
        return b"500 Unknown command\r\n"


async def serve(reader, writer, scenario, log):
    session = Session(scenario, log)
    greeting = session.greeting()
    if greeting is not None:
        writer.write(greeting)
        await writer.drain()
    in_data = False
    while True:
        try:
            raw = await reader.readline()
        except ConnectionError:
            # A client that leaves replies unread resets the connection when it closes.
            break
        if not raw:
            break
        line = raw.decode("utf-8", "replace").rstrip("\r\n")
        if in_data:
            if raw == b".\r\n":
                in_data = False
                session.record("<end of data>")
                if scenario == "drop_after_data":
                    # The message is in, the reply never comes: the connection just ends.
                    break
                writer.write(b"250\r\n" if scenario == "bare250" else b"250 Queued\r\n")
                await writer.drain()
            continue
        session.record(line)
        reply = session.answer(line)
        if reply is None:
            continue
        if scenario == "chunked_ehlo" and line.upper().startswith("EHLO"):
            reply = b"250-one\r\n250-two\r\n250-thr" + b"ee\r\n250-four\r\n250-fi" \
                    + b"ve\r\n250 last line\r\n"
            for start in range(0, len(reply), 7):
                writer.write(reply[start:start + 7])
                await writer.drain()
                await asyncio.sleep(0.02)
            continue
        writer.write(reply)
        await writer.drain()
        if line.upper() == "DATA":
            in_data = True
    session.record("<eof>")
    writer.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = await asyncio.start_server(
        lambda r, w: serve(r, w, args.scenario, args.log), host="127.0.0.1", port=0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
