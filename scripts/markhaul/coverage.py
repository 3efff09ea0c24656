"""The line coverage the kept fuzz corpus reaches; scripts/coverage.sh builds and calls it.

    python3 -m markhaul.coverage TARGET...

Replays fuzz/corpus/<target> through each replay program of the "coverage" preset's tree
(markhaul_replay_<target>), merges the profiles and prints the line coverage of the readers,
then every line of src/store the corpus does not reach, and the share of src/harvest. Exits 1
when less than 90% of src/store's lines are reached.
"""
import argparse
import os
import shutil
import subprocess
import sys
from pathlib import Path

from markhaul.presets import ROOT, binary_dir

READERS = (
    "src/store/CArticleStore.cpp", "src/store/CGroupCatalog.cpp", "src/store/CReadWindow.cpp",
    "src/store/CArticleStore.h", "src/store/CGroupCatalog.h", "src/store/LittleEndian.h",
    "src/harvest/Settings.cpp", "src/platform/CStdioFile.cpp",
    "src/harvest/DecodeServiceBase.h", "src/harvest/DecodeServiceBase.cpp",
    "src/harvest/UrlQuery.cpp", "src/keeper/AnnouncedText.cpp",
    "src/harvest/CHarvestDlg.cpp", "src/harvest/RunHarvest.cpp", "src/harvest/HarvestEntries.cpp",
    "src/harvest/ReportFiles.cpp", "src/harvest/ClipboardPublication.cpp", "src/harvest/CNothingFoundDiagnosis.cpp",
)
STORE_FLOOR = 90.0


def line_hits(lcov, root):
    """{(file, line): reached} from llvm-cov's lcov export: a line counts as reached when any
    program that holds it ran it. Files are given relative to ROOT."""
    hits = {}
    file = None
    for record in lcov.splitlines():
        if record.startswith("SF:"):
            file = os.path.normpath(record[3:])
            if file.startswith(f"{root}/"):
                file = file[len(str(root)) + 1:]
        elif record.startswith("DA:"):
            number, count = record[3:].split(",")[:2]
            key = (file, int(number))
            hits[key] = hits.get(key, False) or int(count) > 0
    return hits


def share(hits, selects):
    """(lines, reached) of the files selects() takes."""
    chosen = [reached for (file, _), reached in hits.items() if selects(file)]
    return len(chosen), sum(chosen)


def report(hits, root):
    """The tables; returns whether src/store reaches the floor."""
    print()
    print("%-36s %6s %7s %9s" % ("file", "lines", "reached", "coverage"))
    for reader in READERS:
        lines, reached = share(hits, lambda f, reader=reader: f == reader)
        if lines:
            print("%-36s %6d %7d %8.1f%%" % (reader, lines, reached, 100 * reached / lines))
    print()
    print("lines of src/store the corpus does not reach:")
    sources = {}
    for file, number in sorted(k for k, reached in hits.items() if not reached and k[0].startswith("src/store/")):
        if file not in sources:
            sources[file] = (Path(root) / file).read_text(encoding="utf-8", errors="replace").split("\n")
        print(f"  {file}:{number}: {sources[file][number - 1].lstrip(' ')}")
    lines, reached = share(hits, lambda f: f.startswith("src/harvest/"))
    if lines:
        print("\nsrc/harvest: %d of %d lines reached by the corpus (%.1f%%)" % (reached, lines, 100 * reached / lines))
    lines, reached = share(hits, lambda f: f.startswith("src/store/"))
    percent = "%.1f" % (100 * reached / lines) if lines else "0.0"
    print(f"\nsrc/store: {reached} of {lines} lines reached by the corpus ({percent}%)")
    return float(percent) >= STORE_FLOOR


def llvm_tool(name):
    found = shutil.which(f"{name}-14") or shutil.which(name)
    if not found:
        raise SystemExit(f"coverage: {name} is not installed (scripts/setup.sh llvm-14)")
    return found


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="markhaul.coverage", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("targets", nargs="+", help="the fuzz targets (fuzz/targets.txt)")
    args = parser.parse_args(argv)
    tree = binary_dir("coverage")
    profiles = tree / "profiles"
    shutil.rmtree(profiles, ignore_errors=True)
    profiles.mkdir(parents=True)
    programs = []
    for target in args.targets:
        program = tree / f"markhaul_replay_{target}"
        replay = subprocess.run([str(program), str(ROOT / "fuzz" / "corpus" / target)], check=False, text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                env={**os.environ, "LLVM_PROFILE_FILE": str(profiles / f"{target}.profraw")})
        for line in replay.stdout.splitlines():
            print(f"{target}: {line}")
        programs.append(str(program))
    merged = profiles / "corpus.profdata"
    subprocess.run([llvm_tool("llvm-profdata"), "merge", "-sparse", *map(str, sorted(profiles.glob("*.profraw"))),
                    "-o", str(merged)], check=True)
    # Per source line, the count of every program merged; the first is given without -object.
    # Warnings about functions whose data differ between programs (the same inline function
    # instrumented in each) do not change the line counts.
    objects = [programs[0]] + [a for p in programs[1:] for a in ("-object", p)]
    lcov = subprocess.run([llvm_tool("llvm-cov"), "export", "-format=lcov", f"-instr-profile={merged}", *objects],
                          check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    hits = line_hits(lcov, ROOT)
    with open(profiles / "lines.txt", "w", encoding="utf-8") as f:
        f.writelines(f"{file}:{number}:{int(reached)}\n" for file, number in sorted(hits) for reached in
                     [hits[(file, number)]])
    if not report(hits, ROOT):
        print("coverage: below 90% of src/store")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
