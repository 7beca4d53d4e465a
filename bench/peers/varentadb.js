'use strict';

// This driver through its package: a file database made with vxladmin in
// the scratch data directory, loaded by the insert runs and then queried.

const crypto = require('crypto');
const path = require('path');
const { execFileSync } = require('child_process');
const data = require('./data');

const { dataDir, numRows, numPoints } = data.programArgs();
process.env.VXL_DATA_DIR = dataDir;
const root = path.join(__dirname, '..', '..');
const varentadb = require(root);

const table = 'bench_rows';
const selectAll = `select id, name, value from ${table}`;

async function main() {
  const connectString = 'bench';
  const user = 'bench_admin';
  const password = crypto.randomBytes(18).toString('base64url');
  execFileSync(path.join(root, 'build', 'Release', 'vxladmin'), ['create', connectString, user],
    { env: { ...process.env, VXL_PASSWORD: password }, stdio: ['ignore', 'ignore', 'inherit'] });
  const credentials = { user, password, connectString };
  const conn = await varentadb.getConnection(credentials);
  const rows = data.makeRows(numRows);
  const results = {};
  const { OUT_FORMAT_ARRAY, OUT_FORMAT_OBJECT } = varentadb;

  const bindDefs = [{ type: varentadb.DB_TYPE_NUMBER }, { type: varentadb.DB_TYPE_VARCHAR, maxSize: 40 },
    { type: varentadb.DB_TYPE_BINARY_DOUBLE }];
  results.insert = await data.median(async () => {
    await conn.executeMany(`insert into ${table} values (:1, :2, :3)`, rows, { bindDefs });
    await conn.commit();
  }, async () => {
    await conn.execute(`drop table ${table}`).catch(() => {});
    await conn.execute(`create table ${table} (id number(9) primary key, name varchar2(40), value binary_double)`);
  });

  for (const [name, outFormat] of [['fetchArrays', OUT_FORMAT_ARRAY], ['fetchObjects', OUT_FORMAT_OBJECT]]) {
    results[name] = await data.median(async () => {
      const result = await conn.execute(selectAll, [], { outFormat, fetchArraySize: 1000 });
      data.expectCount(name, result.rows.length, numRows);
    });
  }

  results.stream = await data.median(async () => {
    let count = 0;
    for await (const row of conn.queryStream(selectAll, [], { fetchArraySize: 1000 }))
      count += row.length > 0 ? 1 : 0;
    data.expectCount('stream', count, numRows);
  });
  results.iterate = await data.median(async () => {
    const { resultSet } = await conn.execute(selectAll, [], { resultSet: true, fetchArraySize: 1000 });
    let count = 0;
    for await (const row of resultSet)
      count += row.length > 0 ? 1 : 0;
    data.expectCount('iterate', count, numRows);
  });

  const ids = data.pointIds(numRows, numPoints);
  const point = `select name, value from ${table} where id = :1`;
  results.point = await data.median(async () => {
    for (const id of ids) {
      const result = await conn.execute(point, [id], { outFormat: OUT_FORMAT_OBJECT });
      data.expectCount('point', result.rows.length, 1);
    }
  });

  const aggregate = `select count(*), sum(value), max(name) from ${table}`;
  const pool = await varentadb.createPool({ ...credentials, poolMin: 4, poolMax: 4, poolIncrement: 1 });
  const runAggregate = async () => {
    const pooled = await pool.getConnection();
    try {
      const result = await pooled.execute(aggregate);
      data.expectCount('aggregate', result.rows[0][0], numRows);
    } finally {
      await pooled.close();
    }
  };
  results.aggregatesSerial = await data.median(async () => {
    for (let i = 0; i < 4; i++)
      await runAggregate();
  });
  results.aggregatesPooled = await data.median(() =>
    Promise.all([runAggregate(), runAggregate(), runAggregate(), runAggregate()]));

  results.poolTrivial = await poolTrivial(credentials, Math.max(8, Math.floor(numPoints / 5)));
  await pool.close(0);
  await conn.close();
  data.report(results);
}

// 8 callers sharing a pool of 8, each acquiring, running a trivial query
// and releasing in turn
async function poolTrivial(credentials, total) {
  const pool = await varentadb.createPool({ ...credentials, poolMin: 8, poolMax: 8, poolIncrement: 1 });
  const caller = async () => {
    for (let i = 0; i < total / 8; i++) {
      const conn = await pool.getConnection();
      await conn.execute('select 1 from dual');
      await conn.close();
    }
  };
  const time = await data.median(() => Promise.all(Array.from({ length: 8 }, caller)));
  await pool.close(0);
  return time;
}

main().catch((err) => {
  console.error(`varentadb: ${err.stack}`);
  process.exitCode = 1;
});
