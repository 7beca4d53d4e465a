'use strict';

// The installed package: its main object and settings, connections with
// execute and its row shapes, result sets and their errors, against the
// embedded database.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { spawnSync } = require('child_process');
const { createDatabase } = require('./support/database');

const { connectString, user, password } = createDatabase();
const varentadb = require('../..');

function connect() {
  return varentadb.getConnection({ user, password, connectString });
}

test('the main object holds settings, constants, versions and the classes', () => {
  assert.strictEqual(varentadb.OUT_FORMAT_OBJECT, 4002);
  assert.strictEqual(varentadb.DB_TYPE_NUMBER, 2010);
  assert.strictEqual(varentadb.versionString, '5.3.0');
  assert.match(varentadb.varentaClientVersionString, /^\d+\.\d+\.\d+\.\d+\.\d+$/);
  for (const name of ['Connection', 'Pool', 'ResultSet', 'Lob', 'VarentaDb'])
    assert.strictEqual(typeof varentadb[name], 'function', name);

  const before = varentadb.fetchArraySize;
  varentadb.fetchArraySize = 50;
  assert.strictEqual(varentadb.fetchArraySize, 50);
  assert.throws(() => { varentadb.fetchArraySize = 0; },
    /^Error: NJS-004: invalid value for property fetchArraySize$/);
  assert.strictEqual(varentadb.fetchArraySize, 50);
  varentadb.fetchArraySize = before;

  // the version getter above created the client library's context
  assert.throws(() => varentadb.initVarentaClient({}), /NJS-077/);
});

test('execute returns rows in either format, rows affected and out binds', async () => {
  const conn = await connect();
  await conn.execute('create table pkg_people (id number, name varchar2(20))');
  const many = await conn.executeMany('insert into pkg_people values (:1, :2)',
    [[1, 'Ada'], [2, 'Brian'], [3, 'Cleo']]);
  assert.strictEqual(many.rowsAffected, 3);
  await conn.commit();

  const objects = await conn.execute('select id, name from pkg_people where id < :max order by id',
    [3], { outFormat: varentadb.OUT_FORMAT_OBJECT });
  assert.deepStrictEqual(objects.rows, [{ ID: 1, NAME: 'Ada' }, { ID: 2, NAME: 'Brian' }]);
  assert.deepStrictEqual(objects.metaData, [{ name: 'ID' }, { name: 'NAME' }]);

  const named = await conn.execute('select name from pkg_people where id = :id', { id: 3 });
  assert.deepStrictEqual(named.rows, [['Cleo']]);

  // maxRows from the options and from the main object
  assert.strictEqual((await conn.execute('select id from pkg_people', [], { maxRows: 2 })).rows.length, 2);
  varentadb.maxRows = 1;
  try {
    assert.deepStrictEqual((await conn.execute('select id from pkg_people order by id')).rows, [[1]]);
  } finally {
    varentadb.maxRows = 0;
  }

  const update = await conn.execute('update pkg_people set name = upper(name) where id > :1', [1]);
  assert.strictEqual(update.rowsAffected, 2);
  assert.strictEqual(update.rows, undefined);
  const out = await conn.execute('begin :n := 6 * 7; end;',
    { n: { dir: varentadb.BIND_OUT, type: varentadb.DB_TYPE_NUMBER } });
  assert.deepStrictEqual(out.outBinds, { n: 42 });

  await conn.rollback();
  assert.deepStrictEqual((await conn.execute('select name from pkg_people where id = 2')).rows, [['Brian']]);
  await conn.ping();
  await conn.break();
  const info = await conn.getStatementInfo('select id from pkg_people where name = :name');
  assert.strictEqual(info.statementType, varentadb.STMT_TYPE_SELECT);
  assert.strictEqual(info.bindNames.length, 1);
  await conn.close();
});

test('errors carry a code and a stack that starts in the caller', async () => {
  const conn = await connect();
  const thisFile = path.basename(__filename);
  const cases = [
    [() => conn.execute('select nope from dual'), 'ZKV-00904', 904],
    [() => conn.execute(42), 'NJS-005', undefined],
    [() => conn.execute('select 1 from dual', [], { fetchArraySize: 0 }), 'NJS-007', undefined],
    [() => varentadb.getConnection({ user, password: password + 'x', connectString }), 'ZKV-01017', 1017],
    [() => varentadb.getConnection({ user: 1 }), 'NJS-007', undefined],
  ];
  for (const [call, code, errorNum] of cases) {
    await assert.rejects(call(), (err) => {
      assert.strictEqual(err.code, code);
      assert.strictEqual(err.errorNum, errorNum);
      assert.ok(err.message.startsWith(`${code}: `), err.message);
      assert.ok(err.stack.split('\n')[1].includes(thisFile), err.stack);
      return true;
    }, code);
  }
  await conn.close();
  await assert.rejects(conn.ping(), { code: 'NJS-003', message: 'NJS-003: invalid connection' });
  await assert.rejects(conn.close(), { code: 'NJS-003' });
});

test('a result set gives rows one by one, in batches and by iteration', async () => {
  const conn = await connect();
  await conn.execute('create table pkg_nums (n number)');
  await conn.executeMany('insert into pkg_nums values (:1)', Array.from({ length: 7 }, (_, i) => [i + 1]));
  const query = (options = {}) => conn.execute('select n from pkg_nums order by n', [],
    { resultSet: true, fetchArraySize: 3, ...options }).then((r) => r.resultSet);

  const rs = await query();
  assert.deepStrictEqual(await rs.getRow(), [1]);
  assert.deepStrictEqual(await rs.getRows(4), [[2], [3], [4], [5]]);
  assert.deepStrictEqual(await rs.getRows(), [[6], [7]]);
  assert.strictEqual(await rs.getRow(), undefined);
  assert.deepStrictEqual(await rs.getRows(2), []);
  await rs.close();
  await assert.rejects(rs.getRow(), { code: 'NJS-018' });

  const seen = [];
  for await (const row of await query({ outFormat: varentadb.OUT_FORMAT_OBJECT }))
    seen.push(row.N);
  assert.deepStrictEqual(seen, [1, 2, 3, 4, 5, 6, 7]);

  // leaving a loop early closes the result set
  const early = await query();
  for await (const row of early) {
    if (row[0] === 2)
      break;
  }
  await assert.rejects(early.getRow(), { code: 'NJS-018' });

  const used = await query();
  await used.getRow();
  assert.throws(() => used.toQueryStream(), /^Error: NJS-041:/);
  await used.close();
  const streamed = await query();
  const stream = streamed.toQueryStream();
  assert.throws(() => streamed.toQueryStream(), /^Error: NJS-043:/);
  await assert.rejects(streamed.getRow(), { code: 'NJS-042' });
  const rows = [];
  for await (const row of stream)
    rows.push(row[0]);
  assert.deepStrictEqual(rows, [1, 2, 3, 4, 5, 6, 7]);

  await assert.rejects(conn.execute('update pkg_nums set n = n', [], { resultSet: true }),
    { code: 'NJS-019' });
  await conn.close();
});

test('two-phase commit, password changes and startup/shutdown with their defaults', async () => {
  const conn = await connect();
  const xid = { formatId: 7, globalTransactionId: 'pkg-1', branchQualifier: 'b1' };
  await conn.tpcBegin(xid);
  await conn.tpcEnd(xid);
  assert.strictEqual(await conn.tpcPrepare(xid), false);
  const other = { formatId: 7, globalTransactionId: 'pkg-2', branchQualifier: 'b2' };
  await conn.tpcBegin(other);
  await conn.tpcCommit(other, true);
  await assert.rejects(conn.tpcBegin({ formatId: 7, globalTransactionId: Buffer.alloc(65, 1),
    branchQualifier: 'b' }), { code: 'ZEL-1035' });
  await conn.close();

  const db = createDatabase();
  const login = { user: db.user, connectString: db.connectString };
  const own = await varentadb.getConnection({ ...login, password: db.password });
  await assert.rejects(own.changePassword(db.user, 'wrong', 'x'), (err) => err.errorNum > 0);
  await own.changePassword(db.user, db.password, `new-${db.password}`);
  await own.close();
  await assert.rejects(varentadb.getConnection({ ...login, password: db.password }), { code: 'ZKV-01017' });
  const admin = await varentadb.getConnection({ ...login, password: `new-${db.password}`,
    privilege: varentadb.SYSDBA });
  await admin.shutdown();
  await assert.rejects(varentadb.getConnection({ ...login, password: `new-${db.password}` }));
  await admin.startup();
  await (await varentadb.getConnection({ ...login, password: `new-${db.password}` })).close();
  await admin.close();
});

test('a program that forgets to close its connection still exits', () => {
  const program = `
    const { createDatabase } = require(${JSON.stringify(path.join(__dirname, 'support', 'database'))});
    const { connectString, user, password } = createDatabase();
    const varentadb = require(${JSON.stringify(path.join(__dirname, '..', '..'))});
    varentadb.getConnection({ user, password, connectString })
      .then((conn) => conn.execute('select 1 from dual'))
      .then((result) => console.log(JSON.stringify(result.rows)));
  `;
  const run = spawnSync(process.execPath, ['-e', program], { encoding: 'utf8', timeout: 20000 });
  assert.strictEqual(run.stderr, '');
  assert.strictEqual(run.stdout.trim(), '[[1]]');
  assert.strictEqual(run.status, 0);
});

test('the install script names the build tools that are missing', () => {
  const run = spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'scripts', 'install.js')],
    { encoding: 'utf8', env: { PATH: '/nonexistent' } });
  assert.strictEqual(run.status, 1);
  assert.match(run.stderr, /^varentadb: the add-on cannot be built; missing:\n {2}- CMake \(Debian: cmake\)\n {2}- a C\+\+20 compiler/);
  assert.strictEqual(run.stdout, '');
});

test('executeMany takes positions that hold a number in every row as one column, and the others row by row', async () => {
  const conn = await varentadb.getConnection({ user, password, connectString });
  await conn.execute('create table pkg_many (n number(9), f binary_float, d binary_double, s varchar2(10))');
  const sql = 'insert into pkg_many values (:1, :2, :3, :4)';
  const { DB_TYPE_NUMBER, DB_TYPE_BINARY_FLOAT, DB_TYPE_BINARY_DOUBLE, DB_TYPE_VARCHAR } = varentadb;
  const bindDefs = [{ type: DB_TYPE_NUMBER }, { type: DB_TYPE_BINARY_FLOAT }, { type: DB_TYPE_BINARY_DOUBLE },
    { type: DB_TYPE_VARCHAR, maxSize: 10 }];
  const select = 'select n, f, d, s from pkg_many order by n';
  // [rows, options, rows fetched back]
  const cases = [
    [[[1, 0.5, 1e300, 'a'], [2, 0.25, -2.5, 'b']], { bindDefs },
      [[1, 0.5, 1e300, 'a'], [2, 0.25, -2.5, 'b']]],
    [[[3, 1.5, 7, 'c'], [4, 2.5, null, null]], {}, [[3, 1.5, 7, 'c'], [4, 2.5, null, null]]],
    [[[5, 0.1, 1, 'e'], [6, 0.2, 2]], { bindDefs },
      [[5, Math.fround(0.1), 1, 'e'], [6, Math.fround(0.2), 2, null]]]
  ];
  for (const [rows, options, expected] of cases) {
    await conn.executeMany(sql, rows, options);
    assert.deepStrictEqual((await conn.execute(select)).rows, expected, JSON.stringify(rows));
    await conn.execute('delete from pkg_many');
  }
  // a number for a text position is refused as before, and the user's
  // options stay as they were
  const options = { bindDefs: [bindDefs[0], bindDefs[1], bindDefs[2], { type: DB_TYPE_VARCHAR, maxSize: 10 }] };
  await assert.rejects(conn.executeMany(sql, [[1, 1, 1, 1]], options), { code: 'NJS-011' });
  assert.deepStrictEqual(Object.keys(options), ['bindDefs']);
  await conn.close();
});
