"""The per-call figures of each driver side by side: instructions counted by callgrind inside the
driver's own exports, every driver reached through the driver manager by the same programs.

    python3 counts.py FOLDER ROWS NAME=CONNECTION [NAME=CONNECTION ...]
    python3 counts.py --exports OUT UNITS


The first driver is the one measured, the others its yardsticks. For each one, FOLDER's
zn8callsmanaged fills a table of ROWS keys and reads it a row at a time (nothing bound, the key
bound, the key read by SQLGetData) and in rowsets of 1,000, and zn8managed runs the benchmark's
prepared one-row query (execute, fetch, close) 500 times and a connect and disconnect 20 times.
Only what runs inside the driver's object is counted, the driver manager's own work around each
call left out alike for all, but for the connect, whose whole process is counted too.
Each figure is printed beside the others with its target.

With --exports, the driver's exports in a callgrind output file that a run of UNITS units of work
left are printed a unit: each that took 50 instructions or more, all of them together, and the
whole process.
"""

import os
import re
import subprocess
import sys
import tempfile

# Each driver's object, as callgrind names it, by the name the odbcinst.ini gives the driver.
OBJECTS = {"zn8cli": "libzn8cli", "sqlite": "libsqlite3odbc", "postgres": "psqlodbc"}
# An embedded database's engine, which runs inside its driver's calls: the work that a server does
# for the other drivers, counted apart.
ENGINE = "libsqlite3.so"
NAMES = {"zn8cli": "zn8cli", "sqlite": "SQLite", "postgres": "psqlODBC"}


def exports(out, obj):
    """The instructions of each of the object's exports in a callgrind output file, inclusive, as
    called from outside the object. The file is read itself: callgrind_annotate merges functions of
    one name, and the driver manager's exports have the driver's names."""
    names, objects, owner, costs = {}, {}, {}, {}
    current = callee_object = callee = None
    caller = None

    def named(kind, text):
        match = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not match:
            return text
        table = objects if kind == "ob" else names
        if match.group(2) is not None:
            table[match.group(1)] = match.group(2)
        return match.group(1)

    pending = False
    with open(out, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if pending:
                pending = False
                fields = line.split()
                into = objects.get(callee_object, "")
                source = objects.get(owner.get(caller), "")
                if len(fields) >= 2 and obj in into and obj not in source:
                    name = names.get(callee, "")
                    if name.startswith("SQL"):
                        costs[name] = costs.get(name, 0) + int(fields[1])
                elif len(fields) >= 2 and obj in source and ENGINE in into:
                    costs[ENGINE] = costs.get(ENGINE, 0) + int(fields[1])
                callee_object = None
                continue
            key, _, value = line.partition("=")
            if key == "ob":
                current = named("ob", value)
            elif key == "fn":
                caller = named("fn", value)
                owner.setdefault(caller, current)
            elif key == "cob":
                callee_object = named("ob", value)
            elif key == "cfn":
                callee = named("fn", value)
            elif key == "calls":
                if callee_object is None:
                    callee_object = current
                pending = True
    return costs


def process_total(out):
    """The instructions of the whole process that a callgrind output file counted."""
    with open(out, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    return 0


def counted(folder, program, arguments, obj, env, atstart, whole=None):
    """Runs the program under callgrind; the number it prints and its exports' instructions. With
    `whole`, a dictionary, the process's instructions go into it as "process"."""
    with tempfile.NamedTemporaryFile(suffix=".out", dir=folder, delete=False) as file:
        out = file.name
    try:
        command = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                   f"--collect-atstart={'yes' if atstart else 'no'}",
                   os.path.join(folder, program), *arguments]
        done = subprocess.run(command, capture_output=True, text=True, env=env, check=False)
        if done.returncode != 0 or not done.stdout.split():
            return None, {}
        if whole is not None:
            whole["process"] = process_total(out)
        return int(done.stdout.split()[0]), exports(out, obj)
    finally:
        os.remove(out)


def figures(folder, rows, name, connection, env):
    """The driver's figures, None where a run failed."""
    obj = OBJECTS.get(name, name)
    made = subprocess.run([os.path.join(folder, "zn8callsmanaged"), "--fill", "--rows", str(rows),
                           connection], capture_output=True, text=True, env=env, check=False)
    result = {}
    if made.returncode == 0:
        calls = {}
        for shape, function in (("fetch", "SQLFetch"), ("rowset", "SQLFetch"),
                                ("bound", "SQLFetch"), ("getdata", "SQLGetData")):
            count, costs = counted(folder, "zn8callsmanaged",
                                   ["--count", shape, "--rows", str(rows), connection], obj, env,
                                   True)
            if count and function in costs:
                calls[shape] = costs[function] / count
        if "fetch" in calls and "rowset" in calls:
            result["fetch"] = calls["fetch"] - calls["rowset"]
        for shape in ("bound", "getdata"):
            if shape in calls:
                result[shape] = calls[shape]
    count, costs = counted(folder, "zn8managed", ["query", connection], obj, env, False)
    if count and costs:
        engine = costs.pop(ENGINE, 0)
        result["query"] = sum(costs.values()) / count
        result["query engine"] = (sum(costs.values()) - engine) / count
        for function in ("SQLExecute", "SQLFetch", "SQLFreeStmt"):
            if function in costs:
                result["query " + function] = costs[function] / count
    # A connection made and dropped 20 times on the driver manager's environment of each.
    whole = {}
    count, costs = counted(folder, "zn8managed", ["connect", connection], obj, env, False, whole)
    if count and costs:
        result["connect"] = whole["process"] / count
        result["connect driver"] = sum(costs.values()) / count
    return result


# Each figure: its key, what it is, and its target for the driver measured, with why.
ROWS = [
    ("fetch", "one more SQLFetch, rowset 1, none bound", 96, "SQLite's"),
    ("bound", "SQLFetch, rowset 1, an INTEGER bound", 286, "kept"),
    ("getdata", "SQLGetData of an INTEGER as SLONG", 236, "kept"),
    ("query", "prepared one-row query: execute, fetch, close", 9100, "under SQLite's"),
    ("query engine", "  the same without an embedded engine's work", None, ""),
    ("query SQLExecute", "  of it SQLExecute", None, ""),
    ("query SQLFetch", "  of it SQLFetch", None, ""),
    ("query SQLFreeStmt", "  of it SQLFreeStmt(SQL_CLOSE)", None, ""),
    ("connect", "connect and disconnect, the whole process", 1250000, "under SQLite's"),
    ("connect driver", "  of it inside the driver", 150000, "under SQLite's"),
]


def exports_a_unit(out, units):
    """The line of --exports: "SQLName N, ..., in all N (the process N)", the largest first."""
    costs = exports(out, OBJECTS["zn8cli"])
    costs.pop(ENGINE, None)
    items = [f"{name} {cost // units}" for name, cost in
             sorted(costs.items(), key=lambda item: -item[1]) if cost // units >= 50]
    items.append(f"in all {sum(costs.values()) // units}")
    return ", ".join(items) + f" (the process {process_total(out) // units})"


def main(arguments):
    if arguments[0] == "--exports":
        print(exports_a_unit(arguments[1], int(arguments[2])))
        return
    folder, rows, drivers = arguments[0], int(arguments[1]), arguments[2:]
    env = dict(os.environ)
    measured = []
    for driver in drivers:
        name, connection = driver.split("=", 1)
        measured.append((name, figures(folder, rows, name, connection, env)))
    heading = "".join(f"{NAMES.get(name, name):>12}" for name, _ in measured)
    print(f"{'instructions a call, through the driver manager':<48}{heading}  target")
    for key, what, target, why in ROWS:
        cells = "".join(f"{f'{each[key]:,.0f}' if key in each else '-':>12}"
                        for _, each in measured)
        verdict = ""
        if target is not None:
            mine = measured[0][1].get(key)
            verdict = f"<= {target:,} ({why}): " + (
                "not counted" if mine is None else "met" if mine <= target else "MISSED")
        print(f"{what:<48}{cells}  {verdict}")
    print(f"(callgrind, inside each driver's exports; the calls over {rows} rows of one INTEGER, "
          "the query over 500 queries, the connect over 20 connects)")


if __name__ == "__main__":
    main(sys.argv[1:])
