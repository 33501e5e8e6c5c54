"""Finding the toolkit's shared libraries.

The engine is found through, in order: the ``library`` argument; ``NOTAR2_LIBRARY``; the
library folder of the install this package belongs to (the install writes its path, relative
to the package, into ``_installed.py``); the build tree when the package runs from the source
tree; and last the dynamic loader's own search.  An explicit choice (argument or variable) is
final: when it cannot be loaded nothing else is tried, so a test or a user never gets another
engine than the one named.
"""

import ctypes
import os
import pathlib

ENGINE_FILE = "libnotar2.so"
RUNTIME_FILE = "libnotar2comrt.so"

_PACKAGE_DIR = pathlib.Path(__file__).resolve().parent


class _DlInfo(ctypes.Structure):
    _fields_ = [
        ("dli_fname", ctypes.c_char_p),
        ("dli_fbase", ctypes.c_void_p),
        ("dli_sname", ctypes.c_char_p),
        ("dli_saddr", ctypes.c_void_p),
    ]


def _installed_library_dir():
    try:
        from . import _installed
    except ImportError:
        return None
    return (_PACKAGE_DIR / _installed.LIBRARY_DIR).resolve()


def _source_tree_library_dir():
    # python/notar2 inside the repository: the build folder the README's commands make.
    root = _PACKAGE_DIR.parent.parent
    if (root / "engine" / "include" / "Notar2.h").is_file():
        return root / "build" / "lib"
    return None


def engine_candidates(library=None):
    """The places to try for the engine, each a (where, path or bare file name) pair."""
    if library is not None:
        return [("the library argument", os.fspath(library))]
    named = os.environ.get("NOTAR2_LIBRARY")
    if named:
        return [("NOTAR2_LIBRARY", named)]
    candidates = []
    installed = _installed_library_dir()
    if installed is not None:
        candidates.append(("the install's library folder", str(installed / ENGINE_FILE)))
    build = _source_tree_library_dir()
    if build is not None:
        candidates.append(("the build tree", str(build / ENGINE_FILE)))
    candidates.append(("the dynamic loader's search", ENGINE_FILE))
    return candidates


def runtime_candidates():
    """The automation runtime: beside each engine candidate first, then the loader's search."""
    candidates = []
    for where, path in engine_candidates():
        if os.sep in path:
            folder = os.path.dirname(os.path.abspath(path))
            candidates.append((f"beside the engine ({where})", os.path.join(folder, RUNTIME_FILE)))
    candidates.append(("the dynamic loader's search", RUNTIME_FILE))
    return candidates


def load_first(candidates, required_symbols):
    """The first candidate that loads and exports every required symbol, as (CDLL, path).

    Raises OSError naming every place tried and why it failed.
    """
    tried = []
    for where, path in candidates:
        if os.sep in path and not os.path.exists(path):
            tried.append(f"{path} ({where}): no such file")
            continue
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{path} ({where}): {error}")
            continue
        missing = [name for name in required_symbols if not _exports(library, name)]
        if missing:
            tried.append(f"{path} ({where}): does not export {', '.join(missing)}")
            continue
        return library, loaded_path(library[required_symbols[0]], path)
    raise OSError("looked in: " + "; ".join(tried))


def _exports(library, name):
    try:
        library[name]
    except AttributeError:
        return False
    return True


def loaded_path(function, fallback):
    """The file a loaded function comes from, as the loader resolved it."""
    try:
        dladdr = ctypes.CDLL(None).dladdr
    except AttributeError:
        return fallback
    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    dladdr.restype = ctypes.c_int
    info = _DlInfo()
    if dladdr(ctypes.cast(function, ctypes.c_void_p), ctypes.byref(info)) and info.dli_fname:
        return os.fsdecode(info.dli_fname)
    return fallback
