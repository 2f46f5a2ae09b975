#!/usr/bin/python3
"""Holds an exclusive lock on an SQLite database file for a test.

Usage: sqlite_lock_holder.py DB_PATH RELEASE_FILE [HOLD_SECONDS]

Prints "locked" once BEGIN EXCLUSIVE holds, then keeps the lock until RELEASE_FILE exists
or HOLD_SECONDS (default 30) have passed, rolls back and exits.
"""
import os
import sqlite3
import sys
import time

db_path, release_file = sys.argv[1], sys.argv[2]
hold = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0

conn = sqlite3.connect(db_path, isolation_level=None, timeout=10)
conn.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
deadline = time.monotonic() + hold
while time.monotonic() < deadline and not os.path.exists(release_file):
    time.sleep(0.02)
conn.execute("ROLLBACK")
conn.close()
