<?php
// PHP as an application of Shift-JIS, run by script_client.py in a Shift-JIS locale: its text,
// and the names of a table and its columns, are Shift-JIS bytes through the odbc extension and
// PDO_ODBC, and come back on another connection as they went.

setlocale(LC_ALL, '');    // as an application of its locale does; PHP starts in "C"
$failed = 0;
function same($got, $expected, $what)
{
    global $failed;
    $ok = $got === $expected;
    echo $ok ? 'ok' : 'not ok', " - $what",
         $ok ? '' : ': got ' . substr(bin2hex((string) $got), 0, 80) . ', expected '
                    . substr(bin2hex((string) $expected), 0, 80), "\n";
    $failed += $ok ? 0 : 1;
}

// This file is UTF-8; the application's text is Shift-JIS. Characters whose second byte is a
// backslash (0x955C, 0x835C) and kana of one byte are among them.
function sjis($utf8)
{
    return iconv('UTF-8', 'SHIFT_JIS', $utf8);
}
$text = sjis('日本語の表示、ソフトウェア・ｶﾀｶﾅとひらがな');
$characters = (string) iconv_strlen($text, 'SHIFT_JIS');
$long = str_repeat($text, 3000);    // long enough to be streamed
$table = sjis('表計算');
$name = sjis('品名');
$note = sjis('備考');
$connect = getenv('ZN8_CONNECT') . ';LongDataCompat=1';

$c = odbc_connect($connect, '', '');
if ($c === false) {
    echo 'not ok - odbc connects: ', odbc_errormsg(), "\n";
    exit(1);
}
odbc_exec($c, "CREATE TABLE \"$table\" (id INTEGER, \"$name\" VARCHAR(60), \"$note\" CLOB(2M))");
$insert = odbc_prepare($c, "INSERT INTO \"$table\" VALUES (?, ?, ?)");
odbc_execute($insert, [1, $text, $long]);
try {
    // PDO_ODBC gives every value at execution, with SQLPutData.
    $db = new PDO("odbc:$connect", null, null, [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION]);
    $db->prepare("INSERT INTO \"$table\" VALUES (?, ?, ?)")->execute([2, $text, $long]);
    $db = null;
} catch (PDOException $e) {
    echo 'not ok - PDO inserts: ', $e->getMessage(), "\n";
    $failed += 1;
}
odbc_close($c);

// Another connection reads back what the server holds, and the server counts characters.
$c = odbc_connect($connect, '', '');
foreach ([1 => 'odbc', 2 => 'PDO'] as $id => $way) {
    $r = odbc_exec($c, "SELECT \"$name\", \"$note\", LENGTH(\"$name\") FROM \"$table\" "
                       . "WHERE id = $id");
    odbc_longreadlen($r, 4000000);
    odbc_fetch_row($r);
    same(odbc_field_name($r, 1), $name, "$way: the column is named in Shift-JIS");
    same(odbc_result($r, 1), $text, "$way: the VARCHAR comes back as it went in");
    same(odbc_result($r, 2), $long, "$way: the CLOB comes back as it went in");
    same(odbc_result($r, 3), $characters, "$way: the server counts its characters");
    odbc_free_result($r);
}
$r = odbc_prepare($c, "SELECT COUNT(*) FROM \"$table\" WHERE \"$name\" = ?");
odbc_execute($r, [$text]);
odbc_fetch_row($r);
same(odbc_result($r, 1), '2', 'a parameter finds the rows whose text it holds');
odbc_free_result($r);

// The catalog takes and gives the names in the same page.
$r = odbc_tables($c, null, null, $table, null);
odbc_fetch_row($r);
same(odbc_result($r, 'TABLE_NAME'), $table, 'the table is found by its name');
same(odbc_fetch_row($r), false, 'and no other');
odbc_free_result($r);
$r = odbc_columns($c, null, null, $table, '%');
$columns = [];
while (odbc_fetch_row($r)) {
    $columns[] = odbc_result($r, 'COLUMN_NAME');
}
same(implode(',', $columns), "ID,$name,$note", 'its columns are listed by their names');
odbc_free_result($r);
odbc_exec($c, "DROP TABLE \"$table\"");
odbc_close($c);

echo $failed ? "$failed checks failed\n" : "all checks passed\n";
exit($failed ? 1 : 0);
