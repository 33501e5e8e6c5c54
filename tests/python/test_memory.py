"""1,000 signings in one process: memory and open descriptors stay flat, so neither the
engine's strings nor anything of the package's are kept per call.  A check of growth, not of
speed."""

import os

import notar2
from helpers import PASSWORD, write

SIGNINGS = 1000
# Each signature is about 22 KB; keeping one per call would grow the second half by 11 MB.
MARGIN = 4 * 1024 * 1024


def _resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def _open_descriptors():
    return len(os.listdir("/proc/self/fd"))


def test_memory_and_descriptors_stay_flat(engine, scratch):
    write(scratch, "payload.bin", bytes(range(256)) * 64)  # 16 KB, about 22 KB as Base64

    def sign(index):
        result = engine.sign("payload.bin", sig_type=notar2.SigType.ENVELOPING,
                             hmac_password=PASSWORD)
        assert result.code == 1 and len(result.xml) > 20000
        # Failures too: their messages and exceptions must not pile up either.
        if index % 10 == 0:
            try:
                engine.verify("missing.xml")
            except notar2.DocumentError:
                pass

    # Warm up caches and allocator pools before measuring.
    for index in range(50):
        sign(index)
    start = (_resident_bytes(), _open_descriptors())
    for index in range(SIGNINGS // 2):
        sign(index)
    middle = (_resident_bytes(), _open_descriptors())
    for index in range(SIGNINGS // 2):
        sign(index)
    end = (_resident_bytes(), _open_descriptors())

    # The first half may still fill pools; the second must not grow by more than noise.
    assert end[0] - middle[0] <= MARGIN, f"resident bytes {start[0]}, {middle[0]}, {end[0]}"
    assert start[1] == middle[1] == end[1], "descriptors left open"
