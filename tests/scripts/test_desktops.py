"""The desktop matrix's cells: results counted over the runs, the median seconds, failures."""
import tempfile
import unittest
from contextlib import redirect_stdout
from io import StringIO

from markhaul import desktops


def line(*fields):
    return "\t".join(fields) + "\n"


class CellsTest(unittest.TestCase):
    def test_each_result_is_counted_over_the_runs_in_the_order_first_seen(self):
        rows = desktops.cells([
            line("weston", "xwayland", "5MiB", "xclip", "whole", "2300000"),
            line("weston", "xwayland", "5MiB", "wl-paste", "limit: 262076 bytes", "2000000"),
            line("weston", "xwayland", "5MiB", "xclip", "whole", "2500000"),
            line("weston", "xwayland", "5MiB", "wl-paste", "whole", "1000000"),
            line("weston", "xwayland", "5MiB", "wl-paste", "limit: 262076 bytes", "2100000"),
        ], 3)
        self.assertEqual(rows, [
            ("weston", "xwayland", "5MiB", "xclip", "2.3", "whole (2/3)"),
            ("weston", "xwayland", "5MiB", "wl-paste", "2.0", "limit: 262076 bytes (2/3); whole (1/3)"),
        ])

    def test_the_median_of_an_even_count_is_a_time_some_run_took(self):
        rows = desktops.cells([line("kde", "wayland", "sample", "wl-paste", "whole", str(t))
                               for t in (900000, 400000, 700000, 1200000)], 4)
        self.assertEqual(rows[0][4], "0.7")


class TableTest(unittest.TestCase):
    def table(self, text):
        with tempfile.NamedTemporaryFile("w", suffix=".txt") as results:
            results.write(text)
            results.flush()
            out = StringIO()
            with redirect_stdout(out):
                status = desktops.main(["table", results.name, "--runs", "1"])
        return status, out.getvalue()

    def test_a_failure_fails_the_matrix_and_a_limit_does_not(self):
        status, out = self.table(line("weston", "xwayland", "16.7MB", "wl-paste", "limit: 4 bytes", "2000000"))
        self.assertEqual(status, 0)
        self.assertIn("limit: 4 bytes (1/1)", out)
        status, out = self.table(line("gnome", "xwayland", "sample", "compositor", "FAIL: ended by signal 9", "0"))
        self.assertEqual(status, 1)
        self.assertIn("FAIL: ended by signal 9 (1/1)", out)


if __name__ == "__main__":
    unittest.main()
