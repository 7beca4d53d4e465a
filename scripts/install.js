'use strict';

// Run by `npm install`: builds the add-on, the client library and vxladmin
// into build/Release with CMake. A missing build tool ends the install with
// a message that names it and what provides it.

const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..');
const buildDir = path.join(root, 'build');

const tools = [
  ['cmake', 'CMake (Debian: cmake)'],
  ['g++', 'a C++20 compiler (Debian: g++)'],
];
const headers = [
  ['/usr/include/sqlite3.h', 'the SQLite development files (Debian: libsqlite3-dev)'],
  ['/usr/include/openssl/evp.h', 'the OpenSSL development files (Debian: libssl-dev)'],
  ['/usr/include/gtest/gtest.h', 'the GoogleTest development files (Debian: libgtest-dev)'],
];

function onPath(command) {
  return spawnSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' }).status === 0;
}

function missingTools() {
  const fs = require('fs');
  const missing = tools.filter(([command]) => !onPath(command)).map(([, what]) => what);
  if (process.platform === 'linux')
    missing.push(...headers.filter(([file]) => !fs.existsSync(file)).map(([, what]) => what));
  return missing;
}

function run(args) {
  const result = spawnSync('cmake', args, { cwd: root, stdio: 'inherit' });
  if (result.status !== 0) {
    console.error(`varentadb: "cmake ${args.join(' ')}" failed; see its output above`);
    process.exit(1);
  }
}

const missing = missingTools();
if (missing.length > 0) {
  console.error('varentadb: the add-on cannot be built; missing:\n' +
    missing.map((what) => `  - ${what}`).join('\n'));
  process.exit(1);
}
run(['-S', root, '-B', buildDir, '-DCMAKE_BUILD_TYPE=Release']);
run(['--build', buildDir, '-j', '4', '--target', 'varentadb', 'vxl', 'vxladmin']);
