"""The desktop matrix's table; scripts/desktops.sh runs the sessions and calls it.

    python3 -m markhaul.desktops table RESULTS --runs N

RESULTS holds one line per session's finding: desktop, session, list, reader, result and the
microseconds it took (Markhaul's run and the paste), separated by tabs. Prints one line per
desktop, session, list and reader: each result with how many of the N runs gave it, and the
median seconds. Exits 1 when any result is a failure.
"""
import argparse
import statistics
import sys

COLUMNS = ("desktop", "session", "list", "pasted", "seconds", "result")
LINE = "%-8s %-9s %-7s %-9s %-7s %s"


def cells(lines, runs):
    """The table's rows, in the order the sessions first gave them."""
    found = {}
    for line in lines:
        if not line.strip():
            continue
        desktop, session, size, reader, result, micros = line.rstrip("\n").split("\t")
        outcomes, seconds = found.setdefault((desktop, session, size, reader), ({}, []))
        outcomes[result] = outcomes.get(result, 0) + 1
        seconds.append(int(micros) / 1e6)
    rows = []
    for key, (outcomes, seconds) in found.items():
        text = "; ".join(f"{result} ({count}/{runs})" for result, count in outcomes.items())
        # The lower middle, a time some run took.
        rows.append((*key, "%.1f" % statistics.median_low(seconds), text))
    return rows


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="markhaul.desktops", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    table = commands.add_parser("table", help="the matrix's table from the sessions' results")
    table.add_argument("results")
    table.add_argument("--runs", type=int, required=True)
    args = parser.parse_args(argv)
    with open(args.results, encoding="utf-8") as f:
        rows = cells(f, args.runs)
    print(LINE % COLUMNS)
    for row in rows:
        print(LINE % row)
    return 1 if any("FAIL" in row[-1] for row in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
