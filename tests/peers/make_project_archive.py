#!/usr/bin/python3
"""Writes a zip archive described by a JSON file, for project-file tests.

    make_project_archive.py SPEC.json

SPEC: {"path": archive, "entries": [{"name": ..., "text": ...} |
                                    {"name": ..., "base64": bytes in Base64} |
                                    {"name": ..., "symlink": target}]}
Entry names are stored exactly as given (hostile names included). An entry may give its name
as "nameBase64" instead: those bytes are stored as the name without the UTF-8 flag, as tools
that write names in a legacy code page do.
"""
import base64
import json
import sys
import zipfile


class RawNameInfo(zipfile.ZipInfo):
    """An entry whose name is stored as given bytes, without the UTF-8 flag."""

    def __init__(self, raw_name, date_time):
        # cp437 is how zipfile reads an unflagged name back: any bytes, one character each.
        super().__init__(raw_name.decode("cp437"), date_time=date_time)
        self.raw_name = raw_name

    def _encodeFilenameFlags(self):
        return self.raw_name, self.flag_bits & ~0x800


def main():
    with open(sys.argv[1], encoding="utf-8") as spec_file:
        spec = json.load(spec_file)
    with zipfile.ZipFile(spec["path"], "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in spec["entries"]:
            date_time = (2015, 3, 1, 12, 0, 0)
            if "nameBase64" in entry:
                info = RawNameInfo(base64.b64decode(entry["nameBase64"]), date_time)
            else:
                info = zipfile.ZipInfo(entry["name"], date_time=date_time)
            info.compress_type = zipfile.ZIP_DEFLATED
            if "symlink" in entry:
                info.create_system = 3
                info.external_attr = 0o120777 << 16
                archive.writestr(info, entry["symlink"])
            else:
                info.external_attr = 0o644 << 16
                if "base64" in entry:
                    data = base64.b64decode(entry["base64"])
                else:
                    data = entry["text"].encode("utf-8")
                archive.writestr(info, data)


if __name__ == "__main__":
    main()
