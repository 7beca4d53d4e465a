'use strict';

// The main job: the steps a new user takes with the embedded database.
// Create a database (through vxladmin), open a connection, ping it, read the
// server and client versions; create a table, insert rows in one batch,
// query them back through a result set as arrays and as objects, update one
// with RETURNING, call a procedural block with an out bind, write and read a
// CLOB; take connections from a small pool and close everything again.
//
// With VARENTA_DEMO_PASSWORD set, the database "demo" lives under
// VXL_DATA_DIR (default ./varenta-data) and is created on the first run with
// that password. Without it, the demo works on a throwaway database with a
// random password that only this process knows.

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { createVarentaDb, releaseDir } = require('../test/js/support');

const user = 'demo_admin';

function prepareDatabase() {
  const persistent = Boolean(process.env.VARENTA_DEMO_PASSWORD);
  const dataDir = persistent ?
    path.resolve(process.env.VXL_DATA_DIR || 'varenta-data') :
    fs.mkdtempSync(path.join(os.tmpdir(), 'varenta-demo-'));
  const password = persistent ? process.env.VARENTA_DEMO_PASSWORD :
    crypto.randomBytes(18).toString('base64url');
  process.env.VXL_DATA_DIR = dataDir;
  if (fs.existsSync(path.join(dataDir, 'demo.db'))) {
    console.log(`Using the database "demo" in ${dataDir}`);
  } else {
    fs.mkdirSync(dataDir, { recursive: true });
    execFileSync(path.join(releaseDir, 'vxladmin'), ['create', 'demo', user], {
      env: { ...process.env, VXL_PASSWORD: password }, stdio: 'inherit'
    });
    console.log(`Created the database "demo" in ${dataDir}, with the user ${user}`);
  }
  return { dataDir, password, persistent };
}

// prints rows as a table under the column names
function printTable(names, rows) {
  const cells = [names, ...rows.map((row) => row.map((v) => String(v)))];
  const widths = names.map((_, i) => Math.max(...cells.map((r) => r[i].length)));
  for (const row of cells)
    console.log('  ' + row.map((v, i) => v.padEnd(widths[i])).join('  '));
}

async function runSql(varentadb, conn) {
  const { BIND_OUT, DB_TYPE_NUMBER, DB_TYPE_VARCHAR, DB_TYPE_CLOB,
    OUT_FORMAT_ARRAY, OUT_FORMAT_OBJECT } = varentadb;
  await conn._execute('create table demo_fruit (id number(9), name varchar2(20), price binary_double)',
    [], {}).catch(() => conn._execute('delete from demo_fruit', [], {}));
  const inserted = await conn._executeMany('insert into demo_fruit values (:id, :name, :price)', [
    { id: 1, name: 'apple', price: 0.5 }, { id: 2, name: 'banana', price: 0.25 },
    { id: 3, name: 'cherry', price: 4 }], { autoCommit: true });
  console.log(`Inserted ${inserted.rowsAffected} rows with one executeMany`);

  const sql = 'select id, name, price from demo_fruit order by id';
  const asArrays = await conn._execute(sql, [], { outFormat: OUT_FORMAT_ARRAY });
  const names = asArrays.metaData.map((column) => column.name);
  printTable(names, await asArrays.resultSet._getRows(100, false, true));
  const asObjects = await conn._execute(sql, [], { outFormat: OUT_FORMAT_OBJECT });
  console.log('The same rows as objects:', await asObjects.resultSet._getRows(100, false, true));

  const updated = await conn._execute(
    'update demo_fruit set price = price * 2 where id = :id returning name, price into :name, :price',
    { id: 3, name: { dir: BIND_OUT, type: DB_TYPE_VARCHAR, maxSize: 20 },
      price: { dir: BIND_OUT, type: DB_TYPE_NUMBER } }, {});
  console.log(`Updated ${updated.outBinds.name[0]}: the price is now ${updated.outBinds.price[0]}`);

  const block = await conn._execute(
    'begin select count(*) into :total from demo_fruit where price > :limit; end;',
    { total: { dir: BIND_OUT, type: DB_TYPE_NUMBER }, limit: 0.3 }, {});
  console.log(`A procedural block counted ${block.outBinds.total} fruits above 0.30`);

  const clob = await conn._createLob(DB_TYPE_CLOB);
  await clob.__write(1, 'A long description of fruit, ');
  await clob.__write(30, 'written in two pieces.');
  const text = await clob._getData();
  console.log(`A CLOB of ${text.length} characters: "${text}"`);
  await clob._close();
  await conn._execute('drop table demo_fruit', [], {});
}

async function main() {
  const { dataDir, password, persistent } = prepareDatabase();
  const varentadb = createVarentaDb();
  console.log(`varentadb ${varentadb.versionString}, client library ` +
    `${varentadb.varentaClientVersionString}`);

  const conn = await varentadb._getConnection({ user, password, connectString: 'demo' });
  await conn._ping();
  console.log(`Connected: the database server is version ${conn.varentaServerVersionString}`);
  await runSql(varentadb, conn);
  await conn._close({});

  const pool = await varentadb._createPool({
    user, password, connectString: 'demo', poolMin: 1, poolMax: 3, poolIncrement: 1
  });
  const pooled = await Promise.all([1, 2, 3].map(() => pool._getConnection({})));
  console.log(`A pool of at most ${pool.poolMax} sessions: ${pool.connectionsOpen} open, ` +
    `${pool.connectionsInUse} in use`);
  await Promise.all(pooled.map((c) => c._ping()));
  await Promise.all(pooled.map((c) => c._close({})));
  console.log(`Connections returned: ${pool.connectionsInUse} in use`);
  await pool._close({ forceClose: false });
  console.log('Pool closed. Done.');

  if (!persistent)
    fs.rmSync(dataDir, { recursive: true, force: true });
}

main().catch((err) => {
  console.error(`The demo failed: ${err.message}`);
  process.exitCode = 1;
});
