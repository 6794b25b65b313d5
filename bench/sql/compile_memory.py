#!/usr/bin/env python3
"""Resident size of the server over many short queries, per compilation mode.

Starts a private talvo server on an in-memory database for each --mode,
creates a small table, and runs --queries short queries (each a different
text, so that every one is compiled anew) in one session, in rounds; after
each round it prints the server's resident set size (VmRSS of
/proc/PID/status). A backend that keeps something per query (code, symbol
tables, compiler contexts) makes the size grow with the rounds; a flat line
after the first rounds means what a query compiles is released when it
ends.

  bench/sql/compile_memory.py --binary build/talvo --mode Interpreted \\
      --mode DestinationDriven --mode Optimized [--queries 1000 --rounds 10]
"""
import argparse
import os
import sys

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
sys.path.insert(0, os.path.join(repository, 'bench', 'sql'))
from servers import TalvoServer  # noqa: E402
from tpch_bench import COMPILATION_MODES, check_mode, mode_name  # noqa: E402


def resident_kib(pid):
    """The resident set size of a process in KiB."""
    with open('/proc/%d/status' % pid) as status:
        for line in status:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    raise RuntimeError('no VmRSS for process %d' % pid)


def run_script(server, script, timeout=None):
    """Runs the statements of a script in one session; raises on an error."""
    result = server.psql(arguments=['-f', '-'], input=script, timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError('the script failed: ' + result.stderr.strip()[:500])


def measure(server, label, options):
    """Runs the rounds and prints the resident size after each."""
    run_script(server, 'create table m (a bigint, b bigint, c text);\n'
                       'insert into m select g, g % 97, \'v\' || g from generate_series(1, 10000) g;\n')
    per_round = max(1, options.queries // options.rounds)
    sizes = [resident_kib(server.process.pid)]
    print('%s: before %8d KiB' % (label, sizes[0]), flush=True)
    number = 0
    for round_number in range(1, options.rounds + 1):
        script = []
        for _ in range(per_round):
            number += 1
            # A new constant each time: a new text, a new compilation
            script.append('select count(*), sum(a + %d), max(c) from m where b = %d;' % (number, number % 97))
        run_script(server, '\n'.join(script) + '\n', timeout=options.timeout)
        sizes.append(resident_kib(server.process.pid))
        print('%s: after %5d queries %8d KiB' % (label, number, sizes[-1]), flush=True)
    first = sizes[min(1, len(sizes) - 1)]
    print('%s: growth from the first round to the last: %+d KiB over %d queries'
          % (label, sizes[-1] - first, number - per_round), flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary (default build/talvo)')
    parser.add_argument('--parallel', type=int, default=4, help='talvo workers (default 4)')
    parser.add_argument('--queries', type=int, default=1000, help='queries in all (default 1000)')
    parser.add_argument('--rounds', type=int, default=10, help='rounds to split them into (default 10)')
    parser.add_argument('--timeout', type=int, default=600, help='seconds for one round (default 600)')
    parser.add_argument('--mode', action='append', dest='modes', type=mode_name, default=[],
                        help='a compilation mode by name or key; repeat for one server per mode; default the server default')
    options = parser.parse_args()
    for mode in options.modes or [None]:
        settings = {'compilationmode': COMPILATION_MODES[mode]} if mode else {}
        with TalvoServer(options.binary, options.parallel, settings=settings) as server:
            if mode:
                check_mode(server, mode)
            measure(server, 'talvo:' + (mode or 'default'), options)
    return 0


if __name__ == '__main__':
    sys.exit(main())
