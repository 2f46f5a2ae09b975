#!/usr/bin/python3
"""Sends the rendered messages of a folder once with Python's smtplib, one session per message,
then ends (exit status 0 when every message was accepted). The benchmark times the process."""
import argparse
import os
import smtplib

parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--dir", required=True)
parser.add_argument("--count", type=int, required=True)
args = parser.parse_args()

for i in range(args.count):
    with open(os.path.join(args.dir, "msg-%d.eml" % i), "rb") as f:
        data = f.read()
    with smtplib.SMTP("127.0.0.1", args.port, local_hostname="localhost") as session:
        session.ehlo()
        session.sendmail("sender@example.com", ["reader@example.com"], data)
