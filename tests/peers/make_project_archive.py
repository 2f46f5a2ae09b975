#!/usr/bin/python3
"""Writes a zip archive described by a JSON file, for project-file tests.

    make_project_archive.py SPEC.json

SPEC: {"path": archive, "entries": [{"name": ..., "text": ...} |
                                    {"name": ..., "base64": bytes in Base64} |
                                    {"name": ..., "symlink": target}]}
Entry names are stored exactly as given (hostile names included).
"""
import base64
import json
import sys
import zipfile


def main():
    with open(sys.argv[1], encoding="utf-8") as spec_file:
        spec = json.load(spec_file)
    with zipfile.ZipFile(spec["path"], "w", zipfile.ZIP_DEFLATED) as archive:
        for entry in spec["entries"]:
            info = zipfile.ZipInfo(entry["name"], date_time=(2015, 3, 1, 12, 0, 0))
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
