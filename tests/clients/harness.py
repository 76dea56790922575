"""A private Derby and the driver manager's files for the client tests.

The driver manager finds the driver by the odbcinst.ini in ODBCSYSINI, and a data source by odbc.ini
only to learn its driver; the driver reads the data source's keywords from its own zn8cli.ini.
"""

import os
import subprocess
import sys
import tempfile
from pathlib import Path

SERVER = Path(__file__).resolve().parents[2] / "tools" / "server"
DRIVER_NAME, DATA_SOURCE, USER, PASSWORD = "zn8cli", "zn8derby", "app", "secret"
SHIFT_JIS = ("ja_JP", "SHIFT_JIS", "ja_JP.SJIS")  # the locale's source, character map and name
LATIN1 = ("en_US", "ISO-8859-1", "en_US.ISO-8859-1")


def build_locale(folder, source, charmap, name):
    """Builds the locale NAME from the C library's sources into FOLDER; returns the environment of
    an application in it."""
    folder.mkdir(parents=True, exist_ok=True)
    # The tool warns, and ends with 1, about a map whose ASCII half isn't ASCII (Shift-JIS has the
    # yen sign), and builds the locale all the same: its files decide.
    subprocess.run(["localedef", "--no-warnings=ascii", "-i", source, "-f", charmap,
                    str(folder / name)], capture_output=True)
    if not (folder / name / "LC_CTYPE").exists():
        raise RuntimeError(f"the locale {name} could not be built")
    return {"LOCPATH": str(folder), "LC_ALL": name}


class Setup:
    """Starts Derby, writes the three files into a temporary folder, and points this process at
    them. `close` stops the server and removes the folder."""

    def __init__(self, library, *options):
        self.library = str(Path(library).resolve())
        self.folder = tempfile.TemporaryDirectory(prefix="zn8-clients-")
        self.server = subprocess.Popen([sys.executable, str(SERVER), "run", *options], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, text=True)
        try:
            reply = self.server.stdout.readline().split()
            if len(reply) != 3:
                raise RuntimeError("the server did not start")
            self.port, self.database = int(reply[0]), reply[1]
            self.write_files()
        except BaseException:
            self.close()
            raise

    def write_files(self):
        folder = Path(self.folder.name)
        # Threading = 1: the driver manager serialises the calls of each statement, and so keeps its
        # own list of a statement's records whole, while SQLCancel still goes past that lock to the
        # call that it stops. With 0 it takes no lock at all: a thread that reads a refused
        # cancel's records reads the manager's list while the statement's call on another thread
        # changes it, and crashes in the manager now and then. With 3, the default, a cancel waits
        # for the end of the call that it was to stop.
        (folder / "odbcinst.ini").write_text(
            f"[{DRIVER_NAME}]\nDescription = zn8cli\nDriver = {self.library}\nThreading = 1\n")
        (folder / "odbc.ini").write_text(f"[{DATA_SOURCE}]\nDriver = {DRIVER_NAME}\n")
        (folder / "zn8cli.ini").write_text(
            f"[{DATA_SOURCE}]\nDatabase={self.database}\nHostname=127.0.0.1\nPort={self.port}\n"
            "Protocol=TCPIP\n")
        os.environ.update(ODBCSYSINI=str(folder), ODBCINI=str(folder / "odbc.ini"),
                          ZN8_CLI_INI_PATH=str(folder), XDG_CONFIG_HOME=str(folder),
                          HOME=str(folder))

    def locale(self, source, charmap, name):
        """The environment of an application in a locale that is built here, from the C library's
        sources, into this setup's folder: the machine needn't have it. The server keeps its own."""
        return build_locale(Path(self.folder.name) / "locales", source, charmap, name)

    @property
    def address(self):
        return (f"DATABASE={self.database};HOSTNAME=127.0.0.1;PORT={self.port};PROTOCOL=TCPIP;"
                f"UID={USER};PWD={PASSWORD}")

    def by_driver(self):
        return f"DRIVER={DRIVER_NAME};{self.address}"

    def by_driver_path(self):
        return f"DRIVER={{{self.library}}};{self.address}"

    def by_data_source(self):
        return f"DSN={DATA_SOURCE};UID={USER};PWD={PASSWORD}"

    def close(self):
        if self.server.poll() is None:
            self.server.stdin.close()
            try:
                self.server.wait(60)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.folder.cleanup()
