# A stand-in browser or desktop program: writes its arguments after the first (the record
# file) as a JSON array, atomically, so a test can wait for the file and read it whole.
import json
import os
import sys

out = sys.argv[1]
with open(out + ".tmp", "w") as f:
    json.dump(sys.argv[2:], f)
os.rename(out + ".tmp", out)
