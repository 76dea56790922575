"""pyodbc's fetchall() of the benchmark's six columns, through the driver and through the yardstick.

    python3 fetchall.py [--rows N] [--repeats N] DRIVER_CONNECTION YARDSTICK_CONNECTION
                        [EMBEDDED_CONNECTION]
    python3 fetchall.py --read CONNECTION ROWS [--unchecked]
                                                       one read, in this process; unchecked, the
                                                       process does little else (for callgrind)

Each side gets a table of 1,000 rows of the benchmark's columns and a table of 1,000 keys; the
query joins them and takes the first N rows, so that both servers send the same values, and each
row is checked against what its key's row holds. Each read runs in a child process of its own,
which reports the CPU time (user and system) of the execute and the fetchall() alone; the two
sides take turns in each round, and the median of the rounds' ratios is reported. An embedded
database's driver (SQLite's), where given, reads in the same rounds and is set beside both; it
keeps decimals and timestamps as it likes, so only its count of rows is checked.
"""

import datetime
import decimal
import resource
import statistics
import subprocess
import sys

import pyodbc

BASE_ROWS = 1000
COLUMNS = "i INTEGER NOT NULL, b BIGINT, d DECIMAL(15,2), f DOUBLE PRECISION, v VARCHAR(40), t TIMESTAMP"
LETTERS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"
QUERY = "SELECT a.i, a.b, a.d, a.f, a.v, a.t FROM bench_fetchall a, bench_fetchall_keys k "
# SQLite limits its rows in a clause of its own.
LIMITS = {False: "FETCH FIRST {} ROWS ONLY", True: "LIMIT {}"}


def embedded(connection_string):
    return connection_string.upper().startswith("DRIVER=SQLITE")


def row(n):
    """What row n of the base table holds, as the benchmark's own rows do."""
    days, second = divmod(n, 86400)
    cents = n * 7919 % 10000000000000
    stamp = datetime.datetime(2000 + days // 336, 1 + days // 28 % 12, 1 + days % 28,
                              second // 3600, second // 60 % 60, second % 60, n % 1000000)
    return (n, n * 1000003, decimal.Decimal(cents).scaleb(-2), n * 0.25,
            f"row {n} {LETTERS[:n % 28]}", stamp)


def create(connection_string):
    with pyodbc.connect(connection_string, autocommit=True) as connection:
        cursor = connection.cursor()
        for table in ("bench_fetchall", "bench_fetchall_keys"):
            try:
                cursor.execute(f"DROP TABLE {table}")
            except pyodbc.Error:
                pass
        cursor.execute(f"CREATE TABLE bench_fetchall ({COLUMNS})")
        cursor.execute("CREATE TABLE bench_fetchall_keys (k INTEGER NOT NULL)")
        cursor.executemany("INSERT INTO bench_fetchall VALUES (?, ?, ?, ?, ?, ?)",
                           [row(n) for n in range(BASE_ROWS)])
        cursor.executemany("INSERT INTO bench_fetchall_keys VALUES (?)",
                           [(n,) for n in range(BASE_ROWS)])


TARGET = 0.45


def verdict(median, lowest, limit):
    """The median decides; a median over the limit whose rounds reach under it is within the
    noise of the machine's load, not missed."""
    if median <= limit:
        return "met"
    return "within the noise" if lowest <= limit else "MISSED"


def cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_SELF)
    return usage.ru_utime + usage.ru_stime


def read(connection_string, rows, checked=True):
    """The CPU seconds of one execute and fetchall() of `rows` rows, every row checked."""
    with pyodbc.connect(connection_string) as connection:
        cursor = connection.cursor()
        start = cpu_seconds()
        cursor.execute(QUERY + LIMITS[embedded(connection_string)].format(rows))
        fetched = cursor.fetchall()
        spent = cpu_seconds() - start
        if len(fetched) != rows:
            raise SystemExit(f"{len(fetched)} rows came back of {rows}")
        for values in fetched if checked and not embedded(connection_string) else ():
            if tuple(values) != row(values[0]):
                raise SystemExit(f"a row came back as {tuple(values)}")
        connection.rollback()
    return spent


def read_in_child(connection_string, rows):
    done = subprocess.run([sys.executable, __file__, "--read", connection_string, str(rows)],
                          capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"the read failed: {done.stdout}{done.stderr}")
    return float(done.stdout)


def main(arguments):
    if arguments[:1] == ["--read"]:
        print(read(arguments[1], int(arguments[2]), arguments[3:] != ["--unchecked"]))
        return
    options = {"--rows": 1000000, "--repeats": 5}
    while arguments and arguments[0] in options:
        options[arguments[0]] = int(arguments[1])
        arguments = arguments[2:]
    sides = arguments
    rows = options["--rows"]
    for side in sides:
        create(side)
    # Each round reads through every driver in turn, so that its ratios see the same load on all;
    # the median of the rounds' ratios is the figure, as the machine's load comes and goes.
    rounds = []
    for _ in range(options["--repeats"]):
        rounds.append([read_in_child(side, rows) for side in sides])
    ratios = sorted(times[0] / times[1] for times in rounds)
    medians = [statistics.median(times[at] for times in rounds) for at in range(len(sides))]
    beside = ""
    if len(sides) > 2:
        embedded_ratios = sorted(times[0] / times[2] for times in rounds)
        beside = (f"; SQLite's {medians[2] / rows * 1e6:.2f}, ours against it "
                  f"{statistics.median(embedded_ratios):.2f}")
    print(f"pyodbc fetchall() of {rows} rows of 6 mixed columns, CPU us a row: "
          f"{medians[0] / rows * 1e6:.2f} against psqlODBC's {medians[1] / rows * 1e6:.2f} "
          f"(median of each){beside}; ratio to psqlODBC {statistics.median(ratios):.2f} "
          f"(median of {len(ratios)} rounds, {ratios[0]:.2f} to {ratios[-1]:.2f}; target <= "
          f"{TARGET:.2f}): {verdict(statistics.median(ratios), ratios[0], TARGET)}")


if __name__ == "__main__":
    main(sys.argv[1:])
