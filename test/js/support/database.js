'use strict';

// Databases for the suites: in-memory databases of the client library,
// created with a random password through the test add-on, which reaches the
// same library the add-on loaded.

const crypto = require('crypto');
const path = require('path');
const { buildDir, releaseDir, createVarentaDb } = require('./index');

const testAddon = require(path.join(buildDir, 'tests', 'njsTestAddon.node'));
const libPath = path.join(releaseDir, 'libvxl.so');

// Few iterations keep the suites' logons fast; the client library honours
// a count this low only while its test controls are on.
process.env.VXL_TEST_CONTROLS = '1';
process.env.VXL_PASSWORD_ITERATIONS = '1000';

let counter = 0;

function randomPassword() {
  return crypto.randomBytes(12).toString('base64url');
}

// A new main object and a new database with an administrative first user
// (the library loads when the main object first asks for its version).
function createDatabase() {
  const varentadb = createVarentaDb();
  varentadb._initVarentaClient({});
  const connectString = `memory:test${process.pid}_${++counter}`;
  const user = 'admin';
  const password = randomPassword();
  testAddon.vxlCreateDatabase(libPath, connectString, user, password);
  return { varentadb, connectString, user, password };
}

// Adds a user with the given privilege bits to a database.
function createUser(connectString, user, privileges = 0) {
  const password = randomPassword();
  testAddon.vxlCreateUser(libPath, connectString, user, password, privileges);
  return { user, password };
}

// Runs a test control of the client library on a database.
function testControl(connectString, command) {
  return testAddon.vxlTestControl(libPath, `database ${connectString} ${command}`);
}

module.exports = { createDatabase, createUser, testControl, randomPassword };
