#!/usr/bin/python3
"""Reads e-mail messages the way a mail program does and reports what it found.

Arguments: message files; a file ending in .json is a record written by smtp_peer.py (the
message in "content_b64"), any other file holds the message bytes. Prints one JSON object
per message, one a line, parsed with Python's email package under the default policy:
defects (of the message, its parts and its headers), the Date as ISO text (null when it is
missing or does not parse), the Message-ID, the decoded Subject, the From/To/Cc addresses as
[display name, address], the From header decoded by RFC 2047 alone, the longest header line, the longest encoded word, and whether the
header holds bytes outside ASCII.
"""
import base64
import email
import email.header
import email.policy
import json
import re
import sys


def addresses(message, name):
    header = message[name]
    if header is None:
        return []
    return [[a.display_name, a.addr_spec] for a in header.addresses]


def decoded_by_rfc2047(message, name):
    """The header's unfolded value with its encoded words decoded by RFC 2047's rules alone
    (blanks between adjacent encoded words dropped), or "" when the header is missing."""
    for key, value in message.raw_items():
        if key.lower() == name.lower():
            unfolded = re.sub(r"\r?\n", "", value)
            return str(email.header.make_header(email.header.decode_header(unfolded)))
    return ""


def report(raw):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    defects = []
    for part in message.walk():
        defects += [type(d).__name__ for d in part.defects]
    for name in message.keys():
        defects += [name + ": " + type(d).__name__ for d in message[name].defects]
    date = message["Date"]
    try:
        parsed_date = date.datetime.isoformat() if date is not None and date.datetime else None
    except (TypeError, ValueError):
        parsed_date = None
    head = raw.split(b"\r\n\r\n", 1)[0]
    words = re.findall(rb"=\?[^?\s]+\?[QqBb]\?[^?\s]*\?=", head)
    return {
        "defects": defects,
        "date": parsed_date,
        "message_id": str(message["Message-ID"] or ""),
        "subject": str(message["Subject"] or ""),
        "from": addresses(message, "From"),
        "to": addresses(message, "To"),
        "cc": addresses(message, "Cc"),
        "from_rfc2047": decoded_by_rfc2047(message, "From"),
        "longest_line": max(len(line) for line in head.split(b"\r\n")),
        "longest_word": max((len(w) for w in words), default=0),
        "encoded_words": len(words),
        "non_ascii_header": any(b > 127 for b in head),
    }


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        if path.endswith(".json"):
            data = base64.b64decode(json.loads(data)["content_b64"])
        print(json.dumps(report(data)))


if __name__ == "__main__":
    main()
