"""Qt's ODBC driver through unixODBC on a private Derby, from PyQt5: opens a connection, lists
tables and columns, runs prepared queries with bound values and reads the rows.

    python3 qt_client.py LIBRARY
"""

import sys
import unittest

import harness

setup = None
library = None
application = None


def setUpModule():
    global setup, application, QtCore, QtSql
    setup = harness.Setup(library, "--authentication")
    from PyQt5 import QtCore, QtSql  # after the driver manager's files are in place
    application = QtCore.QCoreApplication([])


def tearDownModule():
    setup.close()


class Qt(unittest.TestCase):
    def open(self, name, connect):
        database = QtSql.QSqlDatabase.addDatabase("QODBC", name)
        database.setDatabaseName(connect)
        self.assertTrue(database.open(), database.lastError().text())
        self.addCleanup(QtSql.QSqlDatabase.removeDatabase, name)
        self.addCleanup(database.close)
        return database

    def execute(self, database, sql, *values):
        query = QtSql.QSqlQuery(database)
        self.assertTrue(query.prepare(sql), query.lastError().text())
        for value in values:
            query.addBindValue(value)
        self.assertTrue(query.exec_(), query.lastError().text())
        return query

    def rows(self, query):
        got = []
        while query.next():
            got.append(tuple(None if query.isNull(n) else query.value(n)
                             for n in range(query.record().count())))
        return got

    def test_opens_by_data_source_and_by_connection_string(self):
        for n, connect in enumerate((harness.DATA_SOURCE, setup.by_driver())):
            with self.subTest(connect.split(";")[0]):
                database = QtSql.QSqlDatabase.addDatabase("QODBC", f"open{n}")
                database.setDatabaseName(connect)
                if n == 0:
                    database.setUserName(harness.USER)
                    database.setPassword(harness.PASSWORD)
                self.assertTrue(database.open(), database.lastError().text())
                self.assertEqual(self.rows(self.execute(database, "VALUES 40 + 2")), [(42,)])
                database.close()
                del database
                QtSql.QSqlDatabase.removeDatabase(f"open{n}")

    def test_tables_columns_and_prepared_queries(self):
        database = self.open("catalog", setup.by_driver())
        self.execute(database, "CREATE TABLE qt_items (id INTEGER NOT NULL PRIMARY KEY, "
                     "name VARCHAR(40), price DECIMAL(9,2), seen TIMESTAMP, day DATE, "
                     "ratio DOUBLE)")
        self.addCleanup(lambda: self.execute(database, "DROP TABLE qt_items"))
        self.assertIn("QT_ITEMS", database.tables(QtSql.QSql.Tables))
        self.assertNotIn("QT_ITEMS", database.tables(QtSql.QSql.Views))
        record = database.record("QT_ITEMS")
        self.assertEqual([record.fieldName(n) for n in range(record.count())],
                         ["ID", "NAME", "PRICE", "SEEN", "DAY", "RATIO"])
        name = record.field("NAME")
        self.assertEqual((name.length(), name.requiredStatus()), (40, QtSql.QSqlField.Optional))
        self.assertEqual(record.field("ID").requiredStatus(), QtSql.QSqlField.Required)
        self.assertEqual((record.field("PRICE").length(), record.field("PRICE").precision()),
                         (9, 2))
        self.assertEqual(database.primaryIndex("QT_ITEMS").fieldName(0), "ID")

        moment = QtCore.QDateTime(QtCore.QDate(2024, 2, 29), QtCore.QTime(12, 30, 45, 250))
        day = QtCore.QDate(1999, 12, 31)
        rows = [(1, "grüße, 東京", 12.5, moment, day, 2.5),
                (2, "plain", -0.07, moment.addSecs(60), day.addDays(1), -1e-300),
                (3, None, None, None, None, None)]
        for row in rows:
            # None binds as a null of the column's type, as Qt describes it.
            self.execute(database, "INSERT INTO qt_items VALUES (?, ?, ?, ?, ?, ?)",
                         *(QtCore.QVariant() if value is None else value for value in row))
        got = self.rows(self.execute(database, "SELECT id, name, price, seen, day, ratio "
                                     "FROM qt_items WHERE id >= ? ORDER BY id", 1))
        self.assertEqual(got, rows)
        # Qt reads decimals as doubles unless asked for their text.
        query = QtSql.QSqlQuery(database)
        query.setNumericalPrecisionPolicy(QtSql.QSql.HighPrecision)
        self.assertTrue(query.exec_("SELECT price FROM qt_items ORDER BY id"))
        self.assertEqual(self.rows(query), [("12.50",), ("-0.07",), (None,)])
        got = self.rows(self.execute(database, "SELECT name FROM qt_items WHERE name LIKE ?",
                                     "gr%"))
        self.assertEqual(got, [("grüße, 東京",)])

    def test_transactions_and_errors(self):
        database = self.open("errors", setup.by_driver())
        self.execute(database, "CREATE TABLE qt_ledger (id INTEGER PRIMARY KEY)")
        self.addCleanup(lambda: self.execute(database, "DROP TABLE qt_ledger"))
        self.assertTrue(database.transaction())
        self.execute(database, "INSERT INTO qt_ledger VALUES (?)", 1)
        self.assertTrue(database.rollback())
        self.assertTrue(database.transaction())
        self.execute(database, "INSERT INTO qt_ledger VALUES (?)", 2)
        self.assertTrue(database.commit())
        self.assertEqual(self.rows(self.execute(database, "SELECT id FROM qt_ledger")), [(2,)])

        for sql, text in (("SELECT * FROM no_such_table", "'NO_SUCH_TABLE' does not exist"),
                          ("INSERT INTO qt_ledger VALUES (2)", "duplicate key value")):
            with self.subTest(sql):
                query = QtSql.QSqlQuery(database)
                self.assertFalse(query.exec_(sql))
                # Qt keeps the message and the native code, not the SQLSTATE.
                self.assertRegex(query.lastError().databaseText(), r"^\[JVQ\].*\[Apache Derby\]")
                self.assertIn(text, query.lastError().databaseText())
                self.assertNotEqual(query.lastError().nativeErrorCode(), "")
        self.assertEqual(self.rows(self.execute(database, "VALUES 7")), [(7,)])


if __name__ == "__main__":
    library = sys.argv.pop(1)
    unittest.main(verbosity=2)
