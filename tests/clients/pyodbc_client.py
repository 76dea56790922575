"""pyodbc through unixODBC on a private Derby: connects, the scalar types, long values, batches,
errors, the catalog, scrollable cursors, time-outs and cancels.

    python3 pyodbc_client.py LIBRARY
"""

import datetime
import decimal
import sys
import threading
import time
import unittest

import harness

setup = None
library = None


def setUpModule():
    global setup, pyodbc
    setup = harness.Setup(library, "--authentication")
    import pyodbc  # after the driver manager's files are in place


def tearDownModule():
    setup.close()


class Connect(unittest.TestCase):
    def test_each_way_reaches_the_database(self):
        for way in (setup.by_data_source, setup.by_driver, setup.by_driver_path):
            with self.subTest(way.__name__):
                connection = pyodbc.connect(way())
                self.assertEqual(connection.cursor().execute("VALUES 40 + 2").fetchval(), 42)
                self.assertEqual(connection.getinfo(pyodbc.SQL_DBMS_NAME), "Apache Derby")
                connection.close()

    def test_the_driver_names_its_own_file_and_claims_asynchronous_statements(self):
        connection = pyodbc.connect(setup.by_driver())
        self.assertEqual(connection.getinfo(pyodbc.SQL_DRIVER_NAME), "libzn8cli.so")
        self.assertEqual(connection.getinfo(pyodbc.SQL_ASYNC_MODE), 2)  # SQL_AM_STATEMENT
        connection.close()

    def test_braced_values_keep_their_semicolons_through_the_driver_manager(self):
        braced = ("DATABASE={memory:pyodbc_braced;create=true};PWD={secret};"
                  f"DRIVER={harness.DRIVER_NAME};{setup.address}")
        with pyodbc.connect(braced, autocommit=True) as connection:
            connection.execute("CREATE TABLE braced (n INT)")
            connection.execute("INSERT INTO braced VALUES (7)")
        # Not the database that the other tests use: the row is only in the braced one.
        with pyodbc.connect(braced, autocommit=True) as connection:
            self.assertEqual(connection.execute("SELECT n FROM braced").fetchval(), 7)
        with pyodbc.connect(setup.by_driver()) as connection:
            with self.assertRaises(pyodbc.Error):
                connection.execute("SELECT n FROM braced")

    def test_a_bad_password_fails_with_its_state(self):
        with self.assertRaises(pyodbc.Error) as failure:
            pyodbc.connect(setup.by_driver().replace("PWD=secret", "PWD=wrong"))
        self.assertIn("08001", str(failure.exception.args[0]))


class Statements(unittest.TestCase):
    def setUp(self):
        self.connection = pyodbc.connect(setup.by_driver(), autocommit=False)
        self.cursor = self.connection.cursor()

    def tearDown(self):
        self.connection.rollback()
        self.connection.close()

    def table(self, name, columns):
        self.cursor.execute(f"CREATE TABLE {name} ({columns})")
        self.addCleanup(self.drop, name)

    def drop(self, name):
        with pyodbc.connect(setup.by_driver(), autocommit=True) as connection:
            try:
                connection.execute(f"DROP TABLE {name}")
            except pyodbc.Error:
                pass

    def test_each_scalar_type_goes_and_comes_back(self):
        cases = [
            ("INTEGER", 2_000_000_000),
            ("BIGINT", -9_000_000_000_000_000_000),
            ("DOUBLE", 2.5e-300),
            ("DECIMAL(15,2)", decimal.Decimal("-1234567890123.45")),
            ("VARCHAR(40)", "grüße, 東京"),
            ("VARCHAR(40) FOR BIT DATA", bytes(range(0, 256, 9))),
            # Longer than pyodbc's first read, so it fetches the rest in pieces.
            ("VARCHAR(6000)", "ab€" * 1700),
            ("VARCHAR(6000) FOR BIT DATA", bytes(range(256)) * 20),
            ("DATE", datetime.date(1999, 12, 31)),
            ("TIME", datetime.time(23, 59, 58)),
            ("TIMESTAMP", datetime.datetime(2024, 2, 29, 12, 30, 45)),
            ("BOOLEAN", True),
            ("BOOLEAN", False),
        ]
        if self.listed_types():
            # pyodbc sends a fraction of a second only when the driver lists the timestamp's size.
            cases.append(("TIMESTAMP", datetime.datetime(2024, 2, 29, 12, 30, 45, 123456)))
        self.table("scalars", "kind VARCHAR(30), number INTEGER, "
                   + ", ".join(f"v{n} {kind}" for n, (kind, _) in enumerate(cases)))
        for n, (kind, value) in enumerate(cases):
            with self.subTest(kind=kind, value=value):
                # pyodbc binds a bool as SQL_BIT.
                self.cursor.execute(f"INSERT INTO scalars (number, v{n}) VALUES (?, ?)", n, value)
                got = self.cursor.execute(f"SELECT v{n} FROM scalars WHERE number = ?", n).fetchval()
                self.assertEqual(got, value)
                # Derby's BOOLEAN is described as a small integer, which pyodbc reads as an int.
                self.assertIs(type(got), int if isinstance(value, bool) else type(value))
                # None goes to the same column and comes back as None.
                self.cursor.setinputsizes(None)
                self.cursor.execute(f"UPDATE scalars SET v{n} = ? WHERE number = ?", None, n)
                self.assertIsNone(
                    self.cursor.execute(f"SELECT v{n} FROM scalars WHERE number = ?", n).fetchval())

    def test_timestamp_and_date_text(self):
        self.table("moments", "id INTEGER, seen TIMESTAMP, day DATE")
        # Text bound as a timestamp is converted by the driver, not by the server.
        self.addCleanup(self.cursor.setinputsizes, None)
        self.cursor.setinputsizes([None, (pyodbc.SQL_TYPE_TIMESTAMP, 26, 6)])
        cases = [
            # No fraction digits, as most applications write a timestamp.
            ("1998-05-13 00:01:00", datetime.datetime(1998, 5, 13, 0, 1)),
            ("1998-05-13 00:01", datetime.datetime(1998, 5, 13, 0, 1)),
            ("2001-02-03 04:05:06.5", datetime.datetime(2001, 2, 3, 4, 5, 6, 500000)),
        ]
        for n, (text, expected) in enumerate(cases):
            with self.subTest(text=text):
                self.cursor.execute("INSERT INTO moments (id, seen) VALUES (?, ?)", n, text)
                got = self.cursor.execute("SELECT seen FROM moments WHERE id = ?", n).fetchval()
                self.assertEqual(got, expected)
        # A date that no calendar has is refused, not stored as another one.
        self.cursor.setinputsizes([None, (pyodbc.SQL_TYPE_DATE, 10, 0)])
        with self.assertRaises(pyodbc.Error) as failure:
            self.cursor.execute("INSERT INTO moments (id, day) VALUES (?, ?)", 9, "2001-02-29")
        self.assertEqual(failure.exception.args[0], "22007")

    def listed_types(self):
        try:
            return bool(self.cursor.getTypeInfo(pyodbc.SQL_TYPE_TIMESTAMP).fetchall())
        except pyodbc.Error:
            self.connection.rollback()
            return False

    def test_executemany_plain_and_fast(self):
        self.table("batch", "id INTEGER NOT NULL, name VARCHAR(20), price DECIMAL(9,2), "
                   "seen TIMESTAMP")
        moment = datetime.datetime(2020, 1, 2, 3, 4, 5)
        for fast in (False, True):
            with self.subTest(fast_executemany=fast):
                self.cursor.execute("DELETE FROM batch")
                rows = [(i, f"item {i}" if i % 3 else None, decimal.Decimal(i) / 4,
                         moment + datetime.timedelta(seconds=i)) for i in range(250)]
                self.cursor.fast_executemany = fast
                if fast:
                    # The sizes spare pyodbc asking the driver to describe the parameters.
                    self.cursor.setinputsizes([(pyodbc.SQL_INTEGER, 0, 0), (pyodbc.SQL_VARCHAR, 20, 0),
                                               (pyodbc.SQL_DECIMAL, 9, 2),
                                               (pyodbc.SQL_TYPE_TIMESTAMP, 19, 0)])
                try:
                    self.cursor.executemany("INSERT INTO batch VALUES (?, ?, ?, ?)", rows)
                except pyodbc.Error as failure:
                    if failure.args[0] != "HYC00":
                        raise
                    self.skipTest("the driver does not yet take arrays of parameters")
                finally:
                    self.cursor.fast_executemany = False
                    self.cursor.setinputsizes(None)
                got = self.cursor.execute("SELECT * FROM batch ORDER BY id").fetchall()
                self.assertEqual([tuple(row) for row in got], rows)

    def test_description_and_rowcount(self):
        self.table("shape", "id INTEGER NOT NULL, name VARCHAR(20), price DECIMAL(9,2)")
        self.cursor.executemany("INSERT INTO shape VALUES (?, ?, ?)",
                                [(i, str(i), decimal.Decimal("1.50")) for i in range(5)])
        self.assertEqual(self.cursor.execute("UPDATE shape SET name = 'x' WHERE id < 3").rowcount, 3)
        self.assertEqual(self.cursor.execute("DELETE FROM shape WHERE id = 99").rowcount, 0)
        self.cursor.execute("SELECT id, name, price FROM shape")
        described = [(name.lower(), kind, size, precision, scale, nullable)
                     for name, kind, _, size, precision, scale, nullable in self.cursor.description]
        self.assertEqual(described, [("id", int, 10, 10, 0, False),
                                     ("name", str, 20, 20, 0, True),
                                     ("price", decimal.Decimal, 9, 9, 2, True)])
        self.assertEqual(len(self.cursor.fetchall()), 5)

    def test_commit_and_rollback(self):
        self.table("ledger", "id INTEGER")
        self.connection.commit()
        other = pyodbc.connect(setup.by_driver(), autocommit=True)
        self.addCleanup(other.close)
        count = "SELECT COUNT(*) FROM ledger"
        self.cursor.execute("INSERT INTO ledger VALUES (1)")
        self.connection.rollback()
        self.assertEqual(self.cursor.execute(count).fetchval(), 0)
        self.cursor.execute("INSERT INTO ledger VALUES (2)")
        self.connection.commit()
        self.assertEqual(other.execute(count).fetchval(), 1)

    def test_escape_clauses_reach_the_server_translated(self):
        self.table("moments",
                   "id INTEGER, born DATE, woke TIME, seen TIMESTAMP, name VARCHAR(10)")
        self.cursor.execute("INSERT INTO moments VALUES (1, {d '2001-02-03'}, {t '04:05:06'}, "
                            "{ts '2001-02-03 04:05:06'}, 'a_b'), (2, {d '1999-12-31'}, "
                            "{t '23:59:58'}, {ts '1999-12-31 23:59:58.25'}, 'axb')")
        row = self.cursor.execute("SELECT born, woke, seen FROM moments WHERE seen = {ts "
                                  "'2001-02-03 04:05:06'} AND born >= {d '2001-02-03'}").fetchone()
        self.assertEqual(tuple(row), (datetime.date(2001, 2, 3), datetime.time(4, 5, 6),
                                      datetime.datetime(2001, 2, 3, 4, 5, 6)))
        self.assertEqual(self.cursor.execute(
            "SELECT id FROM moments WHERE name LIKE 'a\\_b' {escape '\\'}").fetchval(), 1)
        got = self.cursor.execute("SELECT {ts '1999-12-31 23:59:58.25'}, {fn LEFT(name, 2)}, "
                                  "{fn TIMESTAMPADD(SQL_TSI_DAY, 1, seen)} FROM moments "
                                  "WHERE id = 2").fetchone()
        self.assertEqual(tuple(got), (datetime.datetime(1999, 12, 31, 23, 59, 58, 250000), "ax",
                                      datetime.datetime(2000, 1, 1, 23, 59, 58, 250000)))

    def test_long_values_come_back_whole(self):
        # Made on the server by doubling, as the values are read here, not written.
        self.table("longs", "c CLOB(20M), b BLOB(20M)")
        text, data, doublings = "grüße, 東京 €" * 1000, bytes(range(256)) * 40, 10
        self.cursor.execute("INSERT INTO longs VALUES (CAST(CAST(? AS VARCHAR(32000)) AS CLOB(20M)),"
                            " CAST(CAST(? AS VARCHAR(32000) FOR BIT DATA) AS BLOB(20M)))",
                            text, data)
        for _ in range(doublings):
            self.cursor.execute("UPDATE longs SET c = c || c, b = b || b")
        self.connection.commit()
        # pyodbc knows no SQL_CLOB and SQL_BLOB: the keyword describes the columns as long types.
        with pyodbc.connect(setup.by_driver() + ";LongDataCompat=1;") as reader:
            got_text, got_data = reader.execute("SELECT c, b FROM longs").fetchone()
        self.assertEqual(len(got_text), len(text) << doublings)
        self.assertTrue(got_text == text * (1 << doublings))
        self.assertEqual(len(got_data), 10 * 1024 * 1024)
        self.assertTrue(got_data == data * (1 << doublings))

    def test_long_text_fills_a_varchar_to_its_own_limit(self):
        # pyodbc sends every str as UTF-16, whose units are the column's limit, whatever their
        # length in UTF-8 and whatever the locale's page holds.
        self.table("wide", "n INTEGER, v VARCHAR(32000)")
        values = ["a" * 32000, "\u00e9" * 16000, "\u00e9" * 32000, "\u8868" * 11000, "\u20ac"]
        for n, value in enumerate(values):
            self.cursor.execute("INSERT INTO wide VALUES (?, ?)", n, value)
        self.connection.commit()
        # Derby cuts a VARCHAR value beyond 32,700 bytes on its way out: it is read as a CLOB,
        # which the keyword describes as a long type that pyodbc knows.
        with pyodbc.connect(setup.by_driver() + ";LongDataCompat=1;") as reader:
            got = [row[0] for row in reader.execute("SELECT CAST(v AS CLOB) FROM wide ORDER BY n")]
        self.assertEqual([len(value) for value in got], [len(value) for value in values])
        self.assertTrue(got == values)
        with self.assertRaises(pyodbc.Error) as failure:
            self.cursor.execute("INSERT INTO wide VALUES (?, ?)", 2, "a" * 32001)
        self.assertIn("22001", str(failure.exception.args[0]))

    def test_errors_carry_their_state(self):
        cases = [
            ("SELECT * FROM no_such_table", pyodbc.ProgrammingError, "42X05"),
            ("SELEC 1", pyodbc.ProgrammingError, "42X01"),
            ("VALUES 1 / 0", pyodbc.DataError, "22012"),
        ]
        for sql, kind, state in cases:
            with self.subTest(sql):
                with self.assertRaises(pyodbc.Error) as failure:
                    self.cursor.execute(sql).fetchall()
                self.assertEqual(failure.exception.args[0], state)
                self.assertIsInstance(failure.exception, kind)
        self.table("unique_id", "id INTEGER PRIMARY KEY")
        self.cursor.execute("INSERT INTO unique_id VALUES (1)")
        with self.assertRaises(pyodbc.IntegrityError) as failure:
            self.cursor.execute("INSERT INTO unique_id VALUES (?)", 1)
        self.assertEqual(failure.exception.args[0], "23505")
        # The connection goes on after errors.
        self.assertEqual(self.cursor.execute("VALUES 7").fetchval(), 7)

    def test_an_insert_into_a_missing_table_fails_with_the_servers_reason(self):
        # pyodbc describes a None parameter before it binds it, and fast_executemany describes
        # them all: each gets the server's own error, every time.
        insert = "INSERT INTO no_such_table (id, name) VALUES (?, ?)"
        attempts = [
            ("a None parameter", lambda: self.cursor.execute(insert, 1, None)),
            ("executemany", lambda: self.cursor.executemany(insert, [(1, "a"), (2, None)])),
        ]
        for name, attempt in attempts:
            for fast in (False, True):
                self.cursor.fast_executemany = fast
                for _ in range(2):
                    with self.subTest(name, fast_executemany=fast):
                        with self.assertRaises(pyodbc.ProgrammingError) as failure:
                            attempt()
                        self.assertEqual(failure.exception.args[0], "42X05")
                        self.assertIn("NO_SUCH_TABLE", failure.exception.args[1])
        self.cursor.fast_executemany = False
        self.assertEqual(self.cursor.execute("VALUES 7").fetchval(), 7)

    def test_ten_megabytes_go_in_as_a_parameter_and_through_executemany(self):
        # pyodbc sends such values at execution, in pieces, with SQLPutData, as long character
        # and binary types, which travel as LOBs under PromoteLongVarToLOB.
        self.connection.close()
        self.connection = pyodbc.connect(setup.by_driver() + ";PromoteLongVarToLOB=1",
                                         autocommit=False)
        self.cursor = self.connection.cursor()
        self.table("long_values", "id INTEGER, t CLOB(20M), b BLOB(20M)")
        text = ("grüße, 東京; " * 700_000)[:10_000_000]
        data = bytes(range(256)) * (10 * 1024 * 1024 // 256)
        self.cursor.execute("INSERT INTO long_values VALUES (?, ?, ?)", 1, text, data)
        self.cursor.executemany("INSERT INTO long_values VALUES (?, ?, ?)",
                                [(2, text[::-1], data[::-1]), (3, text[:5000], data[:5000])])
        expected = {1: (text, data), 2: (text[::-1], data[::-1]), 3: (text[:5000], data[:5000])}
        for key, (t, b) in expected.items():
            with self.subTest(id=key):
                # The lengths, and slices that come inline, show the values whole.
                row = self.cursor.execute(
                    "SELECT LENGTH(t), LENGTH(b), CAST(SUBSTR(t, 1, 300) AS VARCHAR(300)),"
                    " CAST(SUBSTR(t, LENGTH(t) - 299, 300) AS VARCHAR(300))"
                    " FROM long_values WHERE id = ?", key).fetchone()
                self.assertEqual(row[0], len(t))
                self.assertEqual(row[1], len(b))
                self.assertEqual(row[2], t[:300])
                self.assertEqual(row[3], t[-300:])
        # And read back whole, as long types.
        self.connection.commit()
        with pyodbc.connect(setup.by_driver() + ";LongDataCompat=1;") as reader:
            for key, (t, b) in expected.items():
                with self.subTest(read_back=key):
                    got_text, got_data = reader.execute(
                        "SELECT t, b FROM long_values WHERE id = ?", key).fetchone()
                    self.assertTrue(got_text == t, f"{len(got_text)} of {len(t)} characters")
                    self.assertTrue(got_data == b, f"{len(got_data)} of {len(b)} bytes")

    def test_ten_megabytes_go_into_lob_columns_with_the_default_keywords(self):
        # pyodbc binds them as long types; the server describes the parameters as LOBs.
        self.table("lob_values", "id INTEGER, t CLOB(20M), b BLOB(20M)")
        text = ("grüße, 東京; " * 700_000)[:10_000_000]
        data = bytes(range(255, -1, -1)) * (10 * 1024 * 1024 // 256)
        self.cursor.execute("INSERT INTO lob_values VALUES (?, ?, ?)", 1, text, data)
        self.connection.commit()
        with pyodbc.connect(setup.by_driver() + ";LongDataCompat=1;") as reader:
            got_text, got_data = reader.execute("SELECT t, b FROM lob_values").fetchone()
        self.assertTrue(got_text == text, f"{len(got_text)} of {len(text)} characters")
        self.assertTrue(got_data == data, f"{len(got_data)} of {len(data)} bytes")


class Catalog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.connection = pyodbc.connect(setup.by_driver(), autocommit=True)
        cls.cursor = cls.connection.cursor()
        for sql in ("CREATE SCHEMA shop",
                    "CREATE TABLE shop.customer (id INTEGER NOT NULL PRIMARY KEY, "
                    "name VARCHAR(40))",
                    "CREATE TABLE shop.orders (id INTEGER NOT NULL PRIMARY KEY, customer INTEGER "
                    "CONSTRAINT orders_customer REFERENCES shop.customer (id))",
                    "CREATE INDEX shop.customer_names ON shop.customer (name)",
                    "CREATE PROCEDURE shop.touch (IN who INTEGER) LANGUAGE JAVA PARAMETER STYLE "
                    "JAVA NO SQL EXTERNAL NAME 'java.lang.Math.abs'",
                    # Two keys whose tables' names a pattern would confuse, in the user's schema.
                    "CREATE TABLE t_a (id INTEGER NOT NULL PRIMARY KEY)",
                    "CREATE TABLE txa (id INTEGER NOT NULL PRIMARY KEY)",
                    "CREATE TABLE c_a (id INTEGER CONSTRAINT c_a_t_a REFERENCES t_a (id))",
                    "CREATE TABLE cxa (id INTEGER CONSTRAINT cxa_txa REFERENCES txa (id))"):
            cls.cursor.execute(sql)

    @classmethod
    def tearDownClass(cls):
        for sql in ("DROP PROCEDURE shop.touch", "DROP TABLE shop.orders",
                    "DROP TABLE shop.customer", "DROP SCHEMA shop RESTRICT", "DROP TABLE c_a",
                    "DROP TABLE cxa", "DROP TABLE t_a", "DROP TABLE txa"):
            cls.cursor.execute(sql)
        cls.connection.close()

    def test_tables_and_columns(self):
        found = [(row.table_schem, row.table_name, row.table_type)
                 for row in self.cursor.tables(schema="SHOP")]
        self.assertEqual(found, [("SHOP", "CUSTOMER", "TABLE"), ("SHOP", "ORDERS", "TABLE")])
        self.assertEqual([row.table_name for row in self.cursor.tables(table="CUST%")],
                         ["CUSTOMER"])
        columns = [(row.column_name, row.data_type, row.type_name, row.nullable)
                   for row in self.cursor.columns(table="CUSTOMER", schema="SHOP")]
        self.assertEqual(columns, [("ID", 4, "INTEGER", 0), ("NAME", 12, "VARCHAR", 1)])

    def test_keys_and_statistics(self):
        keys = self.cursor.primaryKeys("ORDERS", schema="SHOP").fetchall()
        self.assertEqual([(row.column_name, row.key_seq) for row in keys], [("ID", 1)])
        exported = self.cursor.foreignKeys(table="CUSTOMER", schema="SHOP").fetchall()
        imported = self.cursor.foreignKeys(foreignTable="ORDERS", foreignSchema="SHOP").fetchall()
        for rows in (exported, imported):
            self.assertEqual([(row.pktable_name, row.fktable_name, row.fkcolumn_name, row.fk_name)
                              for row in rows],
                             [("CUSTOMER", "ORDERS", "CUSTOMER", "ORDERS_CUSTOMER")])
        indexes = [row.index_name for row in self.cursor.statistics("CUSTOMER", schema="SHOP")]
        self.assertIn("CUSTOMER_NAMES", indexes)

    def test_a_query_after_each_catalog_call_has_its_own_column_names(self):
        calls = {
            "tables": lambda c: c.tables(table="CUSTOMER", schema="SHOP"),
            "columns": lambda c: c.columns(table="CUSTOMER", schema="SHOP"),
            "primaryKeys": lambda c: c.primaryKeys("CUSTOMER", schema="SHOP"),
            "statistics": lambda c: c.statistics("CUSTOMER", schema="SHOP"),
            "rowIdColumns": lambda c: c.rowIdColumns("CUSTOMER", schema="SHOP"),
        }
        queries = [("SELECT COUNT(*) AS n, MAX(id) AS k FROM shop.customer", ["N", "K"]),
                   ("SELECT * FROM shop.customer", ["ID", "NAME"])]
        for name, call in calls.items():
            for sql, expected in queries:
                # On the catalog call's own cursor, and on another of the connection.
                for cursor in (self.cursor, self.connection.cursor()):
                    with self.subTest(call=name, sql=sql, same=cursor is self.cursor):
                        call(self.cursor).fetchall()
                        cursor.execute(sql)
                        self.assertEqual([column[0] for column in cursor.description], expected)
                        cursor.fetchall()

    def test_a_table_named_with_a_wildcard_is_that_table_alone(self):
        for keys in (self.cursor.foreignKeys(table="T_A").fetchall(),
                     self.cursor.foreignKeys(foreignTable="C_A").fetchall()):
            self.assertEqual([(row.pktable_name, row.fktable_name, row.fk_name) for row in keys],
                             [("T_A", "C_A", "C_A_T_A")])
        self.assertEqual([row.table_name for row in self.cursor.primaryKeys("T_A")], ["T_A"])

    def test_procedures_and_their_columns(self):
        self.assertEqual([row.procedure_name for row in self.cursor.procedures(schema="SHOP")],
                         ["TOUCH"])
        columns = [(row.column_name, row.column_type, row.data_type)
                   for row in self.cursor.procedureColumns(procedure="TOUCH", schema="SHOP")]
        self.assertEqual(columns, [("WHO", pyodbc.SQL_PARAM_INPUT, 4)])

    def test_type_info(self):
        types = {row.type_name: (row.data_type, row.column_size)
                 for row in self.cursor.getTypeInfo()}
        for name, expected in (("INTEGER", (4, 10)), ("BIGINT", (-5, 19)),
                               ("DECIMAL", (3, 31)), ("VARCHAR", (12, 32672)),
                               ("TIMESTAMP", (93, 29)), ("CLOB", (-99, 2147483647)),
                               ("BLOB", (-98, 2147483647))):
            self.assertEqual(types.get(name), expected, name)
        # One type asked for: its row alone, with how to write its values and create it.
        rows = self.cursor.getTypeInfo(pyodbc.SQL_VARCHAR).fetchall()
        self.assertEqual([(row.type_name, row.literal_prefix, row.create_params) for row in rows],
                         [("VARCHAR", "'", "LENGTH")])
        rows = self.cursor.getTypeInfo(pyodbc.SQL_DECIMAL).fetchall()
        self.assertEqual([(row.create_params, row.maximum_scale) for row in rows],
                         [("PRECISION,SCALE", 31)])
        # ODBC's types that Derby lacks have no rows: the wide ones, a GUID, two intervals.
        for code in (pyodbc.SQL_WCHAR, pyodbc.SQL_WVARCHAR, pyodbc.SQL_WLONGVARCHAR,
                     pyodbc.SQL_GUID, 101, 113):
            self.assertEqual(self.cursor.getTypeInfo(code).fetchall(), [], code)
        # XML is there, as the catalog describes its columns.
        self.assertEqual([row.type_name for row in self.cursor.getTypeInfo(-370)], ["XML"])


class Scrolling(unittest.TestCase):
    SQL_ATTR_CURSOR_TYPE = 6
    SQL_CURSOR_STATIC = 3

    def test_skip_and_fetchmany_read_a_scrollable_cursor_forward(self):
        connection = pyodbc.connect(setup.by_driver())
        self.addCleanup(connection.close)
        # The connection's default for its statements: pyodbc sets no statement attributes.
        connection.set_attr(self.SQL_ATTR_CURSOR_TYPE, self.SQL_CURSOR_STATIC)
        cursor = connection.cursor()
        numbers = ", ".join(str(n) for n in range(1, 31))
        cursor.execute(f"SELECT n FROM (VALUES {numbers}) AS t (n) ORDER BY n")
        cursor.skip(3)  # through SQLFetchScroll
        self.assertEqual([row[0] for row in cursor.fetchmany(5)], [4, 5, 6, 7, 8])
        cursor.skip(2)
        self.assertEqual(cursor.fetchone()[0], 11)
        cursor.arraysize = 7
        self.assertEqual([row[0] for row in cursor.fetchmany()], list(range(12, 19)))
        cursor.skip(10)
        self.assertEqual([row[0] for row in cursor.fetchall()], [29, 30])
        self.assertEqual(connection.getinfo(pyodbc.SQL_SCROLL_OPTIONS) & 0x10, 0x10)  # static


class TimeoutAndCancel(unittest.TestCase):
    """Derby refuses the interrupt that stops a running statement: with the default Interrupt=1 a
    call goes on to its end; Interrupt=2 stops it at once by giving its connection up."""

    SLEEP = "CALL zn8_sleep(4000)"

    @classmethod
    def setUpClass(cls):
        with pyodbc.connect(setup.by_driver(), autocommit=True) as connection:
            connection.execute("CREATE PROCEDURE zn8_sleep (IN ms BIGINT) LANGUAGE JAVA PARAMETER "
                               "STYLE JAVA NO SQL EXTERNAL NAME 'java.lang.Thread.sleep'")

    @classmethod
    def tearDownClass(cls):
        with pyodbc.connect(setup.by_driver(), autocommit=True) as connection:
            connection.execute("DROP PROCEDURE zn8_sleep")

    def connect(self, keywords=""):
        connection = pyodbc.connect(setup.by_driver() + keywords, autocommit=True)
        self.addCleanup(connection.close)
        return connection

    def timed(self, cursor, sql):
        """The seconds that the statement took, and the SQLSTATE it failed with, if it did."""
        start = time.monotonic()
        try:
            cursor.execute(sql)
            state = None
        except pyodbc.Error as failure:
            state = failure.args[0]
        return time.monotonic() - start, state

    def test_the_query_timeout_comes_from_the_keyword(self):
        connection = self.connect()
        # pyodbc's timeout sets SQL_ATTR_CONNECTION_TIMEOUT, which the driver refuses.
        with self.assertRaises(pyodbc.Error) as failure:
            connection.timeout = 1
        self.assertEqual(failure.exception.args[0], "HYC00")
        self.assertEqual(connection.execute("VALUES 1").fetchval(), 1)

        took, state = self.timed(self.connect(";QueryTimeout=1").cursor(), self.SLEEP)
        self.assertEqual((state, took >= 4), (None, True))  # not kept: Derby refuses interrupts

        connection = self.connect(";QueryTimeout=1;Interrupt=2")
        took, state = self.timed(connection.cursor(), self.SLEEP)
        self.assertEqual(state, "40003")
        self.assertTrue(1 <= took < 3.5, took)
        with self.assertRaises(pyodbc.Error):
            connection.execute("VALUES 1")
        self.assertEqual(self.connect(";QueryTimeout=1").execute("VALUES 2").fetchval(), 2)

    def test_cancel_from_another_thread(self):
        # Whether the cancel is refused, and the cancelled call's outcome.
        for keywords, refused, outcome in (("", True, None), (";Interrupt=2", False, "40003")):
            with self.subTest(keywords=keywords):
                connection = self.connect(keywords)
                cursor = connection.cursor()
                finished, cancels = threading.Event(), []

                def cancel():
                    # Again and again until the call ends: a cancel before it starts does nothing.
                    while not finished.wait(0.25):
                        try:
                            cursor.cancel()
                            cancels.append("done")
                        except pyodbc.Error:
                            cancels.append("refused")

                canceller = threading.Thread(target=cancel)
                canceller.start()
                try:
                    took, state = self.timed(cursor, self.SLEEP)
                finally:
                    finished.set()
                    canceller.join()
                self.assertEqual(state, outcome)
                self.assertIn("refused" if refused else "done", cancels)
                if refused:
                    self.assertGreaterEqual(took, 4)
                    self.assertEqual(connection.execute("VALUES 3").fetchval(), 3)
                else:
                    self.assertLess(took, 3.5)

if __name__ == "__main__":
    library = sys.argv.pop(1)
    unittest.main(verbosity=2)
