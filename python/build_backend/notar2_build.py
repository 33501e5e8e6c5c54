"""A build backend for the notar2 package, with the standard library only.

pip builds in an isolated environment into which it would install a backend such as
setuptools from an index; this one needs nothing installed, so `pip install ./python` works
without a network.  It builds a pure-Python wheel, an sdist, and an editable wheel.
"""

import base64
import hashlib
import io
import os
import pathlib
import tarfile
import tomllib
import zipfile

_ROOT = pathlib.Path(__file__).resolve().parent.parent
# Written by `cmake --install` only: it points into that install's library folder.
_GENERATED = {"_installed.py"}


def _project():
    with open(_ROOT / "pyproject.toml", "rb") as f:
        data = tomllib.load(f)
    return data["project"], data["tool"]["notar2-build"]["packages"]


def _dist_name():
    project, _ = _project()
    return f"{project['name'].replace('-', '_')}-{project['version']}"


def _metadata():
    project, _ = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
    ]
    lines += [f"Classifier: {c}" for c in project.get("classifiers", [])]
    return "\n".join(lines) + "\n"


def _wheel_file():
    return "Wheel-Version: 1.0\nGenerator: notar2_build\nRoot-Is-Purelib: true\nTag: py3-none-any\n"


def _package_files():
    _, packages = _project()
    for package in packages:
        for path in sorted((_ROOT / package).rglob("*.py")):
            if "__pycache__" not in path.parts and path.name not in _GENERATED:
                yield path.relative_to(_ROOT).as_posix(), path.read_bytes()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory, files):
    name = _dist_name()
    dist_info = f"{name}.dist-info"
    files = list(files) + [
        (f"{dist_info}/METADATA", _metadata().encode()),
        (f"{dist_info}/WHEEL", _wheel_file().encode()),
    ]
    record = [_record_line(path, data) for path, data in files] + [f"{dist_info}/RECORD,,"]
    files.append((f"{dist_info}/RECORD", ("\n".join(record) + "\n").encode()))
    wheel_name = f"{name}-py3-none-any.whl"
    with zipfile.ZipFile(
        os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED
    ) as wheel:
        for path, data in files:
            wheel.writestr(zipfile.ZipInfo(path, date_time=(2020, 1, 1, 0, 0, 0)), data)
    return wheel_name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = pathlib.Path(metadata_directory) / f"{_dist_name()}.dist-info"
    dist_info.mkdir(parents=True, exist_ok=True)
    (dist_info / "METADATA").write_text(_metadata())
    (dist_info / "WHEEL").write_text(_wheel_file())
    return dist_info.name


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _package_files())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A .pth file that puts this folder on sys.path: the package is used where it is.
    pth = (str(_ROOT) + "\n").encode()
    return _write_wheel(wheel_directory, [(f"{_dist_name()}.pth", pth)])


def build_sdist(sdist_directory, config_settings=None):
    name = _dist_name()
    sdist_name = f"{name}.tar.gz"
    members = [("pyproject.toml", (_ROOT / "pyproject.toml").read_bytes())]
    members += [
        (f"build_backend/{path.name}", path.read_bytes())
        for path in sorted((_ROOT / "build_backend").glob("*.py"))
    ]
    members += list(_package_files())
    members.append(("PKG-INFO", _metadata().encode()))
    with tarfile.open(os.path.join(sdist_directory, sdist_name), "w:gz") as sdist:
        for path, data in members:
            info = tarfile.TarInfo(f"{name}/{path}")
            info.size = len(data)
            info.mode = 0o644
            sdist.addfile(info, io.BytesIO(data))
    return sdist_name
