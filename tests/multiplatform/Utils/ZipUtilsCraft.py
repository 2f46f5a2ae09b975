#!/usr/bin/python3
"""Writes and reads ZIP archives for the folder-zipping tests.

craft ARCHIVE FILE   -- writes an archive whose entries are the [name, text] pairs of the JSON
                        file,
                        names exactly as given (hostile ones included)
inspect ARCHIVE      -- prints one JSON object per entry: name, method, attributes, extra,
                        comment and date
"""
import json
import sys
import zipfile


def craft(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, text in entries:
            archive.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6)), text)


def inspect(path):
    with zipfile.ZipFile(path) as archive:
        print(json.dumps({"comment": archive.comment.decode("latin-1")}))
        for info in archive.infolist():
            print(json.dumps({
                "name": info.filename,
                "method": info.compress_type,
                "external": info.external_attr,
                "internal": info.internal_attr,
                "extra": len(info.extra),
                "comment": len(info.comment),
                "date": list(info.date_time),
            }))


if __name__ == "__main__":
    if sys.argv[1] == "craft":
        with open(sys.argv[3], encoding="utf-8") as source:
            craft(sys.argv[2], json.load(source))
    else:
        inspect(sys.argv[2])
