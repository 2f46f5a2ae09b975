"""Reference Blowfish for the field-cipher tests (python3-cryptography).

Reads one job per line on standard input and prints one answer line per job:
  encrypt KEY_HEX TEXT_HEX   -> Base64 of CFB (zero block) over the text padded with 0x03
  decrypt KEY_HEX BASE64     -> hex of the deciphered text before the first 0x03
  ecb KEY_HEX BLOCK_HEX      -> hex of one ECB block
"""
import base64
import sys
import warnings

warnings.simplefilter("ignore")
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes  # noqa: E402


def cfb(key, data, decrypt):
    cipher = Cipher(algorithms.Blowfish(key), modes.CFB(bytes(8)))
    op = cipher.decryptor() if decrypt else cipher.encryptor()
    return op.update(data) + op.finalize()


def answer(action, key, arg):
    if action == "encrypt":
        text = bytes.fromhex(arg)
        padded = text + b"\x03" * (8 - len(text) % 8)
        return base64.b64encode(cfb(key, padded, False)).decode()
    if action == "decrypt":
        return cfb(key, base64.b64decode(arg), True).split(b"\x03")[0].hex()
    if action == "ecb":
        op = Cipher(algorithms.Blowfish(key), modes.ECB()).encryptor()
        return (op.update(bytes.fromhex(arg)) + op.finalize()).hex()
    return "?"


for line in sys.stdin:
    parts = line.split()
    if len(parts) == 3:
        print(answer(parts[0], bytes.fromhex(parts[1]), parts[2]))
