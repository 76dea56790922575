<?php
// A PHP script whose text is ISO-8859-1, as an application of that code page writes it, run with
// ZN8CODEPAGE=819 by script_client.py: a CLOB and a VARCHAR take its é through the odbc extension
// and PDO_ODBC, and give it back in the same page.

$failed = 0;
function same($got, $expected, $what)
{
    global $failed;
    $ok = $got === $expected;
    echo $ok ? 'ok' : 'not ok', " - $what",
         $ok ? '' : ': got ' . substr(bin2hex((string) $got), 0, 80) . ', expected '
                    . substr(bin2hex($expected), 0, 80), "\n";
    $failed += $ok ? 0 : 1;
}

$connect = getenv('ZN8_CONNECT');
$cafe = "caf\xE9";                         // ISO-8859-1
$long = str_repeat("cr\xE8me br\xFBl\xE9e, ", 30000);  // long enough to be streamed

$c = odbc_connect("$connect;LongDataCompat=1", '', '');
if ($c === false) {
    echo 'not ok - odbc connects: ', odbc_errormsg(), "\n";
    exit(1);
}
odbc_exec($c, 'CREATE TABLE php_latin1 (id INTEGER, c CLOB(2M), v VARCHAR(20))');
$insert = odbc_prepare($c, 'INSERT INTO php_latin1 VALUES (?, ?, ?)');
odbc_execute($insert, [1, $cafe, $cafe]);
odbc_execute($insert, [2, $long, $cafe]);

try {
    // PDO_ODBC gives every value at execution, with SQLPutData.
    $db = new PDO("odbc:$connect;LongDataCompat=1", null, null,
                  [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $insert = $db->prepare('INSERT INTO php_latin1 VALUES (?, ?, ?)');
    $insert->execute([3, $cafe, $cafe]);
    $insert->execute([4, $long, $cafe]);
} catch (PDOException $e) {
    echo 'not ok - PDO inserts: ', $e->getMessage(), "\n";
    $failed += 1;
}

// The server holds the characters that were meant: four of them, the same in both columns.
foreach ([1 => $cafe, 2 => $long, 3 => $cafe, 4 => $long] as $id => $meant) {
    $way = ($id <= 2 ? 'odbc' : 'PDO') . ($meant === $cafe ? '' : ', long');
    $r = odbc_exec($c, "SELECT c, v, LENGTH(c) FROM php_latin1 WHERE id = $id");
    odbc_longreadlen($r, 4000000);
    odbc_fetch_row($r);
    same(odbc_result($r, 1), $meant, "$way: the CLOB comes back as it went in");
    same(odbc_result($r, 2), $cafe, "$way: the VARCHAR comes back as it went in");
    same(odbc_result($r, 3), (string) strlen($meant), "$way: the server counts its characters");
    odbc_free_result($r);
}
$r = odbc_exec($c, "SELECT COUNT(*) FROM php_latin1 WHERE CAST(c AS VARCHAR(20)) = v");
odbc_fetch_row($r);
same(odbc_result($r, 1), '2', 'the server finds the short CLOBs equal to their VARCHARs');
odbc_free_result($r);
$db = null;
odbc_exec($c, 'DROP TABLE php_latin1');
odbc_close($c);

echo $failed ? "$failed checks failed\n" : "all checks passed\n";
exit($failed ? 1 : 0);
