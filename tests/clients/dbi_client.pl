# Perl's DBI with DBD::ODBC through unixODBC: run by script_client.py, which starts the private
# Derby and passes the connection string in ZN8_CONNECT.
use strict;
use warnings;
use DBI qw(:sql_types);
use Test::More;

# Debian's DBD::ODBC is built without its wide-character calls: text travels as the script's
# UTF-8 bytes, in and out.

my $connect = $ENV{ZN8_CONNECT} or die "ZN8_CONNECT is not set\n";
# DBD::ODBC knows no SQL_CLOB and SQL_BLOB: it would read such columns as text (a BLOB as hex
# digits) and send text to them. The keyword describes them as long types instead.
my $dbh = DBI->connect("dbi:ODBC:$connect;LongDataCompat=1", undef, undef,
                       {RaiseError => 1, PrintError => 0, AutoCommit => 1});
ok($dbh, 'connects by the connection string');
is($dbh->get_info(17), 'Apache Derby', 'names the server');    # SQL_DBMS_NAME
is($dbh->selectrow_array('VALUES 40 + 2'), 42, 'runs a statement');

$dbh->do('CREATE TABLE perl_items (id INTEGER NOT NULL PRIMARY KEY, price DECIMAL(9,2), '
         . 'name VARCHAR(40), seen TIMESTAMP, day DATE)');

# Each parameter bound with its type, the timestamp and the date given as text.
my $insert = $dbh->prepare('INSERT INTO perl_items VALUES (?, ?, ?, ?, ?)');
my @rows = ([1, '12.50', 'grüße', '1998-05-13 00:01:00', '2001-02-03'],
            [2, '-0.07', 'plain', '2020-01-02 03:04:05.25', '1999-12-31'],
            [3, undef, undef, undef, undef]);
for my $row (@rows) {
    $insert->bind_param(1, $row->[0], SQL_INTEGER);
    # DBD::ODBC binds a typed decimal with the scale 0 whatever its attributes say, so the
    # driver would rightly drop the fraction; left untyped, it is described and sent as text.
    $insert->bind_param(2, $row->[1]);
    $insert->bind_param(3, $row->[2], SQL_VARCHAR);
    $insert->bind_param(4, $row->[3], SQL_TYPE_TIMESTAMP);
    $insert->bind_param(5, $row->[4], SQL_TYPE_DATE);
    is($insert->execute, 1, "inserts row $row->[0]");
}
# Untyped parameters: the driver describes them.
is($dbh->do('INSERT INTO perl_items (id, price, name) VALUES (?, ?, ?)', undef, 4, 3.25, 'four'),
   1, 'inserts with described parameters');

my $got = $dbh->selectall_arrayref(
    'SELECT id, price, name, CAST(seen AS VARCHAR(30)), CAST(day AS VARCHAR(10)) '
    . 'FROM perl_items ORDER BY id');
is_deeply($got, [[1, '12.50', 'grüße', '1998-05-13 00:01:00.0', '2001-02-03'],
                 [2, '-0.07', 'plain', '2020-01-02 03:04:05.25', '1999-12-31'],
                 [3, undef, undef, undef, undef],
                 [4, '3.25', 'four', undef, undef]],
          'fetches what went in');
my $named = $dbh->selectrow_hashref('SELECT id, name FROM perl_items WHERE id = ?', undef, 2);
is_deeply($named, {ID => 2, NAME => 'plain'}, 'fetches by column name');

# The catalog.
my $tables = $dbh->table_info(undef, 'APP', 'PERL_%', 'TABLE')->fetchall_arrayref({});
is_deeply([map { [$_->{TABLE_SCHEM}, $_->{TABLE_NAME}, $_->{TABLE_TYPE}] } @$tables],
          [['APP', 'PERL_ITEMS', 'TABLE']], 'table_info finds the table');
my $columns = $dbh->column_info(undef, 'APP', 'PERL_ITEMS', '%')->fetchall_arrayref({});
is_deeply([map { [$_->{COLUMN_NAME}, $_->{DATA_TYPE}, $_->{NULLABLE}] } @$columns],
          [['ID', SQL_INTEGER, 0], ['PRICE', SQL_DECIMAL, 1], ['NAME', SQL_VARCHAR, 1],
           ['SEEN', SQL_TYPE_TIMESTAMP, 1], ['DAY', SQL_TYPE_DATE, 1]],
          'column_info describes the columns');

# A megabyte of text and of bytes: DBD::ODBC sends values longer than odbc_putdata_start at
# execution, in pieces, with SQLPutData.
$dbh->do('CREATE TABLE perl_longs (id INTEGER, t CLOB(2M), b BLOB(2M))');
my $text = 'grüße, 東京; ' x 58_824;    # 17 bytes each, whole characters
my $bytes = join('', map { chr } 0 .. 255) x 4096;
my $long = $dbh->prepare('INSERT INTO perl_longs VALUES (?, ?, ?)');
$long->bind_param(1, 1, SQL_INTEGER);
$long->bind_param(2, $text, SQL_LONGVARCHAR);
$long->bind_param(3, $bytes);    # described, so sent as bytes
is($long->execute, 1, 'inserts a megabyte of text and of bytes');
$dbh->{LongReadLen} = 4_000_000;
my ($got_text, $got_bytes) = $dbh->selectrow_array('SELECT t, b FROM perl_longs WHERE id = 1');
is(length($got_text), length($text), 'the text comes back at its length');
ok($got_text eq $text, 'the text comes back whole');
is(length($got_bytes), length($bytes), 'the bytes come back at their length');
ok($got_bytes eq $bytes, 'the bytes come back whole');

# A transaction rolled back leaves nothing behind.
$dbh->begin_work;
$dbh->do('INSERT INTO perl_items (id) VALUES (10)');
is($dbh->selectrow_array('SELECT COUNT(*) FROM perl_items'), 5, 'the transaction sees its row');
$dbh->rollback;
is($dbh->selectrow_array('SELECT COUNT(*) FROM perl_items'), 4, 'the rollback removes it');
ok($dbh->{AutoCommit}, 'autocommit is back on');

# Errors carry their SQLSTATE, and the connection goes on.
for my $case (['SELECT * FROM no_such_table', '42X05'],
              ['INSERT INTO perl_items (id) VALUES (1)', '23505'],
              ['VALUES 1 / 0', '22012']) {
    my ($sql, $state) = @$case;
    my $done = eval { $dbh->selectall_arrayref($sql); 1 };
    ok(!$done, "'$sql' fails");
    is($dbh->state, $state, "'$sql' fails with $state");
}
like($DBI::errstr, qr/\[Apache Derby\]/, 'the message names the server');

# DBD::ODBC describes the parameters of a prepared statement: the server's own error, each time.
for my $attempt (1, 2) {
    my $done = eval {
        my $sth = $dbh->prepare('INSERT INTO no_such_table (id, name) VALUES (?, ?)');
        $sth->execute(1, undef);
        1;
    };
    ok(!$done, "a prepared insert into a missing table fails ($attempt)");
    is($DBI::state, '42X05', "it fails with the server's SQLSTATE ($attempt)");
    like($DBI::errstr, qr/NO_SUCH_TABLE/, "and the server's message ($attempt)");
}
is($dbh->selectrow_array('VALUES 7'), 7, 'the connection goes on after errors');

$dbh->do('DROP TABLE perl_longs');
$dbh->do('DROP TABLE perl_items');
$dbh->disconnect;
done_testing();
