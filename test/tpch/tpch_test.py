#!/usr/bin/env python3
"""Runs the 22 TPC-H queries through a private talvo server and compares
each result with the reference answer.

The server runs on an in-memory database with the given number of workers;
the schema is created and the tables loaded with psql \\copy, then every
query runs through psql in the answer format and compare.py judges it.
A query that fails as written runs again without its final ORDER BY
(unless a LIMIT follows it) and its rows are compared as a multiset, so
that queries whose only missing piece is the sort are checked too. The
queries listed in passing.txt must pass (in order, or without ORDER BY when
the line says "unordered"): the run fails when one of them does not. The
others are reported, and those that now pass are named so that the list
can grow. A query that kills the server is reported as such;
the server is restarted and the tables loaded again for the rest.

By hand, e.g. at scale 0.1 from another copy of the material:
  TALVO_TPCH_DIR=/path/to/tpch TALVO_TPCH_SCALE=sf0.1 \\
      test/tpch/tpch_test.py --binary build/talvo --parallel 8
Exit status: 0 passed, 1 failed, 77 skipped (psql or zstd missing, unless
the CI variable is set, which turns the skip into a failure).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from servers import TalvoServer, first_line, load_tpch, run_answer_format  # noqa: E402

QUERIES = range(1, 23)
SKIPPED = 77
# How far a query passes: with its rows in the answer's order, or with the
# right rows once its final ORDER BY is left out
ORDERED, UNORDERED = 'ordered', 'unordered'


def read_expectations(path):
    """Query number -> the level it must reach, from a list file: a number
    alone on a line means ordered, a number and "unordered" the unordered
    check; '#' starts a comment."""
    expected = {}
    with open(path) as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) > 2 or (len(words) == 2 and words[1] != UNORDERED):
                raise RuntimeError('%s: cannot read the line "%s"' % (path, line.strip()))
            expected[int(words[0])] = words[1] if len(words) == 2 else ORDERED
    return expected


def without_final_order(sql):
    """The query text without its last ORDER BY clause; None when it has
    none or a LIMIT follows it (then the order chooses the rows)."""
    clauses = list(re.finditer(r'\border\s+by\b', sql, re.I))
    if not clauses:
        return None
    start = clauses[-1].start()
    end = sql.find(';', start)
    end = len(sql) if end < 0 else end
    if re.search(r'\blimit\b', sql[start:end], re.I):
        return None
    return sql[:start] + sql[end:]


class Run:
    """One run over the queries; keeps the server and reloads it after a crash."""

    def __init__(self, options, scratch):
        self.options = options
        self.scratch = scratch
        self.server = None

    def start(self):
        self.server = TalvoServer(self.options.binary, self.options.parallel)
        started = time.monotonic()
        load_tpch(self.server, self.options.material, self.options.scale, os.path.join(self.scratch, 'tables'), timeout=self.options.timeout * 4)
        print('loaded %s in %.1f s (server with %s workers)' % (self.options.scale, time.monotonic() - started, self.options.parallel), flush=True)

    def stop(self):
        if self.server:
            self.server.stop()
            self.server = None

    def check(self, number, query_file, compare_options):
        """Runs a query file and compares its result with the answer of
        query number; returns (passed, what happened)."""
        if self.server is None:
            self.start()
        started = time.monotonic()
        try:
            result, error = run_answer_format(self.server, query_file, timeout=self.options.timeout)
        except subprocess.TimeoutExpired:
            # The query may still run: a fresh server serves the rest
            self.stop()
            return False, 'timed out after %d s' % self.options.timeout
        seconds = time.monotonic() - started
        if not self.server.alive():
            log = self.server.log_tail(10)
            self.stop()
            return False, 'the server died; the end of its log:\n' + log
        if error:
            return False, error
        result_path = os.path.join(self.scratch, '%d.tsv' % number)
        with open(result_path, 'w') as f:
            f.write(result.stdout)
        material = self.options.material
        answer = os.path.join(material, 'answers', self.options.scale, '%d.tsv' % number)
        compared = subprocess.run([sys.executable, os.path.join(material, 'compare.py'), *compare_options, answer, result_path], capture_output=True, text=True)
        if compared.returncode == 0:
            return True, 'OK in %.2f s' % seconds
        return False, first_line(compared.stdout + compared.stderr)

    def run_query(self, number):
        """Runs one query as written and, when that fails, without its final
        ORDER BY; returns the level reached (or None) and what happened."""
        query_file = os.path.join(self.options.material, 'queries', '%d.sql' % number)
        passed, what = self.check(number, query_file, [])
        if passed:
            return ORDERED, what
        with open(query_file) as f:
            unordered = without_final_order(f.read())
        if unordered is None:
            return None, what
        unordered_file = os.path.join(self.scratch, '%d-unordered.sql' % number)
        with open(unordered_file, 'w') as f:
            f.write(unordered)
        passed, unordered_what = self.check(number, unordered_file, ['--unordered'])
        return (UNORDERED if passed else None), '%s; without ORDER BY: %s' % (what, unordered_what)


def missing_tools():
    return [tool for tool in ('psql', 'zstd') if shutil.which(tool) is None]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.environ.get('TALVO_BINARY'), help='the talvo server binary')
    parser.add_argument('--material', default=os.environ.get('TALVO_TPCH_DIR', here),
                        help='folder with schema.sql, load.sh, compare.py, queries/, answers/SCALE/ and data/SCALE/ (TALVO_TPCH_DIR; default this folder)')
    parser.add_argument('--scale', default=os.environ.get('TALVO_TPCH_SCALE', 'sf0.01'), help='scale folder under data/ and answers/ (TALVO_TPCH_SCALE; default sf0.01)')
    parser.add_argument('--parallel', type=int, default=int(os.environ.get('PARALLEL', '1')), help='server workers (default PARALLEL, else 1)')
    parser.add_argument('--expected', default=os.path.join(here, 'passing.txt'), help='list of the queries that must pass')
    parser.add_argument('--timeout', type=int, default=300, help='seconds per query (default 300)')
    parser.add_argument('queries', nargs='*', type=int, help='queries to run (default all 22)')
    options = parser.parse_args()
    if not options.binary:
        parser.error('no server binary: give --binary or set TALVO_BINARY')
    options.material = os.path.abspath(options.material)
    if missing := missing_tools():
        print('cannot run TPC-H without ' + ' and '.join(missing))
        return 1 if os.environ.get('CI') else SKIPPED

    try:
        expected = read_expectations(options.expected)
    except (OSError, ValueError, RuntimeError) as e:
        print('cannot read the expectations: %s' % e)
        return 1
    reached = {}
    scratch = tempfile.mkdtemp(prefix='talvo-tpch-')
    run = Run(options, scratch)
    try:
        for number in options.queries or QUERIES:
            level, what = run.run_query(number)
            reached[number] = level
            print('Q%-2d %-9s %s' % (number, level or 'FAIL', what), flush=True)
    except RuntimeError as e:
        print('cannot run TPC-H: %s' % e)
        return 1
    finally:
        run.stop()
        shutil.rmtree(scratch, ignore_errors=True)

    def names(numbers):
        return ' '.join(sorted(numbers, key=lambda n: int(n.split()[0]))) or '-'
    regressions = [n for n, level in reached.items() if n in expected and (level is None or (expected[n] == ORDERED and level != ORDERED))]
    newly = ['%d' % n if level == ORDERED else '%d %s' % (n, level) for n, level in reached.items() if level and (n not in expected or (level == ORDERED and expected[n] != ORDERED))]
    print('passed ordered: %s' % names(str(n) for n, level in reached.items() if level == ORDERED))
    print('passed without ORDER BY only: %s' % names(str(n) for n, level in reached.items() if level == UNORDERED))
    print('failed: %s' % names(str(n) for n, level in reached.items() if level is None))
    if newly:
        print('now passing beyond %s (add these lines): %s' % (os.path.basename(options.expected), ', '.join(newly)))
    if regressions:
        print('EXPECTED TO PASS BUT FAILED: %s' % names(str(n) for n in regressions))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
