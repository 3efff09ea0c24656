"""The benchmark ladder's measuring and its tables; scripts/bench.sh builds and calls it.

    python3 -m markhaul.bench ladder   the size ladder and the few-marks data
    python3 -m markhaul.bench real     the real programs on the 1x data (needs DISPLAY; with
                                       --wine, Wine's session already held by the caller)

Sizes, repeats and the data's directory come from MARKHAUL_BENCH_SCALES, MARKHAUL_BENCH_REPEAT
and MARKHAUL_BENCH_DIR (scripts/bench.sh --help tells them). The programs are those of the
"bench" preset's tree, and of "bench-windows" for Wine.
"""
import argparse
import datetime
import filecmp
import hashlib
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

from markhaul.presets import ROOT, binary_dir

# strace -c's calls by kind, in the order the tables give them.
KINDS = ("pread", "openat", "close", "stat", "write", "getdents", "memory", "other")
MEMORY_CALLS = {"brk", "mmap", "munmap", "mremap", "mprotect"}


class Failure(Exception):
    pass


# --- the arithmetic and the tables ------------------------------------------------------------

def fields(line):
    """The key=value words of a line markhaul-bench prints."""
    return dict(word.split("=", 1) for word in line.split() if "=" in word)


def syscall_kind(name):
    if name == "pread64":
        return "pread"
    if name in ("openat", "open"):
        return "openat"
    if name == "close":
        return "close"
    if "stat" in name:
        return "stat"
    if name == "write":
        return "write"
    if name == "getdents64":
        return "getdents"
    if name in MEMORY_CALLS:
        return "memory"
    return "other"


def count_syscalls(strace_table):
    """strace -c's table as [all, then each of KINDS]."""
    counts = dict.fromkeys(KINDS, 0)
    total = 0
    for line in strace_table.splitlines():
        words = line.split()
        if not words or words[-1] == "total" or not re.match(r" *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+", line):
            continue
        calls = int(words[3])
        counts[syscall_kind(words[-1])] += calls
        total += calls
    return [total] + [counts[k] for k in KINDS]


def ratio_text(a, b, c, d):
    return "%.2fx (CPU %.2fx)" % (a / b, c / d)


def ladder_row(s, expected, m, net, disc_net, rss, growth):
    """One size's row of the ladder table; m holds the medians by log name."""
    rec, g, marked = int(expected["records"]), int(expected["groups"]), int(expected["marked"])
    w, f, rd, rw, po = m["harvest"], m["floor"], m["read"], m["read-write"], m["harvest-pass-on"]
    scanned = float(expected["scanned"])
    return ("| %dx | %d / %d / %d | %.0f MB | %.0f ms (%.0f, CPU %.0f) | %.0f ms | %.2f | %.0f ms | %.1f | %.0f ms | %.1f"
            " | %.0f ms | %s | %d | %.3f | %.0f ms | %d | %.0fx | %.1f MiB | %.1f MiB | %.0f ms | %.1f |") % (
        s, rec, g, marked, float(expected["bytes"]) / 1e6, w, m["harvest-inner"], m["harvest-cpu"], f, w / f, rd,
        w / rd, rw, w / rw, m["write"], growth, net[0], net[0] / marked, m["discover"], disc_net, scanned / disc_net,
        rss[0] / 1024, rss[1] / 1024, po, po / rd)


def kinds_row(s, net, groups):
    return "| %dx | %d | %d | %d | %d | %d | %d | %d | %d | %d | %.1f |" % (s, *net, net[2] / groups)


def few_row(expected, harvest, one, read, read_write):
    return "| %.0f MB | %d / %d / %d | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.3f |" % (
        float(expected["bytes"]) / 1e6, int(expected["groups"]), int(expected["articles"]), int(expected["marked"]),
        harvest, one, harvest - one, read, read_write, (harvest - one) / read_write)


def real_row(label, data, run, one, read, read_write, linux):
    """run, one and linux are the runs' columns (wall ms, peak KiB, minor faults, CPU ms) as medians."""
    versus = "-" if run is linux else "%.2f (CPU %.2f)" % (run[0] / linux[0], run[3] / linux[3])
    diff = run[0] - one[0]
    return ("| %s | %s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.2f | %.2f | %.0f ms | %.0f ms | %.1f MiB"
            " | %.0f | %.1f MiB | %s |") % (
        label, data, read, read_write, run[0], one[0], diff, diff / read, diff / read_write, run[3], one[3],
        run[1] / 1024, run[2], one[1] / 1024, versus)


def column_medians(rows):
    """Each column's median of rows of numbers."""
    return [statistics.median(column) for column in zip(*rows)]


# --- running the programs ---------------------------------------------------------------------

class Bench:
    def __init__(self, root, repeat):
        self.root = Path(root)
        self.repeat = repeat
        self.logs = self.root / "logs"
        self.bin = binary_dir("bench") / "bin"
        self.bench = str(self.bin / "markhaul-bench")
        self.samples = {}
        self.stamp = hashlib.sha1(b"".join(
            (ROOT / p).read_bytes() for p in ("bench/LadderData.cpp", "bench/LadderData.h",
                                              "tests/support/FixtureBuilder.cpp"))).hexdigest()[:16]

    # Every sample goes to its log as well, the raw figures beside the tables.
    def add(self, log, value):
        self.samples.setdefault(log, []).append(value)
        with open(self.logs / f"{log}.txt", "a", encoding="utf-8") as f:
            f.write(" ".join("%.1f" % v if isinstance(v, float) else str(v) for v in value) + "\n"
                    if isinstance(value, tuple) else "%s\n" % value)

    def median(self, log):
        return statistics.median(self.samples[log])

    def expected(self, name):
        text = (self.root / name / "expected.txt").read_text(encoding="utf-8")
        return dict(line.split("=", 1) for line in text.splitlines() if "=" in line)

    def work(self, name):
        return self.root / name / "work"

    def files_of(self, name):
        return [str(self.work(name) / "Markhaul.ini")] + sorted(str(p) for p in (self.root / name / "data").iterdir())

    def clean(self, name):
        for output in ("processed.txt", "actuallist.txt"):
            (self.work(name) / output).unlink(missing_ok=True)

    def wall_ms(self, *command):
        """Wall milliseconds of one command, its output discarded."""
        t0 = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
        return round((time.perf_counter() - t0) * 1000, 1)

    def output(self, *command, **options):
        return subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, **options).stdout

    def syscalls(self, log, *command):
        """strace -c -f of one command, its table kept in the logs."""
        out = self.logs / f"strace-{log}.txt"
        subprocess.run(["strace", "-c", "-f", "-o", str(out), *command], check=True, stdout=subprocess.DEVNULL)
        return count_syscalls(out.read_text(encoding="utf-8"))

    def peak_kib(self, *command):
        text = subprocess.run(["/usr/bin/time", "-v", *command], check=True, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True).stderr
        return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1))

    def generate(self, name, kind):
        """markhaul-bench-data's data for KIND in ROOT/NAME, unless it is there from the same generator."""
        directory = self.root / name
        stamp = directory / "stamp"
        if not stamp.is_file() or stamp.read_text(encoding="utf-8").strip() != self.stamp:
            print(f"generating the {name} data in {directory}", flush=True)
            subprocess.run([str(self.bin / "markhaul-bench-data"), str(directory), kind], check=True,
                           stdout=subprocess.DEVNULL)
            stamp.write_text(self.stamp + "\n", encoding="utf-8")

    def check(self, name):
        """Warms the page cache, checks that a harvest reports exactly what the generator wrote, and
        keeps its list and journal section: the bytes the write floors write."""
        files = self.files_of(name)
        for _ in range(2):
            subprocess.run(["cat", *files], check=True, stdout=subprocess.DEVNULL)
        self.clean(name)
        verdict = self.output(self.bench, "harvest", str(self.work(name)), "--verify").strip()
        got, want = fields(verdict), self.expected(name)
        for key, expected_key in (("groups", "groups"), ("articles", "marked"), ("urlhash", "urlhash")):
            if got.get(key) != want.get(expected_key):
                raise Failure(f"the {name} harvest is wrong: {verdict} (expected "
                              f"{' '.join(f'{k}={v}' for k, v in want.items())})")
        shutil.copyfile(self.work(name) / "actuallist.txt", self.logs / f"list-{name}.txt")
        shutil.copyfile(self.work(name) / "processed.txt", self.logs / f"journal-{name}.txt")

    def floor_ms(self, name):
        """The read+write floor on NAME's data, less the loading of the bytes it writes, which the run
        does not do."""
        self.clean(name)
        t0 = time.perf_counter()
        line = self.output(self.bench, "floor", str(self.logs / f"list-{name}.txt"),
                           str(self.logs / f"journal-{name}.txt"), str(self.work(name)), *self.files_of(name))
        took = (time.perf_counter() - t0) * 1000
        self.clean(name)
        return round(took - float(fields(line)["load_ms"]), 1)


def header_facts():
    commit = subprocess.run(["git", "-C", str(ROOT), "rev-parse", "--short", "HEAD"], check=True,
                            stdout=subprocess.PIPE, text=True).stdout.strip()
    core = subprocess.run(["git", "-C", str(ROOT), "diff", "--quiet", "HEAD", "--", "src/platform", "src/store",
                           "src/harvest"], check=False).returncode
    return commit, "" if core == 0 else " (core modified)"


def load_average():
    return " ".join(Path("/proc/loadavg").read_text(encoding="utf-8").split()[:3])


def now():
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")


def emit(lines, results, mode):
    text = "\n".join(lines) + "\n"
    sys.stdout.write(text)
    sys.stdout.flush()
    with open(results, mode, encoding="utf-8") as f:
        f.write(text)


def ladder(b, scales):
    shutil.rmtree(b.logs, ignore_errors=True)
    b.logs.mkdir(parents=True)
    load_before = load_average()
    idle = b.syscalls("idle", b.bench, "idle")
    for s in scales:
        b.generate(f"x{s}", s)
        b.check(f"x{s}")
    b.generate("one", "one")
    b.generate("few", "few")
    b.check("few")

    # Every repeat runs every size in turn, so that a busy spell of the machine weighs on all sizes
    # alike and the growth from one size to the next stays comparable.
    print(f"timing {' '.join(scales)} and few marks x {b.repeat}", flush=True)
    for _ in range(b.repeat):
        for s in scales:
            x = f"x{s}"
            files = b.files_of(x)
            b.add(f"floor-{x}", b.wall_ms("cat", *files))
            b.add(f"read-{x}", b.wall_ms(b.bench, "read", *files))
            b.add(f"read-write-{x}", b.floor_ms(x))
            b.clean(x)
            t0 = time.perf_counter()
            line = fields(b.output(b.bench, "harvest", str(b.work(x))))
            b.add(f"harvest-{x}", round((time.perf_counter() - t0) * 1000, 1))
            b.add(f"harvest-inner-{x}", float(line["ms"]))
            b.add(f"harvest-cpu-{x}", float(line["cpu_ms"]))
            b.clean(x)
            # The tests' recording host keeps two copies of the clipboard text, which no window does.
            b.add(f"harvest-pass-on-{x}", b.wall_ms(b.bench, "harvest", str(b.work(x)), "--pass-on"))
            b.clean(x)
            line = b.output(b.bench, "write", str(b.logs / f"list-{x}.txt"), str(b.logs / f"journal-{x}.txt"),
                            str(b.work(x)))
            b.add(f"write-{x}", float(fields(line)["ms"]))
            b.add(f"discover-{x}", b.wall_ms(b.bench, "discover", str(b.root / x / "data")))
        b.add("read-few", b.wall_ms(b.bench, "read", *b.files_of("few")))
        b.add("read-write-few", b.floor_ms("few"))
        b.clean("few")
        b.add("harvest-few", b.wall_ms(b.bench, "harvest", str(b.work("few"))))
        b.clean("one")
        b.add("harvest-one", b.wall_ms(b.bench, "harvest", str(b.work("one"))))

    rows, kinds, harvest_ms, harvest_cpu = [], [], {}, {}
    for s in scales:
        x, n = f"x{s}", int(s)
        m = {log: b.median(f"{log}-{x}") for log in ("floor", "read", "read-write", "write", "harvest",
                                                     "harvest-inner", "harvest-cpu", "discover", "harvest-pass-on")}
        harvest_ms[n], harvest_cpu[n] = m["harvest"], m["harvest-cpu"]
        b.clean(x)
        hs = b.syscalls(f"harvest-{x}", b.bench, "harvest", str(b.work(x)))
        ds = b.syscalls(f"discover-{x}", b.bench, "discover", str(b.root / x / "data"))
        b.clean(x)
        rss = [b.peak_kib(b.bench, "harvest", str(b.work(x)))]
        b.clean(x)
        rss.append(b.peak_kib(b.bench, "harvest", str(b.work(x)), "--pass-on"))
        b.clean(x)
        expected = b.expected(x)
        net = [h - i for h, i in zip(hs, idle)]
        growth = "-"
        if n % 2 == 0 and n // 2 in harvest_ms:
            growth = ratio_text(m["harvest"], harvest_ms[n // 2], m["harvest-cpu"], harvest_cpu[n // 2])
        rows.append(ladder_row(n, expected, m, net, ds[0] - idle[0], rss, growth))
        kinds.append(kinds_row(n, net, int(expected["groups"])))

    commit, modified = header_facts()
    emit([
        f"Markhaul benchmark, {now()}, {len(os.sched_getaffinity(0))} cores, commit {commit}{modified}, medians of {b.repeat}, "
        f"load average {load_before} before and {load_average()} after",
        "",
        "| size | records / groups / marked | data | harvest wall (in-process, CPU) | I/O floor (cat) | harvest / cat"
        " | read floor | harvest / read | read+write floor | harvest / read+write | write floor | growth"
        " | harvest syscalls | per article | discovery wall | discovery syscalls | fewer than 1 per record | peak RSS"
        " | peak RSS, pass-on host | harvest wall, pass-on host | pass-on / read |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
        *rows,
        "",
        f"System calls of the whole harvest by kind, without the {idle[0]} every start of the program makes:",
        "",
        "| size | all | pread64 | openat | close | fstat/stat | write | getdents64 | memory | other | openat per group |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
        *kinds,
        "",
        "Large groups with few marks beside the one-article data, by the same harvest:",
        "",
        "| data | groups / articles / marked | harvest wall | one-article harvest | difference | read floor"
        " | read+write floor | difference / read+write |",
        "|---|---|---|---|---|---|---|---|",
        few_row(b.expected("few"), b.median("harvest-few"), b.median("harvest-one"), b.median("read-few"),
                b.median("read-write-few")),
    ], b.root / "results.md", "w")
    print(f"\nraw figures and strace tables: {b.logs}")


def keeper_pid(exe, display):
    """The clipboard keeper on DISPLAY: it has left its launcher's tree, so it is found by its
    executable, to be ended by its id."""
    for proc in Path("/proc").iterdir():
        if not proc.name.isdigit():
            continue
        try:
            if os.readlink(proc / "exe") != exe:
                continue
            if f"DISPLAY={display}".encode() in (proc / "environ").read_bytes().split(b"\0"):
                return int(proc.name)
        except OSError:
            continue
    return None


class RealPrograms:
    def __init__(self, b, wine):
        self.b = b
        self.markhaul = str(b.bin / "Markhaul")
        self.keeper = str(b.bin / "markhaul-clipboard-keeper")
        self.display = os.environ["DISPLAY"]
        self.wine_bin = binary_dir("bench-windows") / "bin" if wine else None

    def timed(self, work, *command):
        """Wall ms, peak KiB, minor faults and CPU ms (user + system) of one run in WORK."""
        for output in ("actuallist.txt", "processed.txt"):
            (work / output).unlink(missing_ok=True)
        times = self.b.logs / "time.txt"
        t0 = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M %R %U %S", "-o", str(times), *command], cwd=work, check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wall = (time.perf_counter() - t0) * 1000
        peak, faults, user, system = times.read_text(encoding="utf-8").split()[-4:]
        return (round(wall, 1), int(peak), int(faults), round((float(user) + float(system)) * 1000))

    def run(self, name, log=None, keeper_log=None):
        """One run of Markhaul; with keeper_log, pastes the list once, checks it and records the
        keeper's peak; the keeper is then ended."""
        work = self.b.work(name)
        sample = self.timed(work, self.markhaul)
        if log:
            self.b.add(log, sample)
        pid = keeper_pid(self.keeper, self.display)
        if pid is None:
            raise Failure(f"no clipboard keeper after the run in {work}")
        if keeper_log:
            pasted = self.b.logs / "pasted.txt"
            with open(pasted, "wb") as f:
                subprocess.run(["timeout", "20", "xclip", "-o", "-selection", "clipboard"], stdout=f, check=False)
            if not filecmp.cmp(pasted, work / "actuallist.txt", shallow=False):
                raise Failure(f"the pasted list differs from {work}/actuallist.txt")
            status = Path(f"/proc/{pid}/status").read_text(encoding="utf-8")
            self.b.add(keeper_log, int(re.search(r"VmHWM:\s+(\d+)", status).group(1)))
        os.kill(pid, signal.SIGTERM)

    def wine_run(self, name, log=None):
        work = self.b.work(name)
        sample = self.timed(work, "wine", str(self.wine_bin / "Markhaul.exe"))
        if log:
            self.b.add(log, sample)
        # The same addresses as the Linux program's, byte for byte.
        if name == "x1" and not filecmp.cmp(work / "actuallist.txt", self.b.logs / "linux-actuallist.txt",
                                            shallow=False):
            raise Failure(f"Markhaul.exe's {work}/actuallist.txt differs from the Linux program's")

    def wine_floor(self, data):
        """Wine's own read floor: the same files through CreateFileA and ReadFile, timed inside the
        program, so that Wine's start does not count."""
        line = subprocess.run(["wine", str(self.wine_bin / "markhaul-read-floor.exe"), data], check=False,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
        if " ms=" not in line:
            raise Failure(f"markhaul-read-floor.exe on {self.b.root / 'x1' / 'data'} printed no time: {line}")
        return float(line.rsplit(" ms=", 1)[1])


def real(b, wine):
    b.generate("x1", "1")
    b.check("x1")
    p = RealPrograms(b, wine)
    if wine:
        p.wine_run("one")
        wine_data = subprocess.run(["winepath", "-w", str(b.root / "x1" / "data")], check=True,
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout.strip()
        p.wine_floor(wine_data)

    print(f"timing the real programs x {b.repeat}", flush=True)
    for name in ("one", "x1", "few"):
        p.run(name)
    shutil.copyfile(b.work("x1") / "actuallist.txt", b.logs / "linux-actuallist.txt")
    for _ in range(b.repeat):
        b.add("real-read", b.wall_ms(b.bench, "read", *b.files_of("x1")))
        b.add("real-read-write", b.floor_ms("x1"))
        p.run("x1", "real-x1", "real-keeper")
        p.run("one", "real-one")
        b.add("real-read-few", b.wall_ms(b.bench, "read", *b.files_of("few")))
        b.add("real-read-write-few", b.floor_ms("few"))
        p.run("few", "real-few")
        if wine:
            p.wine_run("x1", "wine-x1")
            p.wine_run("one", "wine-one")
            b.add("wine-read", p.wine_floor(wine_data))

    runs = {log: column_medians(b.samples[log]) for log in ("real-x1", "real-one", "real-few")}
    read, read_write = b.median("real-read"), b.median("real-read-write")
    label = "Markhaul (Xvfb, keeper)"
    commit, _ = header_facts()
    lines = [
        "",
        f"The real programs, {now()}, commit {commit}, medians of {b.repeat}, load average {load_average()}:",
        "",
        "| program | data | read floor | read+write floor | run | one-article run | difference | difference / read"
        " | difference / read+write | CPU | CPU, one article | peak RSS | minor faults | peak RSS, one article"
        " | wall / Linux program |",
        "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|",
        real_row(label, "1x", runs["real-x1"], runs["real-one"], read, read_write, runs["real-x1"]),
        real_row(label, "few marks", runs["real-few"], runs["real-one"], b.median("real-read-few"),
                 b.median("real-read-write-few"), runs["real-few"]),
    ]
    if wine:
        wine_x1, wine_one = column_medians(b.samples["wine-x1"]), column_medians(b.samples["wine-one"])
        lines.append(real_row("Markhaul.exe (Wine)", "1x", wine_x1, wine_one, read, read_write, runs["real-x1"]))
    list_bytes = (b.work("x1") / "actuallist.txt").stat().st_size
    keeper = b.median("real-keeper")
    lines += ["", "The keeper after one paste of the %.1f MB list: peak %.1f MiB (the list + %.1f MiB)." % (
        list_bytes / 1e6, keeper / 1024, keeper / 1024 - list_bytes / 1048576)]
    if wine:
        floor = b.median("wine-read")
        lines.append("Wine's read floor (markhaul-read-floor.exe, the same files, timed inside the program): %.0f ms,"
                     " %.1fx the Linux read floor; Markhaul.exe's difference is %.1fx it." % (
                         floor, floor / read, (wine_x1[0] - wine_one[0]) / floor))
    emit(lines, b.root / "results.md", "a")


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="markhaul.bench", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("part", choices=("ladder", "real"))
    parser.add_argument("--wine", action="store_true", help="also Markhaul.exe under Wine (real only)")
    args = parser.parse_args(argv)
    scales = os.environ.get("MARKHAUL_BENCH_SCALES", "1 2 4").split()
    repeat = int(os.environ.get("MARKHAUL_BENCH_REPEAT", "5"))
    root = Path(os.environ.get("MARKHAUL_BENCH_DIR") or ROOT / "scratch" / "bench").resolve()
    root.mkdir(parents=True, exist_ok=True)
    b = Bench(root, repeat)
    try:
        if args.part == "ladder":
            ladder(b, scales)
        else:
            b.logs.mkdir(parents=True, exist_ok=True)
            real(b, args.wine)
    except (Failure, subprocess.CalledProcessError) as error:
        print(f"bench: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
