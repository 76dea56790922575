"""An installed driver as a new user meets it: a data source added from the installed template
with odbcinst, and connected to by its name from isql and from the installed example program.

The driver manager's files are wherever the given environment points it; the driver reads the data
source's keywords from a zn8cli.ini in one of its documented places.
"""

import os
import subprocess
import tempfile
from pathlib import Path

import harness

# The section of the installed data-source template.
DATA_SOURCE = "zn8cli-sample"
# The settings that would point the driver manager or the driver at files other than those given.
LOCATIONS = ("ODBCSYSINI", "ODBCINI", "ODBCINSTINI", "ZN8_CLI_INI_PATH", "ZN8_CLI_CFG_PATH",
             "ZN8_CLI_DRIVER_INSTALL_PATH", "XDG_CONFIG_HOME")
QUERY = "VALUES 'by its data source'\n"


class Derby(harness.Setup):
    """A private Derby, without the files that the other client tests write for themselves."""

    def write_files(self):
        pass


def environment(home, **settings):
    """This process's environment with a home of its own and only the locations given. The driver
    manager finds a user's data sources by the password file's home unless ODBCINI names them."""
    variables = {name: value for name, value in os.environ.items() if name not in LOCATIONS}
    variables.update(HOME=str(home), ODBCINI=str(Path(home) / ".odbc.ini"))
    return dict(variables, **{name: str(value) for name, value in settings.items()})


def run(command, env, given=None):
    done = subprocess.run([str(part) for part in command], env=env, input=given,
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} ended with {done.returncode}:\n"
                             f"{done.stdout}{done.stderr}")
    return done.stdout


def add_data_source(env, template, scope, ini_folder, server):
    """Registers the template's data source (scope is -l for the system's, -h for the user's) and
    gives it the server's address in the driver's own file."""
    run(["odbcinst", "-i", "-s", scope, "-f", template], env)
    Path(ini_folder).mkdir(parents=True, exist_ok=True)
    (Path(ini_folder) / "zn8cli.ini").write_text(
        f"[{DATA_SOURCE}]\nDatabase={server.database}\nHostname=127.0.0.1\nPort={server.port}\n"
        "Protocol=TCPIP\n")


def query_with_isql(env):
    """The lines that isql prints for the query, connected by the data source's name."""
    output = run(["isql", "-b", "-v", "-d|", DATA_SOURCE, harness.USER, harness.PASSWORD], env,
                 QUERY)
    return output.splitlines()


def run_example(env, example, flags, libraries=("-lodbc",)):
    """Builds the installed example with the given flags and libraries (through the driver manager
    unless told otherwise), and runs it by data source."""
    with tempfile.TemporaryDirectory(prefix="zn8-example-") as folder:
        program = Path(folder) / "quickstart"
        run(["cc", "-std=c11", "-Wall", "-Werror", *flags, "-o", program, example, *libraries], env)
        return run([program, f"DSN={DATA_SOURCE};UID={harness.USER};PWD={harness.PASSWORD}"],
                   env).splitlines()


def compile_headers(env, headers, cflags):
    """Compiles a C file that includes each of the headers."""
    source = "".join(f"#include <{Path(header).name}>\n" for header in headers)
    run(["cc", "-std=c11", "-Wall", "-Werror", "-fsyntax-only", *cflags, "-x", "c", "-"], env,
        source)
