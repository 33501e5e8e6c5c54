"""The package as users get it: `pip install ./python` without an index, `cmake --install`
(which tells the package where the libraries went) and the Debian package's /usr layout."""

import os
import pathlib
import re
import subprocess
import sys
import tomllib

import notar2

SOURCE_DIR = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ["NOTAR2_BUILD_DIR"])
CMAKE = os.environ.get("NOTAR2_CMAKE", "cmake")


def _run(command, **options):
    run = subprocess.run(command, capture_output=True, text=True, check=False, **options)
    assert run.returncode == 0, f"{command}:\n{run.stdout}\n{run.stderr}"
    return run


def _environment(**values):
    """This environment without the package and engine of the source tree, plus `values`."""
    environment = {
        k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "NOTAR2_LIBRARY")
    }
    environment.update(values)
    return environment


def _cache(name):
    text = (BUILD_DIR / "CMakeCache.txt").read_text()
    return re.search(rf"^{name}:[A-Z]+=(.*)$", text, re.MULTILINE).group(1)


def test_versions_agree():
    with open(SOURCE_DIR / "python" / "pyproject.toml", "rb") as f:
        version = tomllib.load(f)["project"]["version"]
    cmake = (SOURCE_DIR / "CMakeLists.txt").read_text()
    assert re.search(r"project\(Notar2\s+VERSION\s+(\S+)", cmake).group(1) == version
    assert notar2.__version__ == version


def test_pip_installs_without_an_index(scratch):
    target = scratch / "site"
    _run(
        [sys.executable, "-m", "pip", "install", "--no-index", "--no-cache-dir",
         "--disable-pip-version-check", "--target", str(target), str(SOURCE_DIR / "python")],
        env=_environment(PIP_ROOT_USER_ACTION="ignore"),
    )
    assert (target / "notar2" / "engine.py").is_file()
    assert not (target / "notar2" / "_installed.py").exists(), "the install's module in a wheel"
    script = (
        "import notar2; print(notar2.__file__); "
        "print(notar2.Engine().sign('note.txt', hmac_password='p').code)"
    )
    (scratch / "note.txt").write_text("note\n")
    run = _run(
        [sys.executable, "-c", script],
        env=_environment(PYTHONPATH=str(target), NOTAR2_LIBRARY=os.environ["NOTAR2_LIBRARY"]),
    )
    module, code = run.stdout.split()
    assert pathlib.Path(module).is_relative_to(target) and code == "1"


def test_cmake_install_finds_its_own_libraries(scratch):
    prefix = scratch / "prefix"
    _run([CMAKE, "--install", str(BUILD_DIR), "--prefix", str(prefix)])
    minor = sys.version_info.minor
    site = prefix / "lib" / f"python3.{minor}" / "dist-packages"
    # Neither NOTAR2_LIBRARY nor the source tree: the generated module leads to the library.
    run = _run([sys.executable, "-m", "notar2", "--version"],
               env=_environment(PYTHONPATH=str(site)), cwd=scratch)
    version, where = run.stdout.splitlines()
    assert version.startswith("Notar 2.0 ")
    library = prefix / _cache("CMAKE_INSTALL_LIBDIR") / "libnotar2.so"
    assert os.path.samefile(where.removeprefix("library: "), library)


def test_usr_prefix_uses_debians_python_folder(scratch):
    # As the Debian package installs: prefix /usr below DESTDIR.
    destination = scratch / "root"
    _run([CMAKE, "--install", str(BUILD_DIR), "--prefix", "/usr", "--component", "python"],
         env=dict(os.environ, DESTDIR=str(destination)))
    package = destination / "usr" / "lib" / "python3" / "dist-packages" / "notar2"
    assert (package / "__init__.py").is_file() and (package / "automation.py").is_file()
    generated = {}
    exec((package / "_installed.py").read_text(), generated)
    libdir = _cache("CMAKE_INSTALL_LIBDIR")
    expected = os.path.relpath(destination / "usr" / libdir, package)
    assert os.path.normpath(generated["LIBRARY_DIR"]) == expected
    assert not list(package.rglob("__pycache__"))
