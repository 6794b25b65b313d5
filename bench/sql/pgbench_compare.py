#!/usr/bin/env python3
"""Short statements side by side: pgbench against a talvo server and a
PostgreSQL 15 cluster, one after the other on the same cores.

Both get the pgbench tables of one scale: PostgreSQL through pgbench -i,
talvo through the same tables created by hand WITH (storage = paged) and
with their primary keys (pgbench -i needs fillfactor, which talvo does not
take). talvo runs on a database file in the scratch folder, so that commits
are as durable as PostgreSQL's. Then for each server: the select-only
script (-S) and the TPC-B-like default script, each in the simple and the
prepared protocol (or those --protocols names; extended sends every
statement as drivers with parameters do: unnamed Parse, Bind, Describe,
Execute, Sync) at each client count, each for --seconds. --cpus pins both
servers to the same cores with taskset (talvo's workers fit them), and
--client-cpus pins pgbench to others. Write conflicts of the TPC-B script
under snapshot isolation fail with 40001 and are retried (--max-tries).
PostgreSQL runs with fsync on, as talvo syncs its log at commit. Every line
gives tps, the mean latency, the failed and retried transactions, and the
machine's load average at the start of the run; the machine's uptime line
is printed before and after, and the ratios of the tps at the end.

The talvo lines add the median parsing, compilation and scheduling times
of the run's statements, from the server's timing lines (scheduling: from
a statement's arrival to its first step running on a worker). The server's settings
come from the environment, e.g. STATEMENTCACHESIZE=0 for a run without
the cache of simple-protocol statements.

  bench/sql/pgbench_compare.py --binary build/talvo [--scale 10] \\
      [--clients 1 8 32] [--protocols simple prepared] [--tpcb-clients 1 8 32]
      [--seconds 20] [--cpus 0-1] [--client-cpus 2-5] [--max-tries 10]
      [--skip-postgres]

The extended protocol beside PostgreSQL on two cores, at 1 and 8 clients:

  bench/sql/pgbench_compare.py --protocols extended --clients 1 8 \\
      --tpcb-clients --cpus 0-1 --client-cpus 2-5
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(repository, 'test', 'tpch'))
from servers import PostgresServer, TalvoServer  # noqa: E402


def talvo_tables(scale):
    """The pgbench tables of a scale for talvo: paged, with primary keys, filled as pgbench -i fills them."""
    return f"""
create table pgbench_branches (bid integer not null primary key, bbalance integer, filler char(88)) with (storage = paged);
create table pgbench_tellers (tid integer not null primary key, bid integer, tbalance integer, filler char(84)) with (storage = paged);
create table pgbench_accounts (aid integer not null primary key, bid integer, abalance integer, filler char(84)) with (storage = paged);
create table pgbench_history (tid integer, bid integer, aid integer, delta integer, mtime timestamp, filler char(22)) with (storage = paged);
insert into pgbench_branches select g, 0, '' from generate_series(1, {scale}) g;
insert into pgbench_tellers select g, (g - 1) / 10 + 1, 0, '' from generate_series(1, {10 * scale}) g;
insert into pgbench_accounts select g, (g - 1) / 100000 + 1, 0, '' from generate_series(1, {100000 * scale}) g;
"""


def load_average():
    """The one-minute load average of the machine."""
    with open('/proc/loadavg') as f:
        return float(f.read().split()[0])


def uptime():
    """The machine's uptime line: its load over 1, 5 and 15 minutes."""
    return subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip()


def run_pgbench(server, options, arguments):
    """One pgbench run; returns its figures as a dict (tps, latency, failed, retried)."""
    command = ['pgbench', '-h', server.directory, '-p', str(server.port), '-U', server.user, '-n', '-T', str(options.seconds), *arguments, 'postgres']
    if options.client_cpus:
        command = ['taskset', '-c', options.client_cpus, *command]
    load = load_average()
    result = subprocess.run(command, capture_output=True, text=True)
    text = result.stdout + result.stderr
    figures = {'load': load}
    for key, pattern in (('tps', r'^tps = ([\d.]+)'), ('latency', r'^latency average = ([\d.]+) ms'), ('failed', r'^number of failed transactions: (\d+)'),
                         ('retried', r'^number of transactions retried: (\d+)'), ('processed', r'^number of transactions actually processed: (\d+)')):
        match = re.search(pattern, text, re.MULTILINE)
        figures[key] = match.group(1) if match else '-'
    if result.returncode != 0 or 'aborted' in text:
        figures['error'] = next((line for line in text.splitlines() if 'error' in line.lower()), 'pgbench failed')
    return figures


def runs(options):
    """The runs of one server: (label, pgbench arguments)."""
    listed = []
    for protocol in options.protocols:
        for clients in options.clients:
            listed.append((f'-S {protocol:8} c={clients:<3}', ['-S', '-M', protocol, '-c', str(clients), '-j', str(min(clients, options.threads))]))
    for protocol in options.protocols:
        for clients in options.tpcb_clients:
            listed.append((f'tpcb {protocol:8} c={clients:<3}', ['-M', protocol, '-c', str(clients), '-j', str(min(clients, options.threads)), '--max-tries', str(options.max_tries)]))
    return listed


def log_phases(path, start):
    """The median parsing, compilation and scheduling times in microseconds
    of the statements whose timing lines the server's log holds from offset
    start."""
    phases = ([], [], [])
    with open(path, errors='replace') as log:
        log.seek(start)
        for line in log:
            match = re.search(r'\(([\d.]+) s parsing, ([\d.]+) s compilation, ([\d.]+) s scheduling', line)
            if match:
                for times, value in zip(phases, match.groups()):
                    times.append(float(value) * 1e6)
    if not phases[0]:
        return None
    return tuple(sorted(times)[len(times) // 2] for times in phases)


def measure(server, name, options, results):
    """Runs every pgbench run against the server, printing a line each;
    for talvo with the median phase times of its timing lines."""
    log_path = getattr(server, 'log_path', None)
    for label, arguments in runs(options):
        start = os.path.getsize(log_path) if log_path else 0
        figures = run_pgbench(server, options, arguments)
        results.setdefault(label, {})[name] = figures
        line = f"{name:8} {label}  tps {figures['tps']:>12}  latency {figures['latency']:>8} ms  failed {figures['failed']:>6}  retried {figures['retried']:>6}  load {figures['load']:.1f}"
        phases = log_phases(log_path, start) if log_path else None
        if phases:
            line += f'  parsing {phases[0]:.0f} us  compilation {phases[1]:.0f} us  scheduling {phases[2]:.0f} us (medians)'
        if 'error' in figures:
            line += '  ' + figures['error']
        print(line, flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--binary', default=os.path.join(repository, 'build', 'talvo'), help='the talvo server binary')
    parser.add_argument('--scale', type=int, default=10, help='pgbench scale (default 10)')
    parser.add_argument('--clients', type=int, nargs='*', default=[1, 8, 32], help='client counts of the -S runs (none: no such run)')
    parser.add_argument('--protocols', nargs='+', default=['simple', 'prepared'], choices=['simple', 'extended', 'prepared'], help='query protocols of the -S and the TPC-B-like runs')
    parser.add_argument('--tpcb-clients', type=int, nargs='*', default=[1, 8, 32], help='client counts of the TPC-B-like runs (none: no such run)')
    parser.add_argument('--threads', type=int, default=4, help='most pgbench threads (-j)')
    parser.add_argument('--seconds', type=int, default=20, help='duration of each run')
    parser.add_argument('--max-tries', type=int, default=10, help='tries of a transaction that failed with 40001')
    parser.add_argument('--cpus', help='CPU list for taskset that both servers run on')
    parser.add_argument('--client-cpus', help='CPU list for taskset that pgbench runs on')
    parser.add_argument('--skip-postgres', action='store_true', help='measure talvo only')
    options = parser.parse_args()
    if not shutil.which('pgbench'):
        sys.exit('pgbench is not installed')

    results = {}
    scratch = tempfile.mkdtemp(prefix='pgbench-compare-')
    try:
        database = os.path.join(scratch, 'pgbench.db')
        print('machine:', uptime(), flush=True)
        talvo = TalvoServer(options.binary, arguments=[database], cpus=options.cpus)
        try:
            created = talvo.psql(arguments=['-f', '-'], input=talvo_tables(options.scale))
            if created.returncode != 0:
                sys.exit('creating the pgbench tables failed: ' + created.stderr)
            measure(talvo, 'talvo', options, results)
        finally:
            talvo.stop()
        if not options.skip_postgres:
            # As durable as talvo's commits: the scratch cluster turns fsync off by default
            postgres = PostgresServer(settings=['fsync=on'], cpus=options.cpus)
            try:
                initialised = subprocess.run(['pgbench', '-h', postgres.directory, '-p', str(postgres.port), '-U', postgres.user, '-i', '-q', '-s', str(options.scale), 'postgres'],
                                             capture_output=True, text=True)
                if initialised.returncode != 0:
                    sys.exit('pgbench -i failed: ' + initialised.stderr)
                measure(postgres, 'postgres', options, results)
            finally:
                postgres.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print('machine:', uptime(), flush=True)
    if options.skip_postgres:
        return
    print('\nrun                      talvo tps   postgres tps   talvo/postgres')
    for label, by_server in results.items():
        mine, theirs = by_server.get('talvo', {}).get('tps', '-'), by_server.get('postgres', {}).get('tps', '-')
        ratio = f'{float(mine) / float(theirs):.2f}' if mine != '-' and theirs not in ('-', '0') and float(theirs) else '-'
        print(f'{label}  {mine:>12}  {theirs:>13}  {ratio:>15}')


if __name__ == '__main__':
    main()
