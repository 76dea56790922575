"""What a new user does with the built tree: install it into a fresh prefix, register the driver in
a private ODBCSYSINI with odbcinst, add a data source, and connect by its name.

    python3 install_client.py CMAKE BUILD_FOLDER
"""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import installed

SOURCE = Path(__file__).resolve().parents[2]
cmake = build = None


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="zn8-install-")
        cls.addClassCleanup(cls.folder.cleanup)
        root = Path(cls.folder.name)
        cls.prefix, cls.system = root / "prefix", root / "etc"
        cls.system.mkdir()
        # odbcinst adds a system data source only to an odbc.ini that is there.
        (cls.system / "odbc.ini").touch()
        subprocess.run([cmake, "--install", build, "--prefix", cls.prefix], check=True,
                       capture_output=True, timeout=120)
        cls.env = installed.environment(root, ODBCSYSINI=cls.system,
                                        PKG_CONFIG_PATH=cls.prefix / "lib" / "pkgconfig")
        cls.server = installed.Derby(build / "libzn8cli.so", "--authentication")
        cls.addClassCleanup(cls.server.close)
        share = cls.prefix / "share" / "zn8cli"
        installed.run(["odbcinst", "-i", "-d", "-f", share / "odbcinst.ini"], cls.env)
        # The system's zn8cli.ini may lie beside the library.
        installed.add_data_source(cls.env, share / "odbc.ini", "-l", cls.prefix / "lib", cls.server)

    def test_the_driver_is_registered_where_it_was_installed(self):
        entry = installed.run(["odbcinst", "-q", "-d", "-n", "zn8cli"], self.env)
        self.assertIn(f"Driver={self.prefix}/lib/libzn8cli.so", entry.replace(" ", ""))
        # Nothing that was installed names the build tree.
        for path in self.prefix.rglob("*"):
            if path.is_file() and path.suffix in {".ini", ".pc", ".md", ".h"}:
                self.assertNotIn(str(build), path.read_text(), path)

    def test_isql_connects_by_the_data_source(self):
        lines = installed.query_with_isql(self.env)
        self.assertIn("by its data source", lines[-1])

    def test_the_installed_example_connects_by_the_data_source(self):
        example = self.prefix / "share" / "doc" / "zn8cli" / "examples" / "quickstart.c"
        cflags = installed.run(["pkg-config", "--cflags", "zn8cli"], self.env).split()
        with self.subTest("through the driver manager"):
            lines = installed.run_example(self.env, example, cflags)
            self.assertEqual(lines[-1], "(3 rows)")
        with self.subTest("linked to the driver by pkg-config"):
            libraries = installed.run(["pkg-config", "--libs", "zn8cli"], self.env).split()
            env = dict(self.env, LD_LIBRARY_PATH=str(self.prefix / "lib"))
            lines = installed.run_example(env, example, cflags, libraries)
            self.assertEqual(lines[-1], "(3 rows)")

    def test_every_public_header_is_installed_and_compiles(self):
        headers = sorted(path.name for path in (self.prefix / "include").iterdir())
        self.assertEqual(headers, sorted(path.name for path in (SOURCE / "include").glob("*.h")))
        cflags = installed.run(["pkg-config", "--cflags", "zn8cli"], self.env).split()
        installed.compile_headers(self.env, headers, cflags)


if __name__ == "__main__":
    cmake, build = sys.argv.pop(1), Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
