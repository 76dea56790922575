"""pyodbc and isql as applications of Shift-JIS: run by script_client.py in a Shift-JIS locale, on a
private Derby whose own locale is another. Japanese text, and tables and columns named in it, go
through the driver and come back on another connection as they went.

pyodbc passes the names of its catalog calls in UTF-8 whatever its encoding, and the driver
manager reads them in the locale's page, so its catalog calls are asked of ASCII names only.
"""

import locale
import os
import subprocess
import unittest

import pyodbc

# pyodbc knows no SQL_CLOB: the keyword describes LOBs as long types.
CONNECT = os.environ["ZN8_CONNECT"] + ";LongDataCompat=1"
DATA_SOURCE = os.environ["ZN8_DATA_SOURCE"]
# Kanji, kana of both widths, and characters whose second byte is a backslash (0x955C, 0x835C).
TEXT = "日本語の表示、ソフトウェア・ｶﾀｶﾅとひらがな"
TABLE, NAME, COUNT = "表計算", "品名", "数量"


def connect(narrow):
    """pyodbc's own way gives text in UTF-16; narrow, as an application of its locale, in
    Shift-JIS through the 8-bit functions."""
    connection = pyodbc.connect(CONNECT, autocommit=True)
    if narrow:
        connection.setencoding(encoding="shift_jis")
        connection.setdecoding(pyodbc.SQL_CHAR, encoding="shift_jis")
    return connection


class Pyodbc(unittest.TestCase):
    def setUp(self):
        self.assertEqual(locale.getpreferredencoding(False).lower(), "shift_jis")

    def test_text_and_names_come_back_on_another_connection(self):
        for narrow in (False, True):
            with self.subTest(narrow=narrow):
                table = f"{TABLE}{int(narrow)}"
                with connect(narrow) as writer:
                    writer.execute(f'CREATE TABLE "{table}" (id INTEGER, "{NAME}" VARCHAR(60), '
                                   f'"{COUNT}" INTEGER, note CLOB(1M))')
                    insert = f'INSERT INTO "{table}" VALUES (?, ?, ?, ?)'
                    writer.execute(insert, 1, TEXT, 7, TEXT * 2000)
                    writer.cursor().executemany(insert, [(2, TEXT[:5], 8, TEXT[5:]),
                                                         (3, "ソ", 9, "表")])
                for reader_narrow in (False, True):
                    with connect(reader_narrow) as reader:
                        cursor = reader.execute(
                            f'SELECT id, "{NAME}", "{COUNT}", note, LENGTH("{NAME}") '
                            f'FROM "{table}" ORDER BY id')
                        self.assertEqual([column[0] for column in cursor.description],
                                         ["ID", NAME, COUNT, "NOTE", "5"])
                        self.assertEqual([tuple(row) for row in cursor.fetchall()],
                                         [(1, TEXT, 7, TEXT * 2000, len(TEXT)),
                                          (2, TEXT[:5], 8, TEXT[5:], 5), (3, "ソ", 9, "表", 1)])
                        # The server compares the characters meant, not the bytes of the page.
                        self.assertEqual(reader.execute(
                            f'SELECT id FROM "{table}" WHERE "{NAME}" = ?', TEXT).fetchval(), 1)
                        columns = [column.column_name for column in
                                   reader.cursor().columns(table=table)]
                        self.assertEqual(columns, ["ID", NAME, COUNT, "NOTE"])
                with connect(False) as dropper:
                    dropper.execute(f'DROP TABLE "{table}"')


class Isql(unittest.TestCase):
    """isql's script and output are bytes of the locale's page."""

    def run_isql(self, script):
        done = subprocess.run(["isql", DATA_SOURCE.split(";")[0].split("=")[1], "app", "secret",
                               "-b", "-d|", "-c"], input=script.encode("shift_jis"),
                              capture_output=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode("shift_jis", "replace"))
        return done.stdout.decode("shift_jis").splitlines()

    def test_a_script_written_in_shift_jis_is_read_back_by_another(self):
        self.run_isql(f'CREATE TABLE "ソフト" ("{NAME}" VARCHAR(60))\n'
                      f"INSERT INTO \"ソフト\" VALUES ('{TEXT}')\n")
        lines = self.run_isql('SELECT "品名", LENGTH("品名") FROM "ソフト"\nhelp ソフト\n'
                              'DROP TABLE "ソフト"\n')
        self.assertEqual(lines[:2], [NAME + "|2", f"{TEXT}|{len(TEXT)}"])
        # help lists the table's columns: its name, with a trail byte 0x5C, found by a pattern.
        columns = [line.split("|")[2:4] for line in lines[2:] if line.count("|") > 10]
        self.assertEqual(columns, [["TABLE_NAME", "COLUMN_NAME"], ["ソフト", NAME]])


if __name__ == "__main__":
    unittest.main(verbosity=2)
