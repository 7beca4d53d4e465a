'use strict';

// The database the examples work on: with VARENTA_EXAMPLE_CONNECT_STRING,
// VARENTA_EXAMPLE_USER and VARENTA_EXAMPLE_PASSWORD set, that database;
// otherwise a throwaway embedded one, created with vxladmin under a new
// temporary data directory with a random password only this process knows.

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

function exampleDatabase() {
  const { VARENTA_EXAMPLE_CONNECT_STRING: connectString, VARENTA_EXAMPLE_USER: user,
    VARENTA_EXAMPLE_PASSWORD: password } = process.env;
  if (connectString && user && password)
    return { connectString, user, password, remove() {} };
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'varenta-example-'));
  const created = { connectString: 'example', user: 'example_admin',
    password: crypto.randomBytes(18).toString('base64url') };
  process.env.VXL_DATA_DIR = dataDir;
  const buildDir = process.env.VARENTA_BUILD_DIR || path.join(__dirname, '..', 'build');
  execFileSync(path.join(buildDir, 'Release', 'vxladmin'),
    ['create', created.connectString, created.user],
    { env: { ...process.env, VXL_PASSWORD: created.password }, stdio: 'inherit' });
  return { ...created, remove: () => fs.rmSync(dataDir, { recursive: true, force: true }) };
}

// Runs an example's body with the database's credentials and a way to
// connect, then removes a throwaway database; a failure sets the exit code.
function runExample(body) {
  const db = exampleDatabase();
  const { user, password, connectString } = db;
  const credentials = { user, password, connectString };
  const varentadb = require('..');
  body({ varentadb, credentials, connect: () => varentadb.getConnection(credentials) })
    .catch((err) => {
      console.error(err);
      process.exitCode = 1;
    })
    .finally(() => db.remove());
}

module.exports = { exampleDatabase, runExample };
