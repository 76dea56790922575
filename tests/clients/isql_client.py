"""unixODBC's isql and iusql run a script through the driver on a private Derby.

    python3 isql_client.py LIBRARY
"""

import subprocess
import sys
import unittest

import harness

setup = None
library = None

SCRIPT = """\
CREATE TABLE fruit (name VARCHAR(20) NOT NULL, stock INTEGER, price DECIMAL(5,2))
INSERT INTO fruit VALUES ('apple', 12, 0.45), ('pear', 7, NULL), ('quince', 3, 1.20)
UPDATE fruit SET stock = stock + 1 WHERE name = 'pear'
SELECT name, stock, price FROM fruit ORDER BY stock
SELECT * FROM no_such_table
SELECT COUNT(*) FROM fruit
SELECT {fn LEFT(name, 2)}, {d '2001-02-03'}, {ts '2001-02-03 04:05:06'} FROM fruit WHERE name LIKE 'pe%' AND name NOT LIKE '%!_%' {escape '!'}
DROP TABLE fruit
"""

ROWS = ["NAME|STOCK|PRICE", "quince|3|1.20", "pear|8|", "apple|12|0.45"]
ERROR = "Table/View 'NO_SUCH_TABLE' does not exist."


def setUpModule():
    global setup
    setup = harness.Setup(library, "--authentication")


def tearDownModule():
    setup.close()


class Script(unittest.TestCase):
    def run_script(self, *arguments):
        # -b reads the script from standard input; -d and -c print rows plainly with a header.
        done = subprocess.run([*arguments, "-b", "-v", "-d|", "-c"], input=SCRIPT,
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout.splitlines(), done.stderr

    def check(self, lines, error_line):
        self.assertEqual(lines[:4], ROWS)
        self.assertEqual(lines[4], error_line)
        # The statements after the error still run, escape clauses translated.
        self.assertEqual(lines[5:], ["1", "3", "1|2|3", "pe|2001-02-03|2001-02-03 04:05:06.000000"])

    def test_isql_by_data_source_and_by_connection_string(self):
        for arguments in ([harness.DATA_SOURCE, harness.USER, harness.PASSWORD],
                          ["-k", setup.by_driver()]):
            with self.subTest(arguments[0]):
                lines, errors = self.run_script("isql", "-3", *arguments)
                self.check(lines, f"[42X05][JVQ][CLI Driver][Apache Derby] {ERROR}")
                self.assertIn("Could not SQLExecute", errors)

    def test_a_refused_connect_shows_its_state(self):
        done = subprocess.run(["isql", "-b", "-v", harness.DATA_SOURCE, harness.USER, "wrong"],
                              input=SCRIPT, capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 1)
        self.assertRegex(done.stdout, r"^\[08001\].*SQL30082N")
        self.assertIn("Could not SQLConnect", done.stderr)

    def test_help_lists_the_tables_and_a_tables_columns(self):
        script = ("CREATE TABLE shelf (id INTEGER NOT NULL PRIMARY KEY, label VARCHAR(30))\n"
                  "help\nhelp SHELF\nDROP TABLE shelf\n")
        for program in ("isql", "iusql"):
            with self.subTest(program):
                done = subprocess.run([program, harness.DATA_SOURCE, harness.USER,
                                       harness.PASSWORD, "-b", "-d|", "-c"], input=script,
                                      capture_output=True, text=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                lines = done.stdout.splitlines()
                # isql is an ODBC 2 application, and gets the names of its version.
                self.assertIn("TABLE_QUALIFIER|TABLE_OWNER|TABLE_NAME|TABLE_TYPE|REMARKS", lines[0])
                tables = [line.split("|")[1:4] for line in lines if "|SHELF|" in line]
                self.assertIn(["APP", "SHELF", "TABLE"], tables)
                columns = [line.split("|")[3:6] for line in lines if line.count("|") > 10]
                self.assertIn(["ID", "4", "INTEGER"], columns)
                self.assertIn(["LABEL", "12", "VARCHAR"], columns)

    def test_iusql_by_data_source(self):
        # iusql prints a diagnostic's message without its SQLSTATE.
        lines, errors = self.run_script("iusql", harness.DATA_SOURCE, harness.USER,
                                        harness.PASSWORD)
        self.check(lines, f"[JVQ][CLI Driver][Apache Derby] {ERROR}")
        self.assertIn("Could not SQLExecute", errors)


if __name__ == "__main__":
    library = sys.argv.pop(1)
    unittest.main(verbosity=2)
