#!/usr/bin/env python3
"""Runs random queries against a private talvo server and a PostgreSQL 15
reference cluster and compares their answers.

Both servers get the tables of querygen.py; every query of the seed (numbers
--first to --first + --queries - 1) runs on both. A query the reference
refuses is counted and left out. Where talvo fails, crashes, does not answer
within --timeout or answers differently (results.py says how answers
compare), the query is reduced (querygen.reductions) while the difference
persists, and the seed, number, query and reduced query are printed with a
command line that runs it again. differences.py lists where the answers may
differ on purpose, and the faults that are mended elsewhere.

CTest runs a few hundred queries in each compilation mode; a longer run by
hand, e.g.:
  test/differential/differential_test.py --binary build/talvo --mode C \\
      --seed 7 --queries 10000 --report /tmp/c.jsonl
Exit status: 0 all agree, 1 a difference, 77 skipped (PostgreSQL 15 or
psycopg2 missing, unless the CI variable is set, which turns the skip into a
failure).
"""
import argparse
import collections
import json
import os
import sys
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(0, os.path.join(here, '..', 'tpch'))
import differences  # noqa: E402
import querygen  # noqa: E402
import results  # noqa: E402
from servers import POSTGRES_BINARIES, PostgresServer, TalvoServer  # noqa: E402

SKIPPED = 77


class Outcome:
    """What a server answered to one query."""

    def __init__(self):
        self.rows = []
        self.types = []
        self.sqlstate = None
        self.message = None
        self.crashed = False
        self.timed_out = False

    @property
    def ok(self):
        return self.sqlstate is None and not self.crashed and not self.timed_out

    def category(self):
        if self.crashed:
            return 'crash'
        if self.timed_out:
            return 'timeout'
        if self.sqlstate is not None:
            return 'error %s: %s' % (self.sqlstate, (self.message or '').strip().splitlines()[0] if self.message else '')
        return 'answer'

    def full_message(self, max_lines=40):
        """The whole text of a failure (an error's lines after the first carry
        its detail, such as a compiler's diagnostics), bounded; None when the
        first line says all."""
        lines = (self.message or '').strip().splitlines()
        if len(lines) < 2:
            return None
        return '\n'.join(lines[:max_lines] + (['...'] if len(lines) > max_lines else []))


class Session:
    """A connection to a server that reads every value as text and cancels
    a statement past its time."""

    def __init__(self, server, setup=()):
        import psycopg2
        import psycopg2.extensions
        self.psycopg2 = psycopg2
        self.server = server
        self.connection = psycopg2.connect(host=server.directory, port=server.port, user=server.user, dbname='postgres')
        self.connection.autocommit = True
        oids = (16, 17, 18, 19, 20, 21, 23, 25, 26, 114, 700, 701, 1042, 1043, 1082, 1083, 1114, 1184, 1186, 1266, 1560,
                1562, 1700, 3802)
        text = psycopg2.extensions.new_type(oids, 'TEXT_AS_IS', lambda value, cursor: value)
        psycopg2.extensions.register_type(text, self.connection)
        for statement in setup:
            self.execute(statement)

    def execute(self, sql):
        with self.connection.cursor() as cursor:
            cursor.execute(sql)

    def run(self, sql, timeout):
        outcome = Outcome()
        timer = threading.Timer(timeout, self.connection.cancel)
        timer.start()
        try:
            with self.connection.cursor() as cursor:
                cursor.execute(sql)
                outcome.types = [d.type_code for d in cursor.description] if cursor.description else []
                outcome.rows = [tuple(row) for row in cursor.fetchall()] if cursor.description else []
        except (self.psycopg2.OperationalError, self.psycopg2.InterfaceError) as e:
            if getattr(e, 'pgcode', None) == '57014':
                outcome.timed_out = True
            elif getattr(e, 'pgcode', None):
                outcome.sqlstate, outcome.message = e.pgcode, e.pgerror
            else:
                outcome.crashed = True
                outcome.message = str(e)
        except self.psycopg2.Error as e:
            outcome.sqlstate, outcome.message = e.pgcode or '?????', e.pgerror or str(e)
        finally:
            timer.cancel()
        return outcome

    def close(self):
        try:
            self.connection.close()
        except Exception:
            pass


class Run:
    """One run over the queries of a seed in one compilation mode."""

    def __init__(self, options):
        self.options = options
        self.reference = None
        self.talvo_server = None
        self.talvo = None
        self.counts = collections.Counter()
        self.differing = []
        self.report = open(options.report, 'a') if options.report else None

    # -- servers --------------------------------------------------------

    def start_reference(self):
        self.reference_server = PostgresServer()
        self.reference = Session(self.reference_server, ["SET statement_timeout = '60s'"])
        for statement in querygen.schema_statements():
            self.reference.execute(statement)

    def start_talvo(self):
        settings = dict(self.options.settings)
        if self.options.mode:
            settings['compilationmode'] = self.options.mode
        self.talvo_server = TalvoServer(self.options.binary, settings=settings)
        self.talvo = Session(self.talvo_server)
        for statement in querygen.schema_statements():
            self.talvo.execute(statement)

    def restart_talvo(self):
        if self.talvo:
            self.talvo.close()
        if self.talvo_server:
            self.talvo_server.stop()
        self.start_talvo()

    def stop(self):
        for session in (self.talvo, self.reference):
            if session:
                session.close()
        for server in (self.talvo_server, getattr(self, 'reference_server', None)):
            if server:
                server.stop()
        if self.report:
            self.report.close()

    # -- queries --------------------------------------------------------

    def run_talvo(self, sql):
        outcome = self.talvo.run(sql, self.options.timeout)
        if outcome.crashed or not self.talvo_server.alive():
            outcome.crashed = True
            outcome.message = (outcome.message or '') + '\n' + self.talvo_server.log_tail(10)
            self.restart_talvo()
        elif outcome.timed_out:
            # The statement may go on running: a fresh server serves the rest
            self.restart_talvo()
        return outcome

    def judge(self, tree, reference, actual):
        """The difference between the answers, or None."""
        if not actual.ok:
            return actual.category()
        kinds = [results.kind_of(t) for t in reference.types]
        inexact = [x for _, x in tree.columns()]
        order = [key - 1 for key, _, _ in tree.order if isinstance(key, int)]
        if len(actual.types) != len(reference.types):
            return 'talvo answers %d columns, the reference %d' % (len(actual.types), len(reference.types))
        return results.difference(reference.rows, actual.rows, kinds, inexact, order)

    def check(self, tree):
        """(reference outcome, talvo outcome, difference) of a query tree;
        the difference is None where they agree or the reference refuses."""
        sql = tree.render()
        reference = self.reference.run(sql, self.options.timeout)
        if not reference.ok:
            return reference, None, None
        actual = self.run_talvo(sql)
        return reference, actual, self.judge(tree, reference, actual)

    def reduce(self, tree, actual):
        """The smallest variant of the tree that still differs the same way
        (a wrong answer, or the same failure), within --reduce-steps runs."""
        wanted = 'answer' if actual.ok else actual.category()
        steps = 0
        progress = True
        while progress and steps < self.options.reduce_steps:
            progress = False
            for candidate in querygen.reductions(tree):
                if steps >= self.options.reduce_steps:
                    break
                steps += 1
                reference, outcome, difference = self.check(candidate)
                if difference is not None and (outcome.ok if wanted == 'answer' else outcome.category() == wanted):
                    tree = candidate
                    progress = True
                    break
        return tree

    def run(self):
        options = self.options
        started = time.monotonic()
        for number in range(options.first, options.first + options.queries):
            if options.progress and number > options.first and (number - options.first) % options.progress == 0:
                self.print_progress(number, started)
            tree = querygen.generate(options.seed, number)
            sql = tree.render()
            reference, actual, difference = self.check(tree)
            if not reference.ok:
                self.counts['refused by the reference'] += 1
                if options.verbose:
                    print('query %d refused by the reference: %s\n  %s' % (number, reference.category(), sql), flush=True)
                self.record(number, sql, 'refused by the reference', reference.category())
                continue
            if difference is None:
                self.counts['agree'] += 1
                self.record(number, sql, 'agree')
                continue
            category = 'wrong answer' if actual.ok else actual.category()
            self.counts['differ'] += 1
            reduced = tree if (actual.timed_out or not options.reduce_steps) else self.reduce(tree, actual)
            reduced_sql = reduced.render()
            if reduced_sql != sql:
                _, again, reduced_difference = self.check(reduced)
                if reduced_difference is not None:
                    difference = reduced_difference
            self.differing.append((number, category))
            message = actual.full_message()
            self.record(number, sql, category, difference, reduced_sql, message)
            print('\nDIFFERENCE seed %s query %d (%s): %s\n  query: %s\n  reduced: %s\n  %s\n  again: %s%s' % (
                options.seed, number, self.mode_name(), category, sql, reduced_sql, difference,
                self.command_line(number), '\n  message:\n    ' + message.replace('\n', '\n    ') if message else ''), flush=True)
        seconds = time.monotonic() - started
        print('\n%s, seed %s, queries %d to %d: %d agree, %d differ, %d refused by the reference (%.0f s)' % (
            self.mode_name(), options.seed, options.first, options.first + options.queries - 1, self.counts['agree'],
            self.counts['differ'], self.counts['refused by the reference'], seconds))
        by_category = collections.Counter(category for _, category in self.differing)
        for category, count in by_category.most_common():
            print('  %4d  %s' % (count, category))
        return not self.differing

    def print_progress(self, number, started):
        print('... %d queries, %s (%.0f s)' % (number - self.options.first, dict(self.counts), time.monotonic() - started), flush=True)

    def record(self, number, sql, verdict, detail=None, reduced=None, message=None):
        if self.report:
            self.report.write(json.dumps({'mode': self.mode_name(), 'seed': self.options.seed, 'number': number, 'verdict': verdict,
                                          'detail': detail, 'query': sql, 'reduced': reduced, 'message': message}) + '\n')
            self.report.flush()

    def mode_name(self):
        name = 'mode ' + (self.options.mode or 'default')
        for setting, value in self.options.settings:
            name += ' %s=%s' % (setting, value)
        return name

    def command_line(self, number):
        words = [sys.argv[0], '--binary', self.options.binary, '--seed', str(self.options.seed), '--first', str(number), '--queries', '1']
        if self.options.mode:
            words += ['--mode', self.options.mode]
        for setting, value in self.options.settings:
            words += ['--setting', '%s=%s' % (setting, value)]
        return ' '.join(words)


def setting(text):
    name, _, value = text.partition('=')
    if not name or not value:
        raise argparse.ArgumentTypeError('expected name=value')
    return name, value


def skip(reason):
    """Skips for a missing dependency, or fails under CI (CI set to anything
    but empty, 0 or false), which installs every dependency."""
    if os.environ.get('CI', '') not in ('', '0', 'false'):
        print('cannot run: %s (CI needs it)' % reason)
        return 1
    print('skipped: ' + reason)
    return SKIPPED


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', required=True, help='the talvo server binary')
    parser.add_argument('--mode', help='the server\'s compilation mode (the compilationmode setting), e.g. DestinationDriven')
    parser.add_argument('--setting', dest='settings', type=setting, action='append', default=[],
                        help='a further server setting, name=value (repeatable)')
    parser.add_argument('--seed', default='1', help='the seed of the queries')
    parser.add_argument('--first', type=int, default=0, help='the number of the first query')
    parser.add_argument('--queries', type=int, default=300, help='how many queries to run')
    parser.add_argument('--timeout', type=float, default=60, help='seconds a query may take on either server')
    parser.add_argument('--reduce-steps', type=int, default=300, help='runs spent reducing one difference (0: none)')
    parser.add_argument('--include-known-faults', action='store_true', help='also write the shapes of the known faults')
    parser.add_argument('--report', help='append one JSON line per query to this file')
    parser.add_argument('--progress', type=int, default=0, help='print the counts every this many queries')
    parser.add_argument('--verbose', action='store_true', help='print the queries the reference refuses')
    parser.add_argument('--print', dest='print_only', action='store_true', help='only print the queries')
    options = parser.parse_args()
    if options.include_known_faults:
        differences.include_known_faults()
    if options.print_only:
        for number in range(options.first, options.first + options.queries):
            print('-- query %d\n%s;' % (number, querygen.generate(options.seed, number).render()))
        return 0
    try:
        import psycopg2  # noqa: F401
    except ImportError:
        return skip('no psycopg2 for %s' % sys.executable)
    if not os.access(POSTGRES_BINARIES + 'initdb', os.X_OK):
        return skip('no PostgreSQL 15 in ' + POSTGRES_BINARIES)
    print(differences.describe(), flush=True)
    run = Run(options)
    try:
        run.start_reference()
        run.start_talvo()
        return 0 if run.run() else 1
    finally:
        run.stop()


if __name__ == '__main__':
    sys.exit(main())
