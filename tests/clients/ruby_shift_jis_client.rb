# Ruby's ODBC binding as an application of Shift-JIS, run by script_client.py in a Shift-JIS locale:
# the binding passes a string's bytes as they are, so its text, and the names of a table and its
# columns, are Shift-JIS, and come back on another connection as they went.
require 'odbc'

$failed = 0
def same(got, expected, what)
  ok = got == expected
  detail = ok ? '' : ": got #{got.inspect}, expected #{expected.inspect}"
  puts "#{ok ? 'ok' : 'not ok'} - #{what}#{detail}"
  $failed += 1 unless ok
end

def all_rows(statement)
  (statement.fetch_all || []).map do |row|
    row.map { |value| value.is_a?(String) ? value.b : value }
  end
ensure
  statement.drop
end

# This file is UTF-8; the application's text is Shift-JIS. Characters whose second byte is a
# backslash (0x955C, 0x835C) and kana of one byte are among them.
meant = '日本語の表示、ソフトウェア・ｶﾀｶﾅとひらがな'
text, table, name = [meant, '表計算', '品名'].map { |s| s.encode('Shift_JIS').b }
connect = "#{ENV.fetch('ZN8_CONNECT')};LongDataCompat=1"

db = ODBC::Database.new.drvconnect(connect)
db.do(%(CREATE TABLE "#{table}" (id INTEGER, "#{name}" VARCHAR(60), note CLOB(1M))).b)
insert = db.prepare(%(INSERT INTO "#{table}" VALUES (?, ?, ?)).b)
insert.execute(1, text, text * 2000)
insert.execute(2, text[0, 6], 'x')
insert.drop
db.disconnect

other = ODBC::Database.new.drvconnect(connect)
statement = other.run(%(SELECT id, "#{name}", note, LENGTH("#{name}") FROM "#{table}" ORDER BY id).b)
same(statement.columns(true).map { |column| column.name.b }[1], name,
     'the column is named in Shift-JIS')
same(all_rows(statement), [[1, text, text * 2000, meant.length], [2, text[0, 6], 'x', 3]],
     'each value comes back as it went in, and the server counts its characters')
same(all_rows(other.run(%(SELECT id FROM "#{table}" WHERE "#{name}" = ?).b, text)), [[1]],
     'a parameter finds the row whose text it holds')
same(all_rows(other.tables(table)).map { |row| row[2] }, [table],
     'the table is found by its name alone')
same(all_rows(other.columns(table)).map { |row| row[3] }, ['ID', name, 'NOTE'],
     'its columns are listed by their names')
other.do(%(DROP TABLE "#{table}").b)
other.disconnect
puts $failed.zero? ? 'all checks passed' : "#{$failed} checks failed"
exit($failed.zero? ? 0 : 1)
