"""The benchmark ladder's arithmetic: strace's table by kind, and the rows' ratios."""
import unittest

from markhaul import bench

STRACE = """\
% time     seconds  usecs/call     calls    errors syscall
------ ----------- ----------- --------- --------- ----------------
 40.00    0.004000           2      2000           pread64
 20.00    0.002000           4       500        12 openat
 10.00    0.001000           2       500           close
  5.00    0.000500           1       300           newfstatat
  5.00    0.000500           1       200           statx
  4.00    0.000400          10        40           write
  3.00    0.000300          30        10           getdents64
  3.00    0.000300           1        30           mmap
  2.00    0.000200           1        20           brk
  1.00    0.000100           1         5         1 access
------ ----------- ----------- --------- --------- ----------------
100.00    0.010000           2      3605        13 total
"""


class SyscallsTest(unittest.TestCase):
    def test_calls_are_counted_by_kind_without_the_total_line(self):
        self.assertEqual(bench.count_syscalls(STRACE), [3605, 2000, 500, 500, 500, 40, 10, 50, 5])

    def test_an_empty_table_counts_nothing(self):
        self.assertEqual(bench.count_syscalls(""), [0] * 9)


class RowsTest(unittest.TestCase):
    expected = {"records": "100000", "groups": "500", "marked": "200000", "bytes": "242000000",
                "scanned": "24300000"}
    medians = {"harvest": 300.0, "harvest-inner": 280.0, "harvest-cpu": 260.0, "floor": 60.0, "read": 40.0,
               "read-write": 120.0, "write": 75.0, "discover": 10.0, "harvest-pass-on": 200.0}

    def test_the_ladder_row_gives_each_figure_against_its_floor(self):
        row = bench.ladder_row(1, self.expected, self.medians, [15000] + [0] * 8, 500, [76800, 51200], "-")
        cells = [c.strip() for c in row.strip("|").split("|")]
        self.assertEqual(cells[:4], ["1x", "100000 / 500 / 200000", "242 MB", "300 ms (280, CPU 260)"])
        self.assertEqual(cells[5], "5.00")  # harvest / cat
        self.assertEqual(cells[7], "7.5")  # harvest / read
        self.assertEqual(cells[9], "2.5")  # harvest / read+write
        self.assertEqual(cells[12:17], ["15000", "0.075", "10 ms", "500", "48600x"])
        self.assertEqual(cells[17:], ["75.0 MiB", "50.0 MiB", "200 ms", "5.0"])

    def test_growth_compares_wall_and_cpu_with_the_size_before(self):
        self.assertEqual(bench.ratio_text(600.0, 300.0, 500.0, 250.0), "2.00x (CPU 2.00x)")

    def test_the_few_marks_row_is_the_harvest_less_the_one_article_harvest(self):
        expected = {"bytes": "548000000", "groups": "16", "articles": "960000", "marked": "128"}
        self.assertEqual(bench.few_row(expected, 230.0, 220.0, 30.0, 40.0),
                         "| 548 MB | 16 / 960000 / 128 | 230 ms | 220 ms | 10 ms | 30 ms | 40 ms | 0.250 |")

    def test_a_real_run_is_compared_with_the_linux_program_only_when_it_is_another(self):
        linux, one = [430.0, 78000, 7000, 300.0], [220.0, 30000, 2000, 100.0]
        own = bench.real_row("M", "1x", linux, one, 40.0, 150.0, linux)
        self.assertTrue(own.endswith("| - |"))
        self.assertIn("| 210 ms | 5.25 | 1.40 |", own)
        wine = bench.real_row("W", "1x", [860.0, 90000, 24000, 450.0], one, 40.0, 150.0, linux)
        self.assertTrue(wine.endswith("| 2.00 (CPU 1.50) |"))

    def test_column_medians_take_each_column_alone(self):
        self.assertEqual(bench.column_medians([(1, 40), (3, 10), (2, 20), (10, 30)]), [2.5, 25])


class FieldsTest(unittest.TestCase):
    def test_key_value_words(self):
        line = "mode=harvest groups=500 articles=200000 clipboard=16700000 ms=251.500 cpu_ms=240.0 urlhash=00ff\n"
        got = bench.fields(line)
        self.assertEqual((got["ms"], got["cpu_ms"], got["urlhash"]), ("251.500", "240.0", "00ff"))


if __name__ == "__main__":
    unittest.main()
