'use strict';

// node-postgres against a PostgreSQL 15 server that this program starts in
// a directory of the scratch data directory, listening on a local socket
// only (no TCP port), and stops at the end. Figures for reference.

const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const data = require('./data');

const { dataDir, numRows, numPoints } = data.programArgs();
const selectAll = 'select id, name, value from bench_rows';

// the server's programs; null where the machine has none
function serverBinDir() {
  for (const dir of ['/usr/lib/postgresql/15/bin', '/usr/local/pgsql/bin']) {
    if (fs.existsSync(path.join(dir, 'pg_ctl')))
      return dir;
  }
  return null;
}

// The server refuses to run as root: there it runs as the user postgres,
// which then owns its directory.
function server(binDir) {
  const dir = path.join(dataDir, 'postgres');
  fs.mkdirSync(dir, { mode: 0o700 });
  const asRoot = process.getuid() === 0;
  let owner = null;
  if (asRoot) {
    owner = execFileSync('id', ['-u', 'postgres']).toString().trim();
    const group = execFileSync('id', ['-g', 'postgres']).toString().trim();
    fs.chmodSync(dataDir, 0o711);
    fs.chownSync(dir, Number(owner), Number(group));
  }
  const run = (program, args) => {
    const file = path.join(binDir, program);
    const [command, commandArgs] = asRoot ?
      ['runuser', ['-u', 'postgres', '--', file, ...args]] : [file, args];
    execFileSync(command, commandArgs, { stdio: ['ignore', 'ignore', 'inherit'] });
  };
  const pgData = path.join(dir, 'data');
  return {
    socketDir: dir,
    user: asRoot ? 'postgres' : require('os').userInfo().username,
    start() {
      // trust is safe here: the socket's directory is open to its owner only
      run('initdb', ['-D', pgData, '-A', 'trust', '--no-sync', '-E', 'UTF8']);
      run('pg_ctl', ['-D', pgData, '-s', '-w', '-l', path.join(dir, 'log'), 'start',
        '-o', `-c listen_addresses='' -k ${dir} -c fsync=off`]);
    },
    stop() {
      run('pg_ctl', ['-D', pgData, '-s', '-w', '-m', 'fast', 'stop']);
    }
  };
}

// failed: what ends the program on an error a connection reports outside
// a query
async function measure(pg, config, failed) {
  const client = new pg.Client(config);
  client.on('error', failed);
  await client.connect();
  const rows = data.makeRows(numRows);
  await client.query('create table bench_rows (id integer primary key, name text, value float8)');
  await client.query(`insert into bench_rows
    select * from unnest($1::integer[], $2::text[], $3::float8[])`,
  [rows.map((r) => r[0]), rows.map((r) => r[1]), rows.map((r) => r[2])]);
  await client.query('vacuum analyze bench_rows');
  const results = {};
  results.fetchArrays = await data.median(async () => {
    const result = await client.query({ text: selectAll, rowMode: 'array' });
    data.expectCount('fetchArrays', result.rows.length, numRows);
  });
  results.fetchObjects = await data.median(async () => {
    data.expectCount('fetchObjects', (await client.query(selectAll)).rows.length, numRows);
  });
  await client.end();

  const pool = new pg.Pool({ ...config, max: 8 });
  pool.on('error', failed);
  const total = Math.max(8, Math.floor(numPoints / 5));
  const caller = async () => {
    for (let i = 0; i < total / 8; i++) {
      const pooled = await pool.connect();
      await pooled.query('select 1');
      pooled.release();
    }
  };
  results.poolTrivial = await data.median(() => Promise.all(Array.from({ length: 8 }, caller)));
  await pool.end();
  return results;
}

async function main() {
  const binDir = serverBinDir();
  if (!binDir) {
    data.report({ skipped: 'no PostgreSQL 15 server on this machine' });
    return;
  }
  const pg = require('pg');
  const instance = server(binDir);
  instance.start();
  const failed = (err) => {
    console.error(`node-postgres failed: ${err.message}`);
    instance.stop();
    process.exit(1);
  };
  try {
    data.report(await measure(pg, { host: instance.socketDir, user: instance.user, database: 'postgres' },
      failed));
  } finally {
    instance.stop();
  }
}

main().catch((err) => {
  console.error(`node-postgres: ${err.stack}`);
  process.exitCode = 1;
});
