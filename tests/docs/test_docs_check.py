"""scripts/check-docs.sh against a small tree of its own: each case is one document line, which
the check must pass, or fail naming the stale name it plants."""
import contextlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

CHECK = Path(os.environ.get("MARKHAUL_DOCS_CHECK", Path(__file__).resolve().parents[2] / "scripts" / "check-docs.sh"))
sys.path.insert(0, str(CHECK.parent))
from markhaul import docs_check  # noqa: E402

# expected status, a document's text, the name the check must print
CASES = [
    (0, "`CStore::FindFields()` reads `m_nCount` slots of `kSlotSize` bytes (`CStore`).", None),
    (0, "In `CStore.h`, `src/store/CStore.h`, `src/store/CStore`, `store/CStore.h`, `src/<layer>/` and "
        "`src/*/CStore.h`.", None),
    (0, "```\nscripts/run.sh --quick\ncmake --preset default    # or cmake --preset NAME\n```", None),
    (0, "`cmake --preset=default`; `CreateFileA(name)`, allowed; `build/bin/markhaul`, a build output.", None),
    (0, "`~/.wine/drive_c/Program Files/Agent`, `/usr/bin`, `http://example.net/a/b` are not the tree.", None),
    (0, "Words outside backticks are prose: m_workingCopy, CGone::Gone().", None),
    (1, "The zeroed copy (`m_workingCopy`).", "m_workingCopy"),
    (1, "Its size (`CStore::kWorkingCopySize`).", "kWorkingCopySize"),
    (1, "A function that left the class: `CStore::Helper()`.", "CStore::Helper"),
    (1, "A class that went: `CGrowingBuffer`.", "CGrowingBuffer"),
    (1, "A call that went: `PrepareWorkingCopy()`.", "PrepareWorkingCopy"),
    (1, "A file that went: `src/store/CGone.cpp`.", "src/store/CGone.cpp"),
    (1, "A file named after a class that went: `CGone.h`.", "CGone.h"),
    (1, "A folder that went: `src/gone/`.", "src/gone/"),
    (1, "```\nscripts/gone.sh\n```", "scripts/gone.sh"),
    (1, "`cmake --preset gone`", "--preset gone"),
]


class DocsCheckTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = Path(tempfile.mkdtemp())
        files = {
            "src/store/CStore.h": """\
                class CStore {
                public:
                    static constexpr int kSlotSize = 32;
                    void FindFields();
                    int m_nCount = 0;
                };
                """,
            # Helper is in the tree, but as no member of CStore.
            "src/store/Helpers.h": "void Helper();\n",
            "scripts/run.sh": "#!/bin/sh\n",
            "CMakePresets.json": '{ "configurePresets": [ { "name": "default" } ] }\n',
            # A stale name the tree still mentions in a document is still stale.
            "docs/old.md": "The working copy (`m_workingCopy`).\n",
            "allow-list.txt": "CreateFileA\nbuild*/**\n",
        }
        for name, text in files.items():
            (cls.tree / name).parent.mkdir(parents=True, exist_ok=True)
            (cls.tree / name).write_text(textwrap.dedent(text))
        subprocess.run(["git", "-C", str(cls.tree), "init", "-q"], check=True)
        subprocess.run(["git", "-C", str(cls.tree), "add", "."], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree)

    def arguments(self, documents):
        return ["--root", str(self.tree), "--allow-list", str(self.tree / "allow-list.txt"), *map(str, documents)]

    def check(self, *documents):
        out = io.StringIO()
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = docs_check.main(self.arguments(documents))
        return status, out.getvalue()

    def test_each_line_passes_or_names_its_stale_name(self):
        for expected, text, stale in CASES:
            with self.subTest(text=text):
                doc = self.tree / "doc.md"
                doc.write_text(f"Intro line.\n{text}\n")
                status, output = self.check(doc)
                self.assertEqual(status, expected, output)
                if stale:
                    self.assertRegex(output, rf"doc\.md:\d+: `{re.escape(stale)}`")

    def test_the_script_without_documents_reads_the_trees_own(self):
        run = subprocess.run([str(CHECK), *self.arguments([])], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, check=False, timeout=50)
        status, output = run.returncode, run.stdout
        self.assertEqual(status, 1, output)
        self.assertIn("docs/old.md:1: `m_workingCopy`", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
