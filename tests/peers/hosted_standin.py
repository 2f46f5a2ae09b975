#!/usr/bin/python3
"""Stand-in of the hosted storage service (Cloudberth) for the hosted-storage client tests.

python3 hosted_standin.py --port 0 --state DIR [--tls cert,key]
Prints "PORT <n>" once it listens on 127.0.0.1.

Requests: POST <any prefix>/<action>/ with the form field "message" (JSON). The first action
is "index.json" (id 100); the connect answer lists the others. Uploads: PUT /upload/<token>.
Stored files live under DIR/remote/<slug>/...; GET /public/<slug>/<path> serves
DIR/remote/<slug>/storage/<path> (point an account's "storage_url" at <base>/public/<slug>/).

Every request is appended to DIR/requests.jsonl as
  {"method", "path", "authorization", "message" (parsed JSON or null), "host"}.
Behaviour is read from DIR/behaviour.json at every request (missing file: defaults):
  user, password        credentials expected (Basic); missing/wrong -> 401 challenge
  accounts              list of account objects (default: id 5, slug "s1", api_url <base>/api)
  urls                  false: the connect answer has no "urls"
  faults                {"<message id>": {"kind": K, "times": n}} K one of
                        html, doctype, empty, emptyobject, text500, nosession, fail, fail135,
                        stall (with "seconds"), plaintext, missing_actions
  declines              {"<file name>": {"upload_code": 0, "reason_code": c,
                                          "reason_severity": s, "reason_description": t}}
  put_faults            {"<file name>": "error17" | "failed" | "http500" | "stall"}
  upload_host           host used in upload_url (default 127.0.0.1; "localhost" = other origin)
  hold_page_until_close a manifest page (not the first) is answered only after the close
  page_size             entries per folder-download page (default 1000)
  get_json              answer GetFileRequests with 700100 JSON instead of the file
  hostile_names         folder downloads also list "../evil.txt", "/abs.txt", "a\\\\b.txt"
  new_account           {"email_address", "password"} for CreateAccountRequest
  session_epoch         n: sessions are checked; the service issues "S-<n>", so raising n
                        forgets every session as a restart does. A request with another
                        (or no) session id is refused: "failed", no "session_id", one error
                        "Session unknown". The connect request (100) opens a session.
  silent                seconds: every POST is held that long and then dropped unanswered
A refused manifest page or close: "faults" {"200000"|"400000": {"kind": "fail"}}.
"""
import argparse
import base64
import hashlib
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import peer_http

STATE = "."
LOCK = threading.Lock()
TOKENS = {}
COUNTS = {}
CLOSED = threading.Event()
PORT = 0
SCHEME = "http"

ACTIONS = {100: "index.json", 100000: "user.json", 200000: "manifest.json",
           210000: "download.json", 400000: "close.json", 500000: "create.json",
           600000: "list.json", 700000: "get.json", 800000: "delete.json",
           810000: "move.json", 820000: "mkdir.json"}
ANSWERS = {100: 100100, 100000: 100101, 200000: 200100, 210000: 210100, 400000: 400100,
           500000: 500100, 600000: 600100, 700000: 700100, 800000: 800100, 810000: 810100,
           820000: 820100}


def behaviour():
    try:
        with open(os.path.join(STATE, "behaviour.json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def base():
    return "%s://127.0.0.1:%d" % (SCHEME, PORT)


def accounts(b):
    default = [{"id": 5, "slug": "s1", "api_url": base() + "/api",
                "storage_url": "https://storage.example/s1/", "publish_url": "https://pub/s1",
                "status": "active", "type": "pro", "expires_on": 1900000000,
                "stream_activated": "y"}]
    return b.get("accounts", default)


def slug_of(b, account_id):
    for a in accounts(b):
        if a.get("id") == account_id:
            return a.get("slug", "")
    return None


def remote_root():
    return os.path.join(STATE, "remote")


def local_path(b, account_id, path):
    slug = slug_of(b, account_id)
    if slug is None:
        return None
    full = os.path.normpath(os.path.join(remote_root(), slug, path.lstrip("/")))
    if not full.startswith(os.path.normpath(os.path.join(remote_root(), slug))):
        return None
    return full


def record(entry):
    with LOCK:
        with open(os.path.join(STATE, "requests.jsonl"), "a") as f:
            f.write(json.dumps(entry, sort_keys=True) + "\n")


def md5(data):
    return hashlib.md5(data).hexdigest()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def setup(self):
        super().setup()
        try:
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:
            pass

    def reply(self, code, body, ctype="application/json", headers=None):
        if isinstance(body, str):
            body = body.encode()
        peer_http.send_reply(self, code, body, ctype, headers)

    def answer(self, mid, status="success", sid="", **members):
        response = {"message_id": mid, "status": status}
        if sid == "":
            sid = getattr(self, "session", "S-1")
        if sid is not None:
            response["session_id"] = sid
        response.update(members)
        self.reply(200, json.dumps({"response": response}))

    def read_body(self):
        return peer_http.read_body(self)

    def authorised(self, b, upload=False):
        user = b.get("user")
        if not user:
            return True
        expected = "Basic " + base64.b64encode(
            (user + ":" + b.get("password", "")).encode()).decode()
        return self.headers.get("Authorization") == expected

    def challenge(self):
        self.reply(401, "who are you", "text/plain", {"WWW-Authenticate": 'Basic realm="cb"'})

    def fault(self, b, mid):
        faults = b.get("faults", {})
        spec = faults.get(str(mid))
        if not spec:
            return None
        with LOCK:
            used = COUNTS.get(mid, 0)
            COUNTS[mid] = used + 1
        if used >= spec.get("times", 1 << 30):
            return None
        return spec

    def do_POST(self):
        body = self.read_body()
        fields = urllib.parse.parse_qs(body.decode("utf-8", "replace"), keep_blank_values=True)
        raw = fields.get("message", [""])[0]
        try:
            message = json.loads(raw)
        except ValueError:
            message = None
        entry = {"method": "POST", "path": self.path, "host": self.headers.get("Host"),
                 "authorization": self.headers.get("Authorization"), "message": message,
                 "raw": raw, "user_agent": self.headers.get("User-Agent"),
                 "content_type": self.headers.get("Content-Type")}
        record(entry)
        b = behaviour()
        if not self.authorised(b):
            return self.challenge()
        if not isinstance(message, dict):
            return self.reply(400, "no message", "text/plain")
        mid = message.get("message_id")
        answer_id = ANSWERS.get(mid, 0)
        if b.get("silent"):
            time.sleep(float(b["silent"]))
            self.close_connection = True
            return
        epoch = b.get("session_epoch")
        self.session = "S-1" if epoch is None else "S-%d" % epoch
        if epoch is not None and mid != 100 and message.get("session_id") != self.session:
            return self.answer(answer_id, status="failed", sid=None, errors=[
                {"error_code": 3, "error_description": "Session unknown"}])
        spec = self.fault(b, mid)
        if spec:
            kind = spec.get("kind")
            if kind == "stall":
                time.sleep(spec.get("seconds", 20))
            elif kind == "html":
                return self.reply(200, "<html><body>maintenance</body></html>", "text/html")
            elif kind == "doctype":
                return self.reply(200, "<!DOCTYPE html><html>down</html>", "text/html")
            elif kind == "empty":
                return self.reply(200, "")
            elif kind == "emptyobject":
                return self.reply(200, "{}")
            elif kind == "text500":
                return self.reply(500, "internal trouble", "text/plain")
            elif kind == "plaintext":
                return self.reply(200, "not json at all", "text/plain")
            elif kind == "nosession":
                return self.answer(answer_id, sid=None)
            elif kind == "fail":
                return self.answer(answer_id, status="failed", errors=[
                    {"error_code": "401", "error_description": "first problem"},
                    {"error_code": 17, "error_description": "second problem"}])
            elif kind == "fail135":
                return self.answer(answer_id, status="failed", errors=[
                    {"error_code": 135, "error_description": "busy"}])
            elif kind == "missing_actions":
                return self.answer(answer_id)
        handler = getattr(self, "on_%d" % mid, None) if isinstance(mid, int) else None
        if not handler:
            return self.answer(0, status="failed",
                               errors=[{"error_code": 1, "error_description": "unknown"}])
        handler(b, message)

    # ---- session ----
    def on_100(self, b, m):
        actions = [{"id": k, "url": v} for k, v in ACTIONS.items()]
        extra = {}
        if b.get("urls", True):
            extra["urls"] = [{"id": "storage", "path": "/s"}]
        self.answer(100100, actions=actions, **extra)

    def on_100000(self, b, m):
        self.answer(100101, cloudberth_accounts=accounts(b),
                    user_account={"group_id": 7,
                                  "email_address": b.get("user", "user@example.com")})

    def on_500000(self, b, m):
        acct = b.get("new_account", {"email_address": "new@example.com",
                                     "password": "n3w:p@ss/wd"})
        self.answer(500100, user_account=acct, cloudberth_account={"id": 5})

    # ---- uploads ----
    def on_200000(self, b, m):
        files = m.get("files", [])
        answers = []
        declines = b.get("declines", {})
        host = b.get("upload_host", "127.0.0.1")
        for f in files:
            name = f.get("name", "")
            if name in declines:
                d = dict(declines[name])
                d["id"] = f.get("id")
                answers.append(d)
                continue
            token = "t%d_%s" % (len(TOKENS) + 1, hashlib.md5(name.encode()).hexdigest()[:6])
            with LOCK:
                TOKENS[token] = {"account": m.get("cloudberth_account"), "entry": f}
            url = "%s://%s:%d/upload/%s" % (SCHEME, host, PORT, token)
            answers.append({"id": f.get("id"), "upload_code": 1, "upload_url": url})
        if b.get("hold_page_until_close") and files and COUNTS.get("pages", 0) >= 1:
            CLOSED.wait(20)
            time.sleep(0.3)
        with LOCK:
            COUNTS["pages"] = COUNTS.get("pages", 0) + 1
        self.answer(200100, files=answers)

    def do_GET(self):
        """Public storage: GET /public/<slug>/<path> serves remote/<slug>/storage/<path>, the
        address an account's "storage_url" names when a test points it at the stand-in."""
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        record({"method": "GET", "path": self.path, "host": self.headers.get("Host")})
        parts = path.split("/", 3)
        if len(parts) < 4 or parts[1] != "public" or not parts[2]:
            return self.reply(404, "not found", "text/plain")
        base = os.path.normpath(os.path.join(remote_root(), parts[2], "storage"))
        full = os.path.normpath(os.path.join(base, parts[3]))
        if not full.startswith(base + os.sep) or not os.path.isfile(full):
            return self.reply(404, "not found", "text/plain")
        with open(full, "rb") as fh:
            data = fh.read()
        self.reply(200, data, "application/octet-stream")

    def do_PUT(self):
        data = self.read_body()
        token = self.path.rsplit("/", 1)[-1]
        b = behaviour()
        with LOCK:
            info = TOKENS.get(token)
        entry = {"method": "PUT", "path": self.path, "host": self.headers.get("Host"),
                 "authorization": self.headers.get("Authorization"), "size": len(data),
                 "md5": md5(data), "expect": self.headers.get("Expect"),
                 "chunked": self.headers.get("Transfer-Encoding")}
        if not info:
            entry["unknown"] = True
            record(entry)
            return self.reply(404, "no such upload", "text/plain")
        f = info["entry"]
        entry["name"] = f.get("name")
        entry["matches"] = (len(data) == f.get("size") and md5(data) == f.get("hash"))
        record(entry)
        fault = b.get("put_faults", {}).get(f.get("name"))
        if fault == "stall":
            time.sleep(40)
        if fault == "http500":
            return self.reply(500, "storage broke", "text/plain")
        if fault == "error17":
            return self.answer(300200, status="failed", errors=[
                {"error_code": 17, "error_description": "quota exceeded", "error_severity": 2}])
        if fault == "failed" or not entry["matches"]:
            return self.answer(300200, status="failed")
        target = local_path(b, info["account"], f.get("path", "/") + "/" + f.get("name", ""))
        if target:
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as out:
                out.write(data)
        self.answer(300200)

    def on_400000(self, b, m):
        CLOSED.set()
        self.answer(400100)

    # ---- downloads ----
    def on_210000(self, b, m):
        folder = local_path(b, m.get("cloudberth_account"), m.get("path", "/"))
        if not folder or not os.path.isdir(folder):
            return self.answer(210100, status="failed",
                               errors=[{"error_code": 404, "error_description": "no folder"}])
        entries = []
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            for d in dirs:
                rel = os.path.relpath(os.path.join(root, d), folder)
                entries.append({"name": rel, "type": "dir", "size": 0, "mtime": -1,
                                "permissions": "drwxr-xr-x"})
            for name in sorted(files):
                full = os.path.join(root, name)
                with open(full, "rb") as fh:
                    data = fh.read()
                e = {"name": os.path.relpath(full, folder), "type": "file", "size": len(data),
                     "mtime": int(os.path.getmtime(full)), "permissions": "-rw-r--r--"}
                if m.get("hash"):
                    e["hash"] = md5(data)
                entries.append(e)
        if b.get("hostile_names"):
            for name in ["../evil.txt", "/abs.txt", "a\\b.txt", "ok/../../x.txt"]:
                entries.append({"name": name, "type": "file", "size": 4, "mtime": 0})
        size = b.get("page_size", 1000)
        pages = max(1, (len(entries) + size - 1) // size)
        page = m.get("page", 1)
        chunk = entries[(page - 1) * size: page * size]
        self.answer(210100, files=chunk, pagination={"page": page, "total_pages": pages})

    def on_700000(self, b, m):
        target = local_path(b, m.get("cloudberth_account"), m.get("path", ""))
        if b.get("get_json"):
            return self.answer(700100)
        if not target or not os.path.isfile(target):
            return self.answer(700100, status="failed",
                               errors=[{"error_code": 404, "error_description": "no file"}])
        with open(target, "rb") as fh:
            data = fh.read()
        self.reply(200, data, "application/octet-stream",
                   {"Content-Disposition": 'attachment; filename="%s"' % os.path.basename(target)})

    def on_600000(self, b, m):
        folder = local_path(b, m.get("cloudberth_account"), m.get("path", "/"))
        if not folder or not os.path.isdir(folder):
            return self.answer(600100, status="failed",
                               errors=[{"error_code": 404, "error_description": "no folder"}])
        files = []
        for name in sorted(os.listdir(folder)):
            full = os.path.join(folder, name)
            files.append({"name": name, "type": "dir" if os.path.isdir(full) else "file",
                          "size": 0 if os.path.isdir(full) else os.path.getsize(full)})
        self.answer(600100, files=files)

    def on_800000(self, b, m):
        target = local_path(b, m.get("cloudberth_account"), m.get("path", ""))
        if target and os.path.isfile(target):
            os.remove(target)
        elif target and os.path.isdir(target):
            import shutil
            shutil.rmtree(target)
        else:
            return self.answer(800100, status="failed",
                               errors=[{"error_code": 404, "error_description": "no such"}])
        self.answer(800100)

    def on_810000(self, b, m):
        src = local_path(b, m.get("cloudberth_account"), m.get("path", ""))
        dst = local_path(b, m.get("cloudberth_account"), m.get("new_path", ""))
        if not src or not dst or not os.path.exists(src):
            return self.answer(810100, status="failed",
                               errors=[{"error_code": 404, "error_description": "no such"}])
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        os.rename(src, dst)
        self.answer(810100)

    def on_820000(self, b, m):
        target = local_path(b, m.get("cloudberth_account"), m.get("path", ""))
        if not target:
            return self.answer(820100, status="failed",
                               errors=[{"error_code": 400, "error_description": "bad path"}])
        os.makedirs(target, exist_ok=True)
        self.answer(820100)


def main():
    global STATE, PORT, SCHEME
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--state", default=".")
    parser.add_argument("--tls", default="")
    args = parser.parse_args()
    STATE = args.state
    os.makedirs(remote_root(), exist_ok=True)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.tls:
        cert, key = args.tls.split(",")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        SCHEME = "https"
    PORT = server.server_address[1]
    print("PORT %d" % PORT, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
