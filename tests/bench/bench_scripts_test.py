#!/usr/bin/python3
"""The bench's table shows the late stream block counts, and realtime_late.sh reads them from zevhost.

usage: bench_scripts_test.py SOURCE_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
RUN_BENCHMARKS = os.path.join(SOURCE, "tools", "bench", "run_benchmarks.py")
REALTIME_LATE = os.path.join(SOURCE, "tools", "bench", "realtime_late.sh")


def row(output, label):
    for line in output.splitlines():
        if line.startswith(label):
            return line[len(label):].split()
    raise AssertionError("no row %r in:\n%s" % (label, output))


class BenchTable(unittest.TestCase):
    def table(self, figures):
        with tempfile.TemporaryDirectory() as build:
            with open(os.path.join(build, "CMakeCache.txt"), "w") as f:
                f.write("CMAKE_BUILD_TYPE:STRING=Release\n")
            extra = os.path.join(build, "extra.json")
            with open(extra, "w") as f:
                json.dump(figures, f)
            done = subprocess.run([sys.executable, RUN_BENCHMARKS, build, "--extra", extra],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        return done.returncode, done.stdout

    def test_late_stream_blocks_are_shown_and_any_fails(self):
        cases = [
            ({"zev_late_stream_blocks": 0, "zev_realtime_late_stream_blocks": 0}, "pass", "pass", 0),
            ({"zev_late_stream_blocks": 2, "zev_realtime_late_stream_blocks": 0}, "FAIL", "pass", 1),
            ({"zev_late_stream_blocks": 0, "zev_realtime_late_stream_blocks": 7}, "pass", "FAIL", 1),
        ]
        for figures, offline, realtime, status in cases:
            with self.subTest(figures=figures):
                code, out = self.table(figures)
                self.assertEqual(row(out, "late stream blocks, every off-line render of the speed comparison"),
                                 [str(figures["zev_late_stream_blocks"]), "blocks", "<=", "0", offline])
                self.assertEqual(row(out, "late stream blocks, real-time render of the dense example (64-sample blocks)"),
                                 [str(figures["zev_realtime_late_stream_blocks"]), "blocks", "<=", "0", realtime])
                self.assertEqual(code, status)

    def test_a_bench_without_the_renders_says_not_run(self):
        _, out = self.table({})
        self.assertEqual(row(out, "late stream blocks, every off-line render of the speed comparison")[-2:],
                         ["not", "run"])


class RealtimeLate(unittest.TestCase):
    def run_with_host(self, host_output, status=0):
        with tempfile.TemporaryDirectory() as tmp:
            host = os.path.join(tmp, "zevhost")
            with open(host, "w") as f:
                f.write("#!/bin/sh\ncat <<'OUT'\n%sOUT\nexit %d\n" % (host_output, status))
            os.chmod(host, 0o755)
            midi, plugin = os.path.join(tmp, "a.mid"), os.path.join(tmp, "p.vst3")
            for p in (midi, plugin):
                open(p, "w").close()
            out = os.path.join(tmp, "late.json")
            done = subprocess.run(["/bin/bash", REALTIME_LATE, "--midi", midi, "--plugin", plugin, "--zevhost", host,
                                   "--out", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            figures = None
            if done.returncode == 0:
                with open(out) as f:
                    figures = json.load(f)
        return done, figures

    def test_reads_both_counts(self):
        done, figures = self.run_with_host(
            "late blocks: 3 of 9000, 1 after the first second, 0 longer than they last inside the plug-in\n"
            "engine: 5 late stream blocks, 0 dropped events\nrendered: 576000 samples, 12 s, 1x real time\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual((figures["zev_realtime_late_stream_blocks"], figures["zev_realtime_late_blocks"],
                          figures["zev_realtime_blocks"]), (5, 3, 9000))
        self.assertIn("5 late stream blocks", done.stdout)

    def test_a_host_without_the_counts_or_failing_is_an_error(self):
        counts = "late blocks: 0 of 10, 0 after the first second\nengine: 0 late stream blocks, 0 dropped events\n"
        for output, status in (("rendered: 10 samples\n", 0), (counts, 1)):
            with self.subTest(output=output, status=status):
                done, figures = self.run_with_host(output, status)
                self.assertNotEqual(done.returncode, 0)
                self.assertIsNone(figures)


if __name__ == "__main__":
    unittest.main()
