#!/usr/bin/python3
"""Sends the rendered messages of a folder with Python's smtplib, one session per message.

Reads one command a line from stdin: "ROUND" sends every message once and prints
"SECONDS <s>"; end of input ends the program. So rounds can alternate with another sender."""
import argparse
import os
import smtplib
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--dir", required=True)
parser.add_argument("--count", type=int, required=True)
args = parser.parse_args()

messages = []
for i in range(args.count):
    with open(os.path.join(args.dir, "msg-%d.eml" % i), "rb") as f:
        messages.append(f.read())

print("READY", flush=True)
for command in sys.stdin:
    if command.strip() != "ROUND":
        continue
    start = time.perf_counter()
    for data in messages:
        with smtplib.SMTP("127.0.0.1", args.port, local_hostname="localhost") as session:
            session.ehlo()
            session.sendmail("sender@example.com", ["reader@example.com"], data)
    print("SECONDS %.6f" % (time.perf_counter() - start), flush=True)
