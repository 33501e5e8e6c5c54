#!/usr/bin/env python3
"""Prints the engine's verdict on every signature vector, one line each: file, code, status and
message, tab-separated; the rows of tests/engine/PublicVectorsTest.cpp are made from it.

    python3 scripts/vector_verdicts.py [BUILD_DIR] [FOLDER...]

It runs in a throw-away home with an empty store and no dialogs, as the test does.  Unlike the
test it leaves the network as it finds it, so vectors naming web resources may differ."""
import ctypes
import os
import pathlib
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "python"))
from notar2 import _capi  # noqa: E402

VECTORS = ROOT / "tests" / "vectors"
FOLDERS = ["merlin-xmldsig-twenty-three", "aleksey-xmldsig-01", "phaos-xmldsig-three",
           "xmldsig11-interop-2012"]
# The HMAC key each folder's vectors were made with.
HMAC_KEYS = {"phaos-xmldsig-three": b"test", "xmldsig11-interop-2012": b"testkey"}


def main():
    build = (pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build").resolve()
    folders = sys.argv[2:] or FOLDERS
    home = tempfile.mkdtemp(prefix="notar2-vectors-")
    os.environ.update({"HOME": home, "NOTAR2_STORE_DIR": home + "/store",
                       "NOTAR2_REGISTRY": home + "/registry", "NOTAR2_UI": "none",
                       "NOTAR2_PKCS11_MODULE": "none"})
    os.chdir(home)
    engine = _capi.EngineFunctions(ctypes.CDLL(str(build / "lib" / "libnotar2.so")))
    for folder in folders:
        for path in sorted((VECTORS / folder).glob("*.xml")):
            prop = _capi.NOTAR_PROP()
            prop.cFileNames = str(path).encode()
            prop.hmacPassword = HMAC_KEYS.get(folder, b"secret")
            result = engine.verify(prop)
            status = ctypes.string_at(result.status).decode() if result.status else ""
            engine.free_string(result.status)
            message = ctypes.create_string_buffer(1000)
            engine.get_error_msg(message)
            print(f"{folder}/{path.name}\t{result.error}\t{status}\t"
                  f"{message.value.decode(errors='replace')}", flush=True)


if __name__ == "__main__":
    main()
