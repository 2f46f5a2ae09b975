#!/usr/bin/python3
"""Writes and reads ZIP archives for the folder-zipping tests.

craft ARCHIVE FILE   -- writes an archive whose entries are the [name, text] pairs of the JSON
                        file,
                        names exactly as given (hostile ones included); a third item
                        "stored" stores that entry without compression, "unflagged" stores
                        its UTF-8 name without the UTF-8 flag (general purpose bit 11), as
                        older writers did
damage ARCHIVE NAME HOW
                     -- damages the entry NAME in place: "data" flips a byte in the middle of
                        its data, "crc" changes its check value, "size" records one byte more
                        than it holds (in the local and the central header alike)
inspect ARCHIVE      -- prints one JSON object per entry: name, method, attributes (and the
                        Unix mode among them), extra, comment, date, general purpose flags,
                        the system that made it, the name's stored bytes in hex and the
                        data's bytes in hex
"""
import json
import sys
import zipfile


def craft(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in entries:
            info = zipfile.ZipInfo(entry[0], (2020, 1, 2, 3, 4, 6))
            stored = len(entry) > 2 and entry[2] == "stored"
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            archive.writestr(info, entry[1])
    unflagged = [entry[0] for entry in entries if len(entry) > 2 and entry[2] == "unflagged"]
    if unflagged:
        with open(path, "rb") as source:
            data = bytearray(source.read())
        with zipfile.ZipFile(path) as archive:
            for name in unflagged:
                local = archive.getinfo(name).header_offset
                data[local + 7] &= ~0x08
                data[central_record(data, name) + 9] &= ~0x08
        with open(path, "wb") as target:
            target.write(data)


def central_record(data, name):
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        length = int.from_bytes(data[at + 28:at + 30], "little")
        if data[at + 46:at + 46 + length] == name.encode():
            return at
        at = data.find(b"PK\x01\x02", at + 4)
    raise SystemExit("no central record for " + name)


def add_to_field(data, offset, delta):
    value = (int.from_bytes(data[offset:offset + 4], "little") + delta) % (1 << 32)
    data[offset:offset + 4] = value.to_bytes(4, "little")


def damage(path, name, how):
    with open(path, "rb") as source:
        data = bytearray(source.read())
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
    local = info.header_offset
    central = central_record(data, name)
    if how == "data":
        start = local + 30 + int.from_bytes(data[local + 26:local + 28], "little") \
            + int.from_bytes(data[local + 28:local + 30], "little")
        data[start + info.compress_size // 2] ^= 0x55
    elif how == "crc":
        add_to_field(data, local + 14, 1)
        add_to_field(data, central + 16, 1)
    elif how == "size":
        add_to_field(data, local + 22, 1)
        add_to_field(data, central + 24, 1)
    else:
        raise SystemExit("unknown damage " + how)
    with open(path, "wb") as target:
        target.write(data)


def inspect(path):
    with zipfile.ZipFile(path) as archive:
        print(json.dumps({"comment": archive.comment.decode("latin-1")}))
        for info in archive.infolist():
            print(json.dumps({
                "name": info.filename,
                "method": info.compress_type,
                "external": info.external_attr,
                "mode": info.external_attr >> 16,
                "internal": info.internal_attr,
                "extra": len(info.extra),
                "comment": len(info.comment),
                "date": list(info.date_time),
                "flags": info.flag_bits,
                "system": info.create_system,
                "raw": info.filename.encode(
                    "utf-8" if info.flag_bits & 0x800 else "cp437").hex(),
                "data": archive.read(info).hex(),
            }))


if __name__ == "__main__":
    if sys.argv[1] == "craft":
        with open(sys.argv[3], encoding="utf-8") as source:
            craft(sys.argv[2], json.load(source))
    elif sys.argv[1] == "damage":
        damage(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        inspect(sys.argv[2])
