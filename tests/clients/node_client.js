// Node's odbc package through unixODBC: run by script_client.py, which starts the private Derby and
// passes the connection string in ZN8_CONNECT and a data source's in ZN8_DATA_SOURCE.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, test } = require('node:test');
const odbc = require('odbc');

// The package binds a column of a type it doesn't know at four bytes a character of its size, which
// for a CLOB of Derby's default size is 8 GB a row: the keyword describes LOBs as long types, which
// it reads by SQLGetData.
const CONNECT = `${process.env.ZN8_CONNECT};LongDataCompat=1`;
let db;

before(async () => {
  db = await odbc.connect(CONNECT);
  await db.query('CREATE TABLE node_items (id INTEGER NOT NULL PRIMARY KEY, big BIGINT, ' +
                 'price DECIMAL(9,2), ratio DOUBLE, name VARCHAR(40), day DATE, seen TIMESTAMP)');
});

after(async () => {
  await db.query('DROP TABLE node_items');
  await db.close();
});

// The values of a result, without the properties that the package adds to its array.
const rows = (result) => result.map((row) => ({ ...row }));

// A script of its own in another Node process, run by a shell that first sets the given limits.
const runAlone = (script, limits = 'true', env = {}) =>
  spawnSync('sh', ['-c', `${limits} && exec "$0" -e "$1"`, process.execPath, script],
            { encoding: 'utf8', timeout: 60000, env: { ...process.env, ...env } });

test('connects by a connection string and by a data source', async () => {
  for (const connection of [process.env.ZN8_CONNECT, process.env.ZN8_DATA_SOURCE]) {
    const other = await odbc.connect(connection);
    try {
      const result = await other.query('VALUES (40 + 2, CURRENT_USER)');
      assert.deepEqual(rows(result), [{ 1: 42, 2: 'APP' }], connection);
    } finally {
      await other.close();
    }
  }
});

test('text keeps its characters under a locale of another code page', () => {
  // Node's strings go to the package as UTF-8 whatever the locale says.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zn8-node-locale-'));
  try {
    const locale = path.join(folder, 'de_DE.ISO-8859-1');
    const built = spawnSync('localedef', ['-i', 'de_DE', '-f', 'ISO-8859-1', locale],
                            { encoding: 'utf8' });
    assert.ok(fs.existsSync(path.join(locale, 'LC_CTYPE')), built.stderr);
    const query = `require('odbc').connect(process.env.ZN8_CONNECT)
      .then((db) => db.query(
        "VALUES (LENGTH(CAST(? AS VARCHAR(20))), CAST(? AS VARCHAR(20)), 'grüße')",
        ['grüße, 東京', 'grüße, 東京']))
      .then((result) => console.log(JSON.stringify(result[0])));`;
    const child = runAlone(query, 'true', { LOCPATH: folder, LC_ALL: 'de_DE.ISO-8859-1' });
    assert.equal(child.status, 0, child.stderr);
    assert.deepEqual(JSON.parse(child.stdout), { 1: 9, 2: 'grüße, 東京', 3: 'grüße' });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('a Shift-JIS application names a table and its columns in Japanese', () => {
  // Node doesn't take the locale's page: its text stays UTF-8 under a Shift-JIS locale too, and
  // the names, read back on another connection, are the characters meant.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zn8-node-locale-'));
  try {
    const locale = path.join(folder, 'ja_JP.SJIS');
    const built = spawnSync('localedef', ['--no-warnings=ascii', '-i', 'ja_JP', '-f', 'SHIFT_JIS',
                                          locale], { encoding: 'utf8' });
    assert.ok(fs.existsSync(path.join(locale, 'LC_CTYPE')), built.stderr);
    const script = `const odbc = require('odbc');
      (async () => {
        const writer = await odbc.connect(process.env.ZN8_CONNECT);
        await writer.query('CREATE TABLE "表計算" ("品名" VARCHAR(40), "数量" INTEGER)');
        await writer.query('INSERT INTO "表計算" VALUES (?, ?)', ['ソフトウェア・ｶﾀｶﾅ', 7]);
        await writer.close();
        const reader = await odbc.connect(process.env.ZN8_CONNECT);
        const rows = await reader.query('SELECT "品名", "数量", LENGTH("品名") FROM "表計算"');
        const columns = await reader.columns(null, null, '表計算', null);
        await reader.query('DROP TABLE "表計算"');
        await reader.close();
        console.log(JSON.stringify({ row: rows[0], columns: columns.map((c) => c.COLUMN_NAME) }));
      })();`;
    const child = runAlone(script, 'true', { LOCPATH: folder, LC_ALL: 'ja_JP.SJIS' });
    assert.equal(child.status, 0, child.stderr);
    assert.deepEqual(JSON.parse(child.stdout), {
      row: { 品名: 'ソフトウェア・ｶﾀｶﾅ', 数量: 7, 3: 11 },
      columns: ['品名', '数量'],
    });
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('a prepared statement takes a parameter of each common type', async () => {
  const statement = await db.createStatement();
  await statement.prepare('INSERT INTO node_items VALUES (?, ?, ?, ?, ?, ?, ?)');
  const given = [
    [1, 9007199254740993n, '12.50', 2.5, 'grüße, 東京', '2001-02-03', '1998-05-13 00:01:02.25'],
    [2, -1, -0.07, -1e-300, '', '1999-12-31', '2020-01-02 03:04:05'],
    [3, null, null, null, null, null, null],
  ];
  for (const values of given) {
    await statement.bind(values);
    const result = await statement.execute();
    assert.equal(result.count, 1);
  }
  await statement.close();

  const result = await db.query(
    'SELECT id, big, TRIM(CAST(price AS CHAR(12))) AS price, ratio, name, day, seen ' +
    'FROM node_items ORDER BY id');
  assert.deepEqual(rows(result), [
    { ID: 1, BIG: 9007199254740993n, PRICE: '12.50', RATIO: 2.5, NAME: 'grüße, 東京',
      DAY: '2001-02-03', SEEN: '1998-05-13 00:01:02.250000' },
    { ID: 2, BIG: -1n, PRICE: '-0.07', RATIO: -1e-300, NAME: '', DAY: '1999-12-31',
      SEEN: '2020-01-02 03:04:05.000000' },
    { ID: 3, BIG: null, PRICE: null, RATIO: null, NAME: null, DAY: null, SEEN: null },
  ]);
  assert.deepEqual(result.columns.map((column) => column.dataTypeName), [
    'SQL_INTEGER', 'SQL_BIGINT', 'SQL_VARCHAR', 'SQL_DOUBLE', 'SQL_VARCHAR', 'SQL_TYPE_DATE',
    'SQL_TYPE_TIMESTAMP',
  ]);
  // A decimal is read as a number, and a parameter finds its row.
  const found = await db.query('SELECT price FROM node_items WHERE id = ? AND name = ?',
                               [1, 'grüße, 東京']);
  assert.deepEqual(rows(found), [{ PRICE: 12.5 }]);
});

test('a CALL gives back its OUT parameter', async () => {
  // Arrays.fill(int[], int) puts its second argument into the first, which Derby passes as an
  // OUT parameter.
  await db.query('CREATE PROCEDURE node_fill (OUT answer INTEGER, IN given INTEGER) ' +
                 "LANGUAGE JAVA PARAMETER STYLE JAVA NO SQL EXTERNAL NAME 'java.util.Arrays.fill'");
  try {
    const result = await db.callProcedure(null, 'APP', 'NODE_FILL', [undefined, 42]);
    assert.deepEqual(result.parameters, [42, 42]);
  } finally {
    await db.query('DROP PROCEDURE node_fill');
  }
});

test('tables() and columns() read the catalog', async () => {
  const tables = await db.tables(null, 'APP', 'NODE_%', 'TABLE');
  assert.deepEqual(tables.map((row) => [row.TABLE_SCHEM, row.TABLE_NAME, row.TABLE_TYPE]),
                   [['APP', 'NODE_ITEMS', 'TABLE']]);
  const columns = await db.columns(null, 'APP', 'NODE_ITEMS', null);
  assert.deepEqual(columns.map((row) => [row.COLUMN_NAME, row.TYPE_NAME, row.NULLABLE]), [
    ['ID', 'INTEGER', 0], ['BIG', 'BIGINT', 1], ['PRICE', 'DECIMAL', 1], ['RATIO', 'DOUBLE', 1],
    ['NAME', 'VARCHAR', 1], ['DAY', 'DATE', 1], ['SEEN', 'TIMESTAMP', 1],
  ]);
});

test("a query after each catalog call names its own columns", async () => {
  const calls = {
    tables: () => db.tables(null, 'APP', 'NODE_ITEMS', 'TABLE'),
    columns: () => db.columns(null, 'APP', 'NODE_ITEMS', null),
    primaryKeys: () => db.primaryKeys(null, 'APP', 'NODE_ITEMS'),
  };
  const queries = [
    ['SELECT COUNT(*) AS N, MAX(id) AS K FROM node_items', ['N', 'K']],
    ['SELECT * FROM node_items', ['ID', 'BIG', 'PRICE', 'RATIO', 'NAME', 'DAY', 'SEEN']],
  ];
  for (const [name, call] of Object.entries(calls)) {
    for (const [sql, expected] of queries) {
      await call();
      const result = await db.query(sql);
      assert.deepEqual(result.columns.map((column) => column.name), expected, `${sql} after ${name}`);
    }
  }
});

test('a transaction is committed or rolled back, as another connection sees', async () => {
  const other = await odbc.connect(process.env.ZN8_DATA_SOURCE);
  const seen = async () =>
    rows(await other.query('SELECT id FROM node_items WHERE id >= 10 ORDER BY id'));
  try {
    await db.beginTransaction();
    await db.query('INSERT INTO node_items (id) VALUES (?)', [10]);
    await db.rollback();
    assert.deepEqual(await seen(), []);
    await db.beginTransaction();
    await db.query('INSERT INTO node_items (id) VALUES (?)', [11]);
    await db.commit();
    assert.deepEqual(await seen(), [{ ID: 11 }]);
  } finally {
    await other.close();
  }
});

test("a refused statement carries the server's SQLSTATE and message", async () => {
  const missing = 'INSERT INTO no_such_table (id, name) VALUES (?, ?)';
  const refused = (error) => {
    assert.equal(error.odbcErrors[0].state, '42X05');
    assert.match(error.odbcErrors[0].message,
                 /\[Apache Derby\] Table\/View 'NO_SUCH_TABLE' does not exist/);
    return true;
  };
  await assert.rejects(db.query(missing, [1, null]), refused);
  const statement = await db.createStatement();
  await assert.rejects(async () => {
    await statement.prepare(missing);
    await statement.bind([2, 'two']);
    await statement.execute();
  }, refused);
  await statement.close();
  await assert.rejects(db.query('INSERT INTO node_items (id) VALUES (1)'),
                       (error) => error.odbcErrors[0].state === '23505');
  assert.deepEqual(rows(await db.query('VALUES 7')), [{ 1: 7 }]);
});

test('a CLOB column is read back whole', async () => {
  await db.query('CREATE TABLE node_longs (id INTEGER, body CLOB)');
  try {
    const text = 'grüße, 東京; '.repeat(20000);
    await db.query('INSERT INTO node_longs VALUES (?, ?), (?, ?)', [1, text, 2, null]);
    const result = await db.query('SELECT body FROM node_longs ORDER BY id');
    assert.equal(result[0].BODY.length, text.length);
    assert.ok(result[0].BODY === text);
    assert.equal(result[1].BODY, null);

    // Without the keyword the package asks for 8 GB to bind the column: a process that may have
    // less ends there.
    const query = `const odbc = require('odbc');
      odbc.connect(process.env.ZN8_CONNECT)
        .then((db) => db.query('SELECT body FROM node_longs'))
        .then(() => console.log('read'));`;
    const child = runAlone(query, 'ulimit -v 6000000');
    assert.equal(child.signal, 'SIGABRT', child.stdout + child.stderr);
    assert.match(child.stderr, /std::bad_alloc/);
  } finally {
    await db.query('DROP TABLE node_longs');
  }
});

test('a cursor hands out every row, a block of rows at a time', async () => {
  await db.query('CREATE TABLE node_blocks (id INTEGER, name VARCHAR(20))');
  try {
    const ids = Array.from({ length: 10 }, (_, i) => i + 1);
    for (const id of ids) await db.query('INSERT INTO node_blocks VALUES (?, ?)', [id, `n${id}`]);
    // The package positions on each row of a block, where the driver lets SQLGetData read it.
    const cursor = await db.query('SELECT id, name FROM node_blocks ORDER BY id',
                                  { cursor: true, fetchSize: 3 });
    const seen = [];
    const blocks = [];
    try {
      while (!cursor.noData) {
        const block = await cursor.fetch();
        if (block.length > 0) blocks.push(block.length);
        seen.push(...rows(block));
      }
    } finally {
      await cursor.close();
    }
    assert.deepEqual(seen, ids.map((id) => ({ ID: id, NAME: `n${id}` })));
    assert.deepEqual(blocks, [3, 3, 3, 1]);
  } finally {
    await db.query('DROP TABLE node_blocks');
  }
});
