'use strict';

// The main job: the steps a new user takes with the embedded database.
// Create a database (through vxladmin), open a connection, ping it, read the
// server and client versions, take connections from a small pool and close
// everything again.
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

async function main() {
  const { dataDir, password, persistent } = prepareDatabase();
  const varentadb = createVarentaDb();
  console.log(`varentadb ${varentadb.versionString}, client library ` +
    `${varentadb.varentaClientVersionString}`);

  const conn = await varentadb._getConnection({ user, password, connectString: 'demo' });
  await conn._ping();
  console.log(`Connected: the database server is version ${conn.varentaServerVersionString}`);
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
