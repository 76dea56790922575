<?php
// PHP's odbc extension and PDO_ODBC through unixODBC, with their defaults: run by
// script_client.py, which starts the private Derby and passes the connection string in
// ZN8_CONNECT.

$failed = 0;
function check($ok, $what, $detail = '')
{
    global $failed;
    echo ($ok ? 'ok' : 'not ok'), " - $what", ($ok || $detail === '' ? '' : ": $detail"), "\n";
    $failed += $ok ? 0 : 1;
}
function same($got, $expected, $what)
{
    check($got === $expected, $what, 'got ' . var_export($got, true) . ', expected '
          . var_export($expected, true));
}

// The driver writes a double as text in its scientific form, 2.50000000000000E+000: compared as
// the numbers they are.
function with_doubles($rows, $column)
{
    return array_map(function ($row) use ($column) {
        $row[$column] = $row[$column] === null ? null : (float) $row[$column];
        return $row;
    }, $rows);
}

// A long value is read whole at the first SQLGetData; a second read gets no data.
function read_long($c, $id)
{
    $r = odbc_exec($c, "SELECT t, b FROM php_longs WHERE id = $id");
    odbc_longreadlen($r, 4000000);
    odbc_binmode($r, ODBC_BINMODE_RETURN);
    return odbc_fetch_row($r) ? [odbc_result($r, 1), odbc_result($r, 2)] : [null, null];
}

$connect = getenv('ZN8_CONNECT');
$text = str_repeat('grüße, 東京; ', 58824);    // 17 bytes each, whole characters
$bytes = str_repeat(implode('', array_map('chr', range(0, 255))), 4096);

// The odbc extension.
// The extension knows no SQL_CLOB and SQL_BLOB: it would send the bytes of a BLOB parameter as
// text, which the driver reads as hexadecimal digits. The keyword describes LOBs as long types.
$c = odbc_connect("$connect;LongDataCompat=1", '', '');
check($c !== false, 'odbc connects by the connection string', odbc_errormsg());
$r = odbc_exec($c, 'VALUES 40 + 2');
same(odbc_fetch_row($r) ? odbc_result($r, 1) : null, '42', 'odbc runs a statement');

odbc_exec($c, 'CREATE TABLE php_items (id INTEGER NOT NULL PRIMARY KEY, price DECIMAL(9,2), '
          . 'name VARCHAR(40), seen TIMESTAMP, day DATE, ratio DOUBLE, big BIGINT)');
// Integers, numbers with a fraction, text, moments and nulls, each as PHP holds it.
$insert = odbc_prepare($c, 'INSERT INTO php_items VALUES (?, ?, ?, ?, ?, ?, ?)');
$rows = [[1, '12.50', 'grüße', '1998-05-13 00:01:00', '2001-02-03', 2.5, PHP_INT_MAX],
         [2, -0.07, 'plain', '2020-01-02 03:04:05.25', '1999-12-31', -1.25e-10, -42],
         [3, null, null, null, null, null, null]];
foreach ($rows as $row) {
    check(odbc_execute($insert, $row), "odbc inserts row $row[0]", odbc_errormsg($c));
}
$r = odbc_exec($c, 'SELECT id, price, name, CAST(seen AS VARCHAR(30)) AS seen, day, ratio, big '
               . 'FROM php_items ORDER BY id');
$got = [];
while ($row = odbc_fetch_array($r)) {
    $got[] = array_values($row);
}
$fetched = [['1', '12.50', 'grüße', '1998-05-13 00:01:00.0', '2001-02-03', 2.5,
             (string) PHP_INT_MAX],
            ['2', '-0.07', 'plain', '2020-01-02 03:04:05.25', '1999-12-31', -1.25e-10, '-42'],
            ['3', null, null, null, null, null, null]];
same(with_doubles($got, 5), $fetched, 'odbc fetches what went in');
$select = odbc_prepare($c, 'SELECT name FROM php_items WHERE id = ?');
odbc_execute($select, [2]);
same(odbc_fetch_row($select) ? odbc_result($select, 'NAME') : null, 'plain',
     'odbc fetches by a parameter');

// The extension allocates its environment as an ODBC 2 application, so the schema column has
// its ODBC 2 name.
$r = odbc_tables($c, null, 'APP', 'PHP_%', 'TABLE');
$found = [];
while ($row = odbc_fetch_array($r)) {
    $found[] = [$row['TABLE_OWNER'], $row['TABLE_NAME'], $row['TABLE_TYPE']];
}
same($found, [['APP', 'PHP_ITEMS', 'TABLE']], 'odbc_tables finds the table');
$r = odbc_columns($c, null, 'APP', 'PHP_ITEMS', '%');
$found = [];
while ($row = odbc_fetch_array($r)) {
    $found[] = [$row['COLUMN_NAME'], $row['TYPE_NAME'], $row['COLUMN_SIZE'] ?? $row['PRECISION'],
                $row['NULLABLE']];
}
// A timestamp's size is the 29 characters it is described with; a double's is its mantissa's 53
// bits, as its radix of 2 says.
same($found, [['ID', 'INTEGER', '10', '0'], ['PRICE', 'DECIMAL', '9', '1'],
              ['NAME', 'VARCHAR', '40', '1'], ['SEEN', 'TIMESTAMP', '29', '1'],
              ['DAY', 'DATE', '10', '1'], ['RATIO', 'DOUBLE', '53', '1'],
              ['BIG', 'BIGINT', '19', '1']], 'odbc_columns describes the columns');

// Each catalog call, its rows read to the end and freed, leaves the next query's own column names.
$names = function ($r) {
    $got = [];
    for ($i = 1; $i <= odbc_num_fields($r); ++$i) {
        $got[] = odbc_field_name($r, $i);
    }
    return $got;
};
$catalog_calls = [
    'odbc_tables' => fn() => odbc_tables($c, null, 'APP', 'PHP_ITEMS', 'TABLE'),
    'odbc_columns' => fn() => odbc_columns($c, null, 'APP', 'PHP_ITEMS', '%'),
    'odbc_primarykeys' => fn() => odbc_primarykeys($c, null, 'APP', 'PHP_ITEMS'),
    'odbc_statistics' => fn() => odbc_statistics($c, null, 'APP', 'PHP_ITEMS', SQL_INDEX_ALL,
                                                 SQL_QUICK),
    'odbc_specialcolumns' => fn() => odbc_specialcolumns($c, SQL_BEST_ROWID, null, 'APP',
                                                         'PHP_ITEMS', SQL_SCOPE_SESSION,
                                                         SQL_NULLABLE),
];
foreach ($catalog_calls as $call => $catalog) {
    foreach ([['SELECT COUNT(*) AS N, MAX(id) AS K FROM php_items', ['N', 'K']],
              ['SELECT * FROM php_items',
               ['ID', 'PRICE', 'NAME', 'SEEN', 'DAY', 'RATIO', 'BIG']]] as [$sql, $expected]) {
        $r = $catalog();
        while (odbc_fetch_row($r)) {
        }
        odbc_free_result($r);
        $r = odbc_exec($c, $sql);
        same($names($r), $expected, "odbc names the columns of '$sql' after $call");
        odbc_free_result($r);
    }
}

odbc_exec($c, 'CREATE TABLE php_longs (id INTEGER, t CLOB(2M), b BLOB(2M))');
$long = odbc_prepare($c, 'INSERT INTO php_longs VALUES (?, ?, ?)');
check(odbc_execute($long, [1, $text, $bytes]), 'odbc inserts a megabyte of text and of bytes',
      odbc_errormsg($c));
[$got_text, $got_bytes] = read_long($c, 1);
same(strlen($got_text), strlen($text), 'odbc reads the text back at its length');
same($got_text === $text, true, 'odbc reads the text back whole');
same($got_bytes === $bytes, true, 'odbc reads the bytes back whole');

odbc_autocommit($c, false);
odbc_exec($c, 'INSERT INTO php_items (id) VALUES (10)');
odbc_rollback($c);
odbc_autocommit($c, true);
$r = odbc_exec($c, 'SELECT COUNT(*) FROM php_items');
same(odbc_fetch_row($r) ? odbc_result($r, 1) : null, '3', 'odbc rolls a transaction back');

foreach ([['SELECT * FROM no_such_table', '42X05'],
          ['INSERT INTO php_items (id) VALUES (1)', '23505']] as [$sql, $state]) {
    $r = @odbc_exec($c, $sql);
    check($r === false, "odbc: '$sql' fails");
    same(odbc_error($c), $state, "odbc: '$sql' fails with $state");
}
check(str_contains(odbc_errormsg($c), '[Apache Derby]'), 'odbc: the message names the server');
// A prepared insert into a missing table gives the server's own error, at the prepare or at the
// execute, each time.
for ($attempt = 1; $attempt <= 2; ++$attempt) {
    $missing = @odbc_prepare($c, 'INSERT INTO no_such_table (id, name) VALUES (?, ?)');
    $done = $missing !== false && @odbc_execute($missing, [1, null]);
    check(!$done, "odbc: a prepared insert into a missing table fails ($attempt)");
    same(odbc_error($c), '42X05', "odbc: it fails with 42X05 ($attempt)");
    check(str_contains(odbc_errormsg($c), 'NO_SUCH_TABLE'), "odbc: the message is the server's",
          odbc_errormsg($c));
}
odbc_exec($c, 'DELETE FROM php_items');
odbc_exec($c, 'DELETE FROM php_longs');

// The driver manager's cursor library, as odbc_connect's fourth argument asks for it: it keeps the
// rows and scrolls them itself. Without LongDataCompat the extension binds the CLOB column as it
// binds the others, and the library keeps its values with the rows.
$k = odbc_connect($connect, '', '', SQL_CUR_USE_ODBC);
check($k !== false, 'odbc connects under the cursor library', odbc_errormsg());
odbc_exec($k, 'CREATE TABLE php_cursor (id INTEGER, name VARCHAR(20), body CLOB(1M))');
odbc_exec($k, "INSERT INTO php_cursor VALUES (1, 'one', 'the first body'), "
          . "(2, NULL, 'the second body'), (3, 'three', NULL)");
$r = odbc_exec($k, 'SELECT id, name, body FROM php_cursor ORDER BY id');
$got = [];
while ($row = odbc_fetch_array($r)) {
    $got[] = array_values($row);
}
same($got, [['1', 'one', 'the first body'], ['2', null, 'the second body'], ['3', 'three', null]],
     'odbc fetches through the cursor library');
same(odbc_fetch_array($r, 1), ['ID' => '1', 'NAME' => 'one', 'BODY' => 'the first body'],
     'and scrolls back to the first row');
odbc_free_result($r);
check(@odbc_exec($k, 'SELECT * FROM no_such_table') === false && odbc_error($k) === '42X05'
      && str_contains(odbc_errormsg($k), 'NO_SUCH_TABLE'),
      "a refused query's SQLSTATE and message come through it", odbc_errormsg($k));
odbc_exec($k, 'DROP TABLE php_cursor');
odbc_close($k);

// The extension binds every field as text too: an empty one for a number is refused, not 0.
$form = odbc_prepare($c, 'INSERT INTO php_items (id, price) VALUES (?, ?)');
check(!@odbc_execute($form, [30, '']), 'odbc: an empty field for a DECIMAL fails');
// The extension is an application of ODBC 2, whose SQLSTATE for it is 22005.
same(odbc_error($c), '22005', 'odbc: an empty field fails with 22005');
$r = odbc_exec($c, 'SELECT COUNT(*) FROM php_items WHERE id = 30');
same(odbc_fetch_row($r) ? odbc_result($r, 1) : null, '0', 'odbc stores no row for an empty field');


// PDO_ODBC, which binds every parameter as data at execution, with its defaults.
try {
    $db = new PDO("odbc:$connect;LongDataCompat=1", null, null,
                  [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    same($db->query('VALUES 40 + 2')->fetchColumn(), '42', 'PDO runs a statement');

    $insert = $db->prepare('INSERT INTO php_items VALUES (?, ?, ?, ?, ?, ?, ?)');
    foreach ($rows as $row) {
        foreach ($row as $n => $value) {
            $insert->bindValue($n + 1, $value, match (true) {
                $value === null => PDO::PARAM_NULL,
                is_int($value) => PDO::PARAM_INT,
                default => PDO::PARAM_STR,
            });
        }
        check($insert->execute(), "PDO inserts row $row[0]");
    }
    $got = $db->query('SELECT id, price, name, CAST(seen AS VARCHAR(30)), day, ratio, big '
                      . 'FROM php_items ORDER BY id')->fetchAll(PDO::FETCH_NUM);
    same(with_doubles($got, 5), $fetched, 'PDO fetches what went in');
    // PDO_ODBC fetches with SQLFetchScroll, which the driver has: the driver manager's cursor
    // library does not stand in, and a statement given parameters at execution has its rows.
    $select = $db->prepare('SELECT name FROM php_items WHERE id = ?');
    $select->bindValue(1, 2, PDO::PARAM_INT);
    $select->execute();
    same($select->fetchColumn(), 'plain', 'PDO fetches by a parameter');
    $scroll = $db->prepare('SELECT n FROM (VALUES 1, 2, 3, 4, 5) AS t (n) WHERE n > ? ORDER BY n',
                           [PDO::ATTR_CURSOR => PDO::CURSOR_SCROLL]);
    $scroll->bindValue(1, 1, PDO::PARAM_INT);
    $scroll->execute();
    same([$scroll->fetch(PDO::FETCH_NUM, PDO::FETCH_ORI_ABS, 3)[0],
          $scroll->fetch(PDO::FETCH_NUM, PDO::FETCH_ORI_PRIOR)[0],
          $scroll->fetch(PDO::FETCH_NUM, PDO::FETCH_ORI_LAST)[0]], ['4', '3', '5'],
         'PDO scrolls a cursor given parameters at execution');
    $scroll = null;

    $long = $db->prepare('INSERT INTO php_longs VALUES (?, ?, ?)');
    $long->bindValue(1, 2, PDO::PARAM_INT);
    $long->bindValue(2, $text, PDO::PARAM_STR);
    $long->bindValue(3, $bytes, PDO::PARAM_LOB);
    check($long->execute(), 'PDO inserts a megabyte of text and of bytes');
    $back = $db->prepare('SELECT t, b FROM php_longs WHERE id = ?');
    $back->execute([2]);
    [$got_text, $got_bytes] = $back->fetch(PDO::FETCH_NUM);
    same($got_text === $text, true, 'the text that PDO sent comes back whole');
    // PDO_ODBC reads every column as text: the bytes come as their hexadecimal digits.
    same($got_bytes === strtoupper(bin2hex($bytes)), true,
         'the bytes that PDO sent come back whole, as hexadecimal text');
    $back = null;

    $db->beginTransaction();
    $db->exec('INSERT INTO php_items (id) VALUES (10)');
    $db->rollBack();
    same($db->query('SELECT COUNT(*) FROM php_items')->fetchColumn(), '3',
         'PDO rolls a transaction back');

    // A failed statement's diagnostics reach PDO.
    foreach ([['SELECT * FROM no_such_table', '42X05'],
              ['INSERT INTO php_items (id) VALUES (1)', '23505']] as [$sql, $state]) {
        try {
            $db->exec($sql);
            check(false, "PDO: '$sql' fails");
        } catch (PDOException $e) {
            same($e->errorInfo[0], $state, "PDO: '$sql' fails with $state");
        }
    }
    for ($attempt = 1; $attempt <= 2; ++$attempt) {
        try {
            $missing = $db->prepare('INSERT INTO no_such_table (id, name) VALUES (?, ?)');
            $missing->execute([1, null]);
            check(false, "PDO: a prepared insert into a missing table fails ($attempt)");
        } catch (PDOException $e) {
            same($e->errorInfo[0], '42X05', "PDO: a prepared insert fails with 42X05 ($attempt)");
            check(str_contains($e->getMessage(), 'NO_SUCH_TABLE'), "PDO: the message is the server's",
                  $e->getMessage());
        }
    }
    // A form's empty field, bound as text like every field, is no price: nothing is stored.
    $form = $db->prepare('INSERT INTO php_items (id, price) VALUES (?, ?)');
    foreach (['', '  '] as $field) {
        try {
            $form->execute([20, $field]);
            check(false, "PDO: an empty field '$field' for a DECIMAL fails");
        } catch (PDOException $e) {
            same($e->errorInfo[0], '22018', "PDO: an empty field '$field' fails with 22018");
        }
    }
    $form = null;
    same($db->query('SELECT COUNT(*) FROM php_items WHERE id = 20')->fetchColumn(), '0',
         'PDO stores no row for an empty field');
    same($db->query('VALUES 7')->fetchColumn(), '7', 'PDO goes on after errors');
    $db->exec('DROP TABLE php_longs');
    $db->exec('DROP TABLE php_items');
} catch (PDOException $e) {
    check(false, 'PDO', $e->getMessage());
}
odbc_close($c);

echo $failed ? "$failed checks failed\n" : "all checks passed\n";
exit($failed ? 1 : 0);
