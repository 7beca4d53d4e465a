'use strict';

// The main job: load the add-on the way the driver's package does and show
// what it offers.

const { createVarentaDb, addonPath } = require('../test/js/support');

const varentadb = createVarentaDb();
const proto = Object.getPrototypeOf(varentadb);
const constants = Object.keys(proto).filter((name) => /^[A-Z_]+$/.test(name));

console.log(`Loaded the varentadb add-on ${varentadb.versionString} from ${addonPath}`);
console.log(`Client library version: ${varentadb.varentaClientVersionString}`);
console.log(`Defaults for new work: fetchArraySize ${varentadb.fetchArraySize}, ` +
  `poolMax ${varentadb.poolMax}, stmtCacheSize ${varentadb.stmtCacheSize}`);
console.log(`${constants.length} constants are available, for example ` +
  `DB_TYPE_NUMBER = ${varentadb.DB_TYPE_NUMBER}.`);
