"""Fails when a code name that a document writes in backticks is not in the tree, so that a
renamed or removed name cannot stay behind in README.md, CONTRIBUTING.md or docs/*.md.

Checks every `code span` of the documents (default: README.md, CONTRIBUTING.md and docs/*.md
of ROOT, this checkout unless given):
  - C-prefixed classes (CName), members (m_name), constants (kName), calls (Name(...)) and each
    part of a qualified name (A::B) must occur in a tracked file that is not a document, and in
    A::B, B must be written as A::B there or occur in A's own files (A.h, A.cpp);
  - paths with a '/', and file names after a class (CName.h), must name a tracked file or
    folder, from the top or from any folder; the extension may be left out, and <placeholder>,
    ... and * stand for any part of one name.
In code blocks every scripts/... path must be tracked, and in both every `--preset NAME` must
be a preset of CMakePresets.json (a NAME in capitals is a placeholder). Names that are not
Markhaul's (the system's, Qt's, the test and fuzzing libraries', build outputs) are listed in
the allow-list, by default scripts/docs-allowlist.txt. Exit status 0 when all are found, 1 when
not, 2 on a usage error.
"""
import argparse
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
QUALIFIED_IN_CODE = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)(?=((?:::~?[A-Za-z_][A-Za-z0-9_]*)+))", re.ASCII)
# The check's own files name stale names on purpose, so they are no evidence of a name.
NO_EVIDENCE = re.compile(
    r"\.md$|^fuzz/corpus/|^scripts/check-docs\.sh$|^scripts/docs-allowlist\.txt$|^tests/docs/"
    r"|^scripts/markhaul/docs_check\.py$")
ELLIPSIS = "\u2026"


def glob_regex(glob):
    """A glob of the allow-list or a documented path: * and <...> stand for any part of a name."""
    pieces = re.split(r"(\*\*|\*|<[^<>]*>|\u2026|\.\.\.)", glob)
    out = []
    for piece in pieces:
        if piece == "**":
            out.append(".*")
        elif piece in ("*", ELLIPSIS, "...") or re.fullmatch(r"<.*>", piece):
            out.append("[^/\n]*")
        else:
            out.append(re.escape(piece))
    return "".join(out)


def is_path(token):
    if "/" not in token:
        return False
    if re.search(r"://|^[/~$\u2026]|^\.\.\.|=|^-|\\|^\d*[<>]", token):
        return False
    return re.fullmatch(r"[A-Za-z0-9_.<>*\u2026-][A-Za-z0-9_./<>*\u2026+-]*", token) is not None


def is_binary(head):
    """Perl's -B, closely enough: a NUL, or not UTF-8 with a third of odd bytes."""
    if not head or b"\0" in head:
        return True
    try:
        head.decode("utf-8")
        return False
    except UnicodeDecodeError:
        pass
    odd = sum(1 for b in head if b > 127 or (b < 32 and b not in b"\t\n\r\f\b\x1b"))
    return odd * 3 > len(head)


class Tree:
    """The tracked paths, and the words of every tracked text file that is not a document."""

    def __init__(self, root, tracked):
        self.paths = tracked
        self.words = set()
        self.qualified = set()
        self.in_file = {}
        for path in tracked:
            if NO_EVIDENCE.search(path):
                continue
            file = Path(root) / path
            if not file.is_file():
                continue
            try:
                data = file.read_bytes()
            except OSError:
                continue
            if is_binary(data[:512]):
                continue
            text = data.decode("latin-1")
            words = set(WORD.findall(text))
            self.words |= words
            # A::B as written, and the words of the files named after a class (CName.h, CName.cpp).
            for match in QUALIFIED_IN_CODE.finditer(text):
                parts = [match.group(1)] + [p for p in re.split(r"::~?", match.group(2)) if p]
                self.qualified.update(f"{a}::{b}" for a, b in zip(parts, parts[1:]))
            stem = path.rsplit("/", 1)[-1].split(".", 1)[0]
            self.in_file.setdefault(stem, set()).update(words)
        self.path_text = "\n".join(tracked) + "\n"


class Check:
    def __init__(self, tree, allowed, presets):
        self.tree = tree
        self.allowed_res = [re.compile(glob_regex(glob)) for glob in allowed]
        self.presets = presets
        self.checked = 0
        self.stale = []

    def allowed(self, name):
        return any(r.fullmatch(name) for r in self.allowed_res)

    def report(self, doc, line, name, why):
        self.stale.append(f"{doc}:{line}: `{name}` {why}")

    def name(self, doc, line, name):
        self.checked += 1
        if name not in self.tree.words and not self.allowed(name):
            self.report(doc, line, name, "occurs in no tracked file")

    def path(self, doc, line, path):
        self.checked += 1
        if self.allowed(path):
            return
        pattern = glob_regex(path.rstrip("/"))
        # A file with or without its extension, or a folder; relative to the root or to a folder.
        if not re.search(rf"(?:^|/){pattern}(?:\.[^/\n]*)?(?:/|\n)", self.tree.path_text, re.M):
            self.report(doc, line, path, "is no tracked file or folder")

    def preset(self, doc, line, preset):
        if re.fullmatch(r"[A-Z_]+", preset):  # a placeholder such as NAME
            return
        self.checked += 1
        if not re.search(rf'"name"\s*:\s*"{re.escape(preset)}"', self.presets):
            self.report(doc, line, f"--preset {preset}", "names no preset of CMakePresets.json")

    def span(self, doc, line, span):
        rest = ""
        outside = re.search(r"^[~/$\u2026]|^\.\.\.|://", span)  # outside the tree, or an address
        for token in re.split(r"[\s,;()\[\]\"'`|]+", span):
            token = re.sub(r"[:.]+$", "", token)
            # A path, or a file named after a class (CArticleStore.h), which must be in some folder.
            if not outside and (is_path(token) or re.fullmatch(r"C[A-Z][a-z][A-Za-z0-9_]*\.[A-Za-z.]+", token)):
                self.path(doc, line, token)
            else:
                rest += " " + token
        for preset in re.findall(r"--preset[ =]([A-Za-z0-9_-]+)", span):
            self.preset(doc, line, preset)
        seen = set()

        def once(name):
            if name not in seen:
                seen.add(name)
                self.name(doc, line, name)

        # A::B: each part, and B as a member of A (written so somewhere, or in the files of A).
        words = self.tree.words
        for qualified in re.findall(r"((?:[A-Za-z_][A-Za-z0-9_]*::)+~?[A-Za-z_][A-Za-z0-9_]*)", rest):
            parts = [p for p in re.split(r"::~?", qualified) if p]
            for part in parts:
                once(part)
            for outer, inner in zip(parts, parts[1:]):
                if outer not in words or inner not in words or self.allowed(f"{outer}::{inner}"):
                    continue
                if f"{outer}::{inner}" in self.tree.qualified or inner in self.tree.in_file.get(outer, ()):
                    continue
                self.report(doc, line, f"{outer}::{inner}", f"is no member of {outer} in the tree")
        span = re.sub(r"\S*/\S*|\bC[A-Z][a-z][A-Za-z0-9_]*\.[A-Za-z]\S*", " ", span)  # checked as paths
        for call in re.findall(r"\b([A-Za-z_][A-Za-z0-9_]*)\(", span):
            once(call)
        for name in re.findall(r"\b(C[A-Z][a-z][A-Za-z0-9_]*|m_[A-Za-z0-9_]+|k[A-Z][A-Za-z0-9_]*)\b", span):
            once(name)

    def document(self, doc, shown):
        fenced = False
        with open(doc, encoding="utf-8") as f:
            for number, text in enumerate(f, 1):
                if re.match(r"\s*```", text):
                    fenced = not fenced
                    continue
                if fenced:
                    for path in re.findall(r"(?:^|[\s(])(scripts/[A-Za-z0-9_./-]*[A-Za-z0-9_])", text):
                        self.path(shown, number, path)
                    for preset in re.findall(r"--preset[ =]([A-Za-z0-9_-]+)", text):
                        self.preset(shown, number, preset)
                    continue
                for match in re.finditer(r"(`+)(.+?)\1", text):
                    self.span(shown, number, match.group(2))


def read_allow_list(path):
    globs = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                globs.append(line)
    return globs


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="scripts/check-docs.sh", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="scripts/check-docs.sh runs scripts/markhaul/docs_check.py with Python 3.")
    parser.add_argument("--root", type=Path, default=ROOT, help="the checkout whose tree is searched")
    parser.add_argument("--allow-list", type=Path, help="names that are not Markhaul's (default: scripts/docs-allowlist.txt)")
    parser.add_argument("documents", nargs="*", type=Path)
    args = parser.parse_args(argv)
    root = args.root.resolve()
    allow_list = args.allow_list or Path(__file__).resolve().parents[1] / "docs-allowlist.txt"
    docs = args.documents or [d for d in [root / "README.md", root / "CONTRIBUTING.md", *sorted(root.glob("docs/*.md"))]
                              if d.is_file()]
    tracked = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], check=True, stdout=subprocess.PIPE).stdout
    tree = Tree(root, [p for p in tracked.decode("utf-8", "surrogateescape").split("\0") if p])
    try:
        presets = (root / "CMakePresets.json").read_text(encoding="utf-8")
    except OSError:
        presets = ""
    try:
        check = Check(tree, read_allow_list(allow_list), presets)
        for doc in docs:
            shown = str(doc)
            if shown.startswith(f"{root}/"):
                shown = shown[len(str(root)) + 1:]
            check.document(doc, shown)
    except OSError as error:
        print(f"check-docs.sh: cannot read {error.filename}: {error.strerror}", file=sys.stderr)
        return 2
    if check.stale:
        print("Names in the documents that the tree does not have (rename them, or list names\n"
              f"that belong to others in {allow_list}):", file=sys.stderr)
        for entry in check.stale:
            print(f"  {entry}", file=sys.stderr)
        return 1
    print(f"{check.checked} code names in {len(docs)} documents are in the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
