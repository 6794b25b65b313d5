"""Servers for the scripts that drive SQL through psql: a private talvo
server on an in-memory database, and a PostgreSQL 15 reference cluster, each
in a temporary directory and listening on a socket there. The TPC-H test and
the benchmarks under bench/ share them."""
import os
import re
import shutil
import statistics
import socket
import subprocess
import tempfile
import time

POSTGRES_BINARIES = '/usr/lib/postgresql/15/bin/'


def free_port():
    """A TCP port on the loopback address that is free right now."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Server:
    """What both servers share: the socket directory, port and user, and psql."""
    name = 'server'

    def __init__(self):
        self.directory = tempfile.mkdtemp(prefix='talvo-%s-' % self.name)
        self.port = free_port()
        self.user = 'postgres'

    def psql_command(self, *arguments, stop_on_error=True):
        """A psql command line connected to the server, without ~/.psqlrc,
        stopping at the first error unless told otherwise."""
        stop = ['-v', 'ON_ERROR_STOP=1'] if stop_on_error else []
        return ['psql', '-X', '-q', *stop, '-h', self.directory, '-p', str(self.port), '-U', self.user, '-d', 'postgres', *arguments]

    def psql(self, sql=None, arguments=(), input=None, timeout=None, stop_on_error=True):
        """Runs psql with the SQL text (or the arguments alone, reading
        input); returns the completed process with its output as text."""
        command = self.psql_command(*arguments, *(['-c', sql] if sql is not None else []), stop_on_error=stop_on_error)
        return subprocess.run(command, input=input, capture_output=True, text=True, timeout=timeout)

    def check(self, sql, timeout=None):
        """Runs the SQL text and raises with psql's message when it fails."""
        result = self.psql(sql, timeout=timeout)
        if result.returncode != 0:
            raise RuntimeError('%s failed on %s: %s' % (self.name, sql.strip()[:200], result.stderr.strip()))
        return result.stdout

    def alive(self):
        return True

    def wait_until_answering(self, seconds=60):
        """Waits, bounded, until a query succeeds; False when it never does
        or the server stopped."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline and self.alive():
            try:
                if self.psql('select 1', timeout=10).returncode == 0:
                    return True
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.1)
        return False

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.stop()


class TalvoServer(Server):
    """A talvo server process on an in-memory database with the given number
    of workers (the PARALLEL setting), its log in its directory; settings
    maps further server settings to their values, given to the process as
    their environment overrides (the name in upper case); cpus, a CPU list
    for taskset, pins the process (its workers then fit those cores)."""
    name = 'talvo'

    def __init__(self, binary, parallel=None, arguments=(), settings=None, cpus=None):
        super().__init__()
        self.binary = os.path.abspath(binary)
        self.parallel = parallel
        self.arguments = list(arguments)
        self.settings = dict(settings or {})
        self.cpus = cpus
        self.process = None
        self.start()

    @property
    def log_path(self):
        return os.path.join(self.directory, 'server.log')

    def start(self):
        """(Re)starts the server on a new port; raises when it does not answer."""
        self.port = free_port()
        environment = dict(os.environ)
        if self.parallel is not None:
            environment['PARALLEL'] = str(self.parallel)
        for setting, value in self.settings.items():
            environment[setting.upper()] = str(value)
        with open(self.log_path, 'a') as log:
            pinned = ['taskset', '-c', self.cpus] if self.cpus else []
            self.process = subprocess.Popen([*pinned, self.binary, '--port=%d' % self.port, '--pgSocketDir=' + self.directory, '--address=127.0.0.1', *self.arguments],
                                            cwd=self.directory, env=environment, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        if not self.wait_until_answering():
            raise RuntimeError('the server did not start; its log:\n' + self.log_tail())

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def log_tail(self, lines=30):
        try:
            with open(self.log_path, errors='replace') as log:
                return ''.join(log.readlines()[-lines:])
        except OSError:
            return ''

    def kill(self):
        if self.alive():
            self.process.kill()
        if self.process is not None:
            self.process.wait()

    def stop(self):
        self.kill()
        shutil.rmtree(self.directory, ignore_errors=True)


class PostgresServer(Server):
    """A PostgreSQL 15 cluster created for the run, run as the postgres user
    when we are root (the server refuses root), stopped and removed at the
    end; settings are name=value texts, parallel the workers a plan may use,
    cpus a CPU list for taskset that pins the server and its backends."""
    name = 'postgres'

    def __init__(self, parallel=None, settings=(), cpus=None):
        if not os.access(POSTGRES_BINARIES + 'initdb', os.X_OK):
            raise RuntimeError('no PostgreSQL 15 installed in ' + POSTGRES_BINARIES)
        super().__init__()
        self.user = 'talvo'
        self.run_as = []
        if os.geteuid() == 0:
            subprocess.run(['chown', 'postgres', self.directory], check=True)
            self.run_as = ['runuser', '-u', 'postgres', '--']
        self.data = os.path.join(self.directory, 'data')
        self.started = False
        self.pg(['initdb', '-A', 'trust', '-U', self.user, '-E', 'UTF8', '--no-locale', '-D', self.data])
        options = "-k %s -p %d -c listen_addresses='' -c fsync=off" % (self.directory, self.port)
        if parallel is not None:
            # Parallel plans with up to as many workers as asked for
            settings = ['max_parallel_workers_per_gather=%d' % parallel, 'max_parallel_workers=%d' % parallel,
                        'max_worker_processes=%d' % max(8, parallel), *settings]
        for setting in settings:
            options += ' -c ' + setting
        self.pg(['pg_ctl', '-w', '-t', '60', '-D', self.data, '-l', os.path.join(self.directory, 'server.log'), '-o', options, 'start'], cpus=cpus)
        self.started = True
        if not self.wait_until_answering():
            raise RuntimeError('the PostgreSQL server did not answer')

    def pg(self, command, cpus=None):
        pinned = ['taskset', '-c', cpus] if cpus else []
        result = subprocess.run(pinned + self.run_as + [POSTGRES_BINARIES + command[0], *command[1:]], capture_output=True, text=True)
        if result.returncode != 0:
            raise RuntimeError('%s failed: %s' % (command[0], result.stdout + result.stderr))

    def stop(self):
        if self.started:
            self.pg(['pg_ctl', '-w', '-m', 'immediate', '-D', self.data, 'stop'])
            self.started = False
        shutil.rmtree(self.directory, ignore_errors=True)


def load_tpch(server, material, scale, scratch, timeout=None, server_side=False):
    """Creates the TPC-H schema on the server and loads a scale with psql
    \\copy: load.sh of the material unpacks the tables into scratch and
    prints the copy commands. With server_side the server reads the files
    itself (COPY FROM a file), which a COPY FROM STDIN holding its whole
    input in memory cannot do past the statement's memory limit."""
    with open(os.path.join(material, 'schema.sql')) as schema:
        result = server.psql(arguments=['-f', '-'], input=schema.read(), timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError('creating the schema failed: ' + result.stderr.strip())
    unpacked = subprocess.run(['sh', os.path.join(material, 'load.sh'), scale, scratch], capture_output=True, text=True)
    if unpacked.returncode != 0:
        raise RuntimeError('load.sh failed: ' + unpacked.stderr.strip())
    commands = unpacked.stdout
    if server_side:
        commands = re.sub(r'^\\copy (.*)$', r'copy \1;', commands, flags=re.M)
    result = server.psql(arguments=['-f', '-'], input=commands, timeout=timeout)
    if result.returncode != 0:
        raise RuntimeError('loading %s failed: %s' % (scale, result.stderr.strip()))


def run_answer_format(server, query_file, timeout=None):
    """Runs a query file with its result in the answer format (tab-separated
    with a header line, NULL as \\N); returns the completed psql process and
    the first error, empty when there was none. Every statement runs, so
    that a failed query still drops the view it created."""
    result = server.psql(arguments=['-A', '-F', '\t', '-P', 'null=\\N', '-P', 'footer=off', '-f', query_file], timeout=timeout, stop_on_error=False)
    return result, psql_error(result)


def psql_error(result):
    """The first error a psql run reported, without psql's prefix; empty when
    it reported none and succeeded."""
    errors = [re.sub(r'^.*?(ERROR|FATAL): +', r'\1: ', line) for line in result.stderr.splitlines() if re.search(r'(ERROR|FATAL):', line)]
    if errors:
        return errors[0]
    return '' if result.returncode == 0 else first_line(result.stderr) or 'psql exited with %d' % result.returncode


def time_runs(server, sql, runs, timeout=None):
    """Runs the SQL text once to warm up, then runs more times, all in one
    session with psql's \\timing; returns the seconds of each timed run (a
    run's statements summed) and the unaligned output of the warm-up run."""
    marker = '@@end of run@@'
    statement = sql.rstrip()
    statement += '' if statement.endswith(';') else ';'
    script = '\\timing on\n' + ''.join(statement + '\n\\echo ' + marker + '\n' for _ in range(runs + 1))
    result = server.psql(arguments=['-A', '-t', '-f', '-'], input=script, timeout=timeout)
    if error := psql_error(result):
        raise RuntimeError(error)
    outputs = result.stdout.split(marker + '\n')[:runs + 1]
    seconds = [sum(float(ms) for ms in re.findall(r'^Time: ([0-9.]+) ms', output, re.M)) / 1000 for output in outputs]
    rows = [line for line in outputs[0].splitlines() if not line.startswith('Time: ')]
    return seconds[1:], rows


def median_run(server, label, name, sql, runs, timeout=None):
    """Times the SQL text as time_runs does; returns the median seconds and
    the rows of the warm-up run, or prints the error under the label and
    the workload's name and returns None."""
    try:
        seconds, rows = time_runs(server, sql, runs, timeout=timeout)
    except RuntimeError as e:
        print('%-8s %-40s error: %s' % (label, name, e), flush=True)
        return None
    return statistics.median(seconds), rows


def first_line(text):
    """The first line of a text that is not blank; empty when none is."""
    lines = [line for line in text.strip().splitlines() if line.strip()]
    return lines[0] if lines else ''
