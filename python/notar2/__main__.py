"""python -m notar2 --version: the engine's version line and the library it came from."""

import argparse
import sys

from . import Engine, EngineNotFoundError


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python -m notar2", description="The Notar2 signing engine from Python."
    )
    parser.add_argument(
        "--version", action="store_true", help="print the engine's version and where it was found"
    )
    parser.add_argument("--library", help="the engine library to load (default: searched)")
    options = parser.parse_args(argv)
    if not options.version:
        parser.print_usage(sys.stderr)
        return 2
    try:
        engine = Engine(options.library)
    except EngineNotFoundError as error:
        print(f"notar2: {error}", file=sys.stderr)
        return 1
    print(engine.version)
    print(f"library: {engine.library_path}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
