# Ruby's ODBC binding through unixODBC: run by script_client.py, which starts the private Derby
# and passes the connection string in ZN8_CONNECT.
require 'odbc'

$failed = 0
def same(got, expected, what)
  ok = got == expected
  detail = ok ? '' : ": got #{got.inspect}, expected #{expected.inspect}"
  puts "#{ok ? 'ok' : 'not ok'} - #{what}#{detail}"
  $failed += 1 unless ok
end

# Every row of a statement, the statement dropped so that it holds no cursor open. The plain
# binding hands text back as the bytes it received, UTF-8 here.
def all_rows(statement)
  (statement.fetch_all || []).map do |row|
    row.map { |value| value.is_a?(String) ? value.dup.force_encoding('UTF-8') : value }
  end
ensure
  statement.drop
end

def query(db, sql, *params)
  all_rows(db.run(sql, *params))
end

# The binding knows no SQL_CLOB and SQL_BLOB: the keyword describes LOBs as long types.
db = ODBC::Database.new.drvconnect("#{ENV.fetch('ZN8_CONNECT')};LongDataCompat=1")
same(query(db, 'VALUES 40 + 2'), [[42]], 'connects and runs a statement')
same(db.get_info(ODBC::SQL_DBMS_NAME), 'Apache Derby', 'names the server')

db.do('CREATE TABLE ruby_items (id INTEGER NOT NULL PRIMARY KEY, price DECIMAL(9,2), ' \
      'name VARCHAR(40), seen TIMESTAMP, day DATE)')
rows = [[1, '12.50', 'grüße', '1998-05-13 00:01:00', '2001-02-03'],
        [2, -0.07, 'plain', '2020-01-02 03:04:05.25', '1999-12-31'],
        [3, nil, nil, nil, nil]]
insert = db.prepare('INSERT INTO ruby_items VALUES (?, ?, ?, ?, ?)')
rows.each { |row| insert.execute(*row) }
insert.drop    # parameters of each type, described by the driver
got = query(db, 'SELECT id, TRIM(CAST(price AS CHAR(12))), name, CAST(seen AS VARCHAR(30)), ' \
             'CAST(day AS VARCHAR(10)) FROM ruby_items ORDER BY id')
same(got, [[1, '12.50', 'grüße', '1998-05-13 00:01:00.0', '2001-02-03'],
           [2, '-0.07', 'plain', '2020-01-02 03:04:05.25', '1999-12-31'],
           [3, nil, nil, nil, nil]], 'fetches what went in')
same(query(db, 'SELECT name FROM ruby_items WHERE id = ?', 2), [['plain']],
     'fetches by a parameter')
statement = db.run('SELECT id, name FROM ruby_items WHERE id = ?', 2)
same(statement.fetch_hash, { 'ID' => 2, 'NAME' => 'plain' }, 'fetches by column name')
statement.drop

tables = all_rows(db.tables('RUBY_%')).map { |row| [row[1], row[2], row[3]] }
same(tables, [%w[APP RUBY_ITEMS TABLE]], 'lists the table')
columns = all_rows(db.columns('RUBY_ITEMS')).map { |row| [row[3], row[5], row[10]] }
same(columns, [['ID', 'INTEGER', 0], ['PRICE', 'DECIMAL', 1], ['NAME', 'VARCHAR', 1],
               ['SEEN', 'TIMESTAMP', 1], ['DAY', 'DATE', 1]], 'describes the columns')

db.do('CREATE TABLE ruby_longs (id INTEGER, t CLOB(2M), b BLOB(2M))')
text = 'grüße, 東京; ' * 58_824
bytes = (0..255).map(&:chr).join.b * 4096
db.do('INSERT INTO ruby_longs VALUES (?, ?, ?)', 1, text, bytes)
got_text, got_bytes = query(db, 'SELECT t, b FROM ruby_longs WHERE id = 1').first
same(got_text&.bytesize, text.bytesize, 'reads the text back at its length')
same(got_text&.b == text.b, true, 'reads the text back whole')
same(got_bytes&.b == bytes, true, 'reads the bytes back whole')

db.autocommit = false
db.do('INSERT INTO ruby_items (id) VALUES (10)')
db.rollback
same(query(db, 'SELECT COUNT(*) FROM ruby_items'), [[3]], 'rolls a transaction back')
db.do('INSERT INTO ruby_items (id) VALUES (11)')
db.commit
db.autocommit = true
same(query(db, 'SELECT COUNT(*) FROM ruby_items'), [[4]], 'commits a transaction')

[['SELECT * FROM no_such_table', '42X05'],
 ['INSERT INTO ruby_items (id) VALUES (1)', '23505'],
 ['VALUES 1 / 0', '22012']].each do |sql, state|
  begin
    query(db, sql)
    same(nil, state, "'#{sql}' fails")
  rescue ODBC::Error => e
    same(e.message[0, 5], state, "'#{sql}' fails with #{state}")
    same(e.message.include?('[Apache Derby]'), true, "'#{sql}': the message names the server")
  end
end
# A prepared insert into a missing table: the server's own error, each time.
2.times do |attempt|
  begin
    insert = db.prepare('INSERT INTO no_such_table (id, name) VALUES (?, ?)')
    insert.execute(1, nil)
    same(nil, '42X05', "a prepared insert into a missing table fails (#{attempt})")
  rescue ODBC::Error => e
    same(e.message[0, 5], '42X05', "a prepared insert into a missing table fails with 42X05 (#{attempt})")
    same(e.message.include?('NO_SUCH_TABLE'), true, "the message is the server's (#{attempt})")
  ensure
    insert&.drop
  end
end
same(query(db, 'VALUES 7'), [[7]], 'goes on after errors')

db.do('DROP TABLE ruby_longs')
db.do('DROP TABLE ruby_items')
db.disconnect
puts $failed.zero? ? 'all checks passed' : "#{$failed} checks failed"
exit($failed.zero? ? 0 : 1)
