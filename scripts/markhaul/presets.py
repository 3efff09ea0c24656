"""The build trees of CMakePresets.json: where each one is, and building targets in it.

    python3 -m markhaul.presets dir PRESET
    python3 -m markhaul.presets build PRESET [--jobs N] [TARGET...]

"dir" prints the tree of the configure preset PRESET (its binaryDir); "build" runs
cmake --build on that tree, with the given targets or all of them.
"""
import argparse
import json
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def binary_dir(preset, root=ROOT):
    """The binaryDir of the configure preset PRESET (or of the presets it inherits from)."""
    with open(Path(root) / "CMakePresets.json", encoding="utf-8") as f:
        presets = {p["name"]: p for p in json.load(f)["configurePresets"]}
    pending = [preset]
    while pending:
        name = pending.pop(0)
        if name not in presets:
            raise KeyError(f"CMakePresets.json has no configure preset '{name}'")
        entry = presets[name]
        if "binaryDir" in entry:
            text = entry["binaryDir"]
            for macro, value in (("${sourceDir}", str(root)), ("${presetName}", preset),
                                 ("${sourceDirName}", Path(root).name)):
                text = text.replace(macro, value)
            return Path(root) / text
        inherits = entry.get("inherits", [])
        pending.extend([inherits] if isinstance(inherits, str) else inherits)
    raise KeyError(f"the configure preset '{preset}' names no binaryDir")


def build(preset, targets=(), jobs=None):
    """cmake --build on PRESET's tree; returns cmake's status."""
    command = ["cmake", "--build", str(binary_dir(preset))]
    if jobs:
        command += ["-j", str(jobs)]
    if targets:
        command += ["--target", *targets]
    return subprocess.run(command, check=False).returncode


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="markhaul.presets",
        description="Prints a configure preset's build tree, or builds targets in it (cmake --build).")
    commands = parser.add_subparsers(dest="command", required=True)
    where = commands.add_parser("dir", help="print the tree (binaryDir) of PRESET")
    where.add_argument("preset")
    make = commands.add_parser("build", help="cmake --build on PRESET's tree")
    make.add_argument("preset")
    make.add_argument("--jobs", "-j", type=int, default=2)
    make.add_argument("targets", nargs="*")
    args = parser.parse_args(argv)
    try:
        if args.command == "dir":
            print(binary_dir(args.preset))
            return 0
        return build(args.preset, args.targets, args.jobs)
    except KeyError as error:
        print(f"markhaul.presets: {error.args[0]}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
