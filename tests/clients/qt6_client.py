"""Qt 6's ODBC driver through unixODBC on a private Derby, from PyQt6. Qt 6 passes the length of
every statement and catalog name with its terminator counted: statements run, tables, columns and
primary keys are found, and values keep what they hold.

    python3 qt6_client.py LIBRARY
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
    from PyQt6 import QtCore, QtSql  # after the driver manager's files are in place
    application = QtCore.QCoreApplication([])


def tearDownModule():
    setup.close()


class Qt6(unittest.TestCase):
    def open(self, name):
        database = QtSql.QSqlDatabase.addDatabase("QODBC", name)
        database.setDatabaseName(setup.by_driver())
        self.assertTrue(database.open(), database.lastError().text())
        self.addCleanup(QtSql.QSqlDatabase.removeDatabase, name)
        self.addCleanup(database.close)
        return database

    def execute(self, database, sql, *values):
        query = QtSql.QSqlQuery(database)
        if values:
            self.assertTrue(query.prepare(sql), query.lastError().text())
            for value in values:
                query.addBindValue(value)
            self.assertTrue(query.exec(), query.lastError().text())
        else:
            self.assertTrue(query.exec(sql), query.lastError().text())
        return query

    def rows(self, query):
        got = []
        while query.next():
            got.append(tuple(None if query.isNull(n) else query.value(n)
                             for n in range(query.record().count())))
        return got

    def test_statements_run_at_once_and_prepared(self):
        database = self.open("statements")
        self.assertEqual(self.rows(self.execute(database, "VALUES 40 + 2")), [(42,)])
        self.assertEqual(self.rows(self.execute(database, "VALUES CAST(? AS INTEGER) + 1", 6)),
                         [(7,)])
        # An error is the server's own, not one of a statement that ends in a terminator.
        query = QtSql.QSqlQuery(database)
        self.assertFalse(query.exec("SELECT * FROM no_such_table"))
        self.assertIn("'NO_SUCH_TABLE' does not exist", query.lastError().databaseText())

    def test_tables_columns_and_keys_are_found_by_their_names(self):
        database = self.open("catalog")
        self.execute(database, "CREATE TABLE qt6_items (id INTEGER NOT NULL PRIMARY KEY, "
                     "name VARCHAR(40), price DECIMAL(9,2))")
        self.addCleanup(lambda: self.execute(database, "DROP TABLE qt6_items"))
        self.assertIn("QT6_ITEMS", database.tables(QtSql.QSql.TableType.Tables))
        self.assertNotIn("QT6_ITEMS", database.tables(QtSql.QSql.TableType.Views))
        record = database.record("QT6_ITEMS")
        self.assertEqual([record.fieldName(n) for n in range(record.count())],
                         ["ID", "NAME", "PRICE"])
        self.assertEqual(record.field("NAME").length(), 40)
        self.assertEqual((record.field("PRICE").length(), record.field("PRICE").precision()),
                         (9, 2))
        self.assertEqual(database.primaryIndex("QT6_ITEMS").fieldName(0), "ID")

        rows = [(1, "grüße, 東京", 12.5), (2, "a\0b", -0.07), (3, None, None)]
        for row in rows:
            self.execute(database, "INSERT INTO qt6_items VALUES (?, ?, ?)",
                         *(QtCore.QVariant() if value is None else value for value in row))
        # A value's terminator is data: it stays.
        got = self.rows(self.execute(database, "SELECT id, name, price FROM qt6_items "
                                     "WHERE id >= ? ORDER BY id", 1))
        self.assertEqual(got, rows)
        self.assertEqual(self.rows(self.execute(database, "SELECT LENGTH(name) FROM qt6_items "
                                                "WHERE id = 2")), [(3,)])


if __name__ == "__main__":
    library = sys.argv.pop(1)
    unittest.main(verbosity=2)
