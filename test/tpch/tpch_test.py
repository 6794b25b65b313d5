#!/usr/bin/env python3
"""Runs the 22 TPC-H queries through a private talvo server and compares
each result, rows in order, with the reference answer.

The server runs on an in-memory database with the given number of workers;
the schema is created and the tables loaded with psql \\copy, then every
query runs through psql in the answer format and compare.py judges it.
The queries listed in passing.txt must pass: the run fails when one of them
does not. The others are reported, and those that now pass are named so
that the list can grow. A query that kills the server is reported as such;
the server is restarted and the tables loaded again for the rest.

By hand, e.g. at scale 0.1 from another copy of the material:
  TALVO_TPCH_DIR=/path/to/tpch TALVO_TPCH_SCALE=sf0.1 \\
      test/tpch/tpch_test.py --binary build/talvo --parallel 8
Exit status: 0 passed, 1 failed, 77 skipped (psql or zstd missing, unless
the CI variable is set, which turns the skip into a failure).
"""
import argparse
import os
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


def read_expectations(path):
    """The query numbers of a list file, one a line; '#' starts a comment."""
    expected = set()
    with open(path) as f:
        for line in f:
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if len(words) != 1 or not words[0].isdigit():
                raise RuntimeError('%s: cannot read the line "%s"' % (path, line.strip()))
            expected.add(int(words[0]))
    return expected


class Run:
    """One run over the queries; keeps the server and reloads it after a crash."""

    def __init__(self, options, scratch):
        self.options = options
        self.scratch = scratch
        self.server = None

    def start(self):
        settings = dict(self.options.setting)
        if self.options.mode:
            settings['compilationmode'] = self.options.mode
        self.server = TalvoServer(self.options.binary, self.options.parallel, settings=settings)
        started = time.monotonic()
        load_tpch(self.server, self.options.material, self.options.scale, os.path.join(self.scratch, 'tables'), timeout=self.options.timeout * 4)
        print('loaded %s in %.1f s (server with %s workers%s%s)' % (self.options.scale, time.monotonic() - started, self.options.parallel,
                                                                  ', compilation mode ' + self.options.mode if self.options.mode else '',
                                                                  ''.join(', %s=%s' % item for item in self.options.setting)), flush=True)

    def stop(self):
        if self.server:
            self.server.stop()
            self.server = None

    def check(self, number, query_file):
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
        compared = subprocess.run([sys.executable, os.path.join(material, 'compare.py'), answer, result_path], capture_output=True, text=True)
        if compared.returncode == 0:
            return True, 'OK in %.2f s' % seconds
        return False, first_line(compared.stdout + compared.stderr)

    def run_query(self, number):
        """Runs one query; returns whether it passed and what happened."""
        return self.check(number, os.path.join(self.options.material, 'queries', '%d.sql' % number))


def setting_pair(text):
    """A NAME=VALUE argument as the pair (name, value)."""
    name, equals, value = text.partition('=')
    if not equals or not name:
        raise argparse.ArgumentTypeError('expected NAME=VALUE, got "%s"' % text)
    return name, value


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
    parser.add_argument('--mode', help='the server\'s compilation mode (the compilationmode setting), e.g. DestinationDriven')
    parser.add_argument('--setting', action='append', default=[], type=setting_pair, metavar='NAME=VALUE',
                        help='a further server setting, e.g. forceupgrade=1 (repeatable)')
    parser.add_argument('--timeout', type=int, default=300, help='seconds per query (default 300)')
    parser.add_argument('queries', nargs='*', type=int, help='queries to run (default all 22)')
    options = parser.parse_args()
    if not options.binary:
        parser.error('no server binary: give --binary or set TALVO_BINARY')
    options.material = os.path.abspath(options.material)
    if missing := missing_tools():
        print('cannot run TPC-H without ' + ' and '.join(missing))
        # A missing dependency fails under CI (CI set to anything but empty,
        # 0 or false), which installs every dependency
        return 1 if os.environ.get('CI', '') not in ('', '0', 'false') else SKIPPED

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
            passed, what = run.run_query(number)
            reached[number] = passed
            print('Q%-2d %-4s %s' % (number, 'OK' if passed else 'FAIL', what), flush=True)
    except RuntimeError as e:
        print('cannot run TPC-H: %s' % e)
        return 1
    finally:
        run.stop()
        shutil.rmtree(scratch, ignore_errors=True)

    def names(numbers):
        return ' '.join(str(n) for n in sorted(numbers)) or '-'
    regressions = [n for n, passed in reached.items() if n in expected and not passed]
    newly = [n for n, passed in reached.items() if passed and n not in expected]
    print('passed: %s' % names(n for n, passed in reached.items() if passed))
    print('failed: %s' % names(n for n, passed in reached.items() if not passed))
    if newly:
        print('now passing beyond %s (add these lines): %s' % (os.path.basename(options.expected), ', '.join(map(str, sorted(newly)))))
    if regressions:
        print('EXPECTED TO PASS BUT FAILED: %s' % names(regressions))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
