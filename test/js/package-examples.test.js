'use strict';

// The programs in examples/ run against a throwaway embedded database each
// and print what they promise, so that they never rot.

const { test } = require('node:test');
const assert = require('node:assert');
const path = require('path');
const { execFile } = require('child_process');
const { promisify } = require('util');

const examplesDir = path.join(__dirname, '..', '..', 'examples');

const cases = [
  ['firstQuery.js', /^2: banana\n3: cherry\n$/],
  ['pools.js', /^results: 10 20 30 40 50 60 70 80 90 100\nrequests: 10, waited: 8\n$/],
  ['transactions.js', /^before rollback: 70\nafter rollback: 100\nafter commit: 70\n$/],
  ['lobStreams.js', /^read 8893 characters in 9 pieces\n$/],
  ['documentStore.js', /^cheap: apple banana\nreplaced: true, with the old version again: false\n$/],
];

for (const [file, expected] of cases) {
  test(`examples/${file}`, async () => {
    const { stdout, stderr } = await promisify(execFile)(process.execPath,
      [path.join(examplesDir, file)], { timeout: 30000 });
    assert.strictEqual(stderr, '');
    assert.match(stdout, expected);
  });
}
