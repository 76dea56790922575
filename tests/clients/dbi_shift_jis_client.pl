# Perl's DBI as an application of Shift-JIS, run by script_client.py in a Shift-JIS locale: DBD::ODBC
# passes the script's bytes as they are, so its text, and the names of a table and its columns,
# are Shift-JIS, and come back on another connection as they went.
use strict;
use warnings;
use utf8;
use DBI qw(:sql_types);
use Encode qw(encode decode);
use Test::More;

# This file is UTF-8; the application's text is Shift-JIS. Characters whose second byte is a
# backslash (0x955C, 0x835C) and kana of one byte are among them.
my $meant = '日本語の表示、ソフトウェア・ｶﾀｶﾅとひらがな';
my $text = encode('shiftjis', $meant);
my ($table, $name) = map { encode('shiftjis', $_) } ('表計算', '品名');
my $connect = "dbi:ODBC:$ENV{ZN8_CONNECT};LongDataCompat=1";
my %options = (RaiseError => 1, PrintError => 0, AutoCommit => 1, LongReadLen => 1_000_000);

my $dbh = DBI->connect($connect, undef, undef, \%options);
$dbh->do(qq{CREATE TABLE "$table" (id INTEGER, "$name" VARCHAR(60), note CLOB(1M))});
my $insert = $dbh->prepare(qq{INSERT INTO "$table" VALUES (?, ?, ?)});
$insert->bind_param(2, undef, SQL_VARCHAR);
$insert->execute(1, $text, $text x 2000);
$insert->execute(2, substr($text, 0, 6), 'x');
$dbh->disconnect;

my $other = DBI->connect($connect, undef, undef, \%options);
my $select = $other->prepare(qq{SELECT id, "$name", note, LENGTH("$name") FROM "$table" ORDER BY id});
$select->execute;
is($select->{NAME}[1], $name, 'the column is named in Shift-JIS');
is_deeply($select->fetchall_arrayref,
          [[1, $text, $text x 2000, length $meant], [2, substr($text, 0, 6), 'x', 3]],
          'each value comes back as it went in, and the server counts its characters');
is($other->selectrow_array(qq{SELECT id FROM "$table" WHERE "$name" = ?}, undef, $text), 1,
   'a parameter finds the row whose text it holds');
my $tables = $other->table_info(undef, undef, $table, 'TABLE')->fetchall_arrayref({});
is_deeply([map { $_->{TABLE_NAME} } @$tables], [$table], 'the table is found by its name alone');
my $columns = $other->column_info(undef, undef, $table, '%')->fetchall_arrayref({});
is_deeply([map { $_->{COLUMN_NAME} } @$columns], ['ID', $name, 'NOTE'],
          'its columns are listed by their names');
$other->do(qq{DROP TABLE "$table"});
$other->disconnect;
done_testing();
