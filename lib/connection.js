'use strict';

// A database session as users see it: the native underscore members turned
// into promise methods, queries fetched whole unless a result set or a
// stream is asked for, and a pooled session handed back to its pool's
// queue when it is closed.

const { Base } = require('./base');
const { QueryStream } = require('./queryStream');
const { buildRows, fetchAllRows } = require('./rows');
const { BaseDbObject, makeDbObjectClass } = require('./dbObject');
const { newError, wrapMethods, assertArgs, assertParam } = require('./errors');

const TPC_BEGIN_NEW = 1;
const TPC_END_NORMAL = 0;

function isObject(value) {
  return value !== null && typeof value === 'object';
}

// The positions of rows given as arrays that hold a number in every row,
// each as one Float64Array, which the add-on reads without a call per
// value; null when no position qualifies.
function packNumberColumns(rows) {
  if (!Array.isArray(rows) || rows.length === 0 || !Array.isArray(rows[0]))
    return null;
  const width = rows[0].length;
  for (const row of rows) {
    if (!Array.isArray(row) || row.length !== width)
      return null;
  }
  const columns = new Array(width);
  let found = false;
  for (let c = 0; c < width; c++) {
    let column = new Float64Array(rows.length);
    for (let r = 0; r < rows.length; r++) {
      const value = rows[r][c];
      if (typeof value !== 'number') {
        column = undefined;
        break;
      }
      column[r] = value;
    }
    columns[c] = column;
    found = found || column !== undefined;
  }
  return found ? columns : null;
}

class Connection extends Base {
  // the add-on constructs instances with no arguments and fills them later
  constructor() {
    super();
    // the classes of the database's object types, by fully qualified name
    // and by the names they were asked for with
    this._dbObjectClasses = Object.create(null);
  }

  async execute(sql, binds = [], options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 3);
    assertParam(typeof sql === 'string', 1);
    assertParam(isObject(binds), 2);
    assertParam(isObject(options), 3);
    if (options.resultSet === true) {
      const result = await this._execute(sql, binds, options);
      if (!result.resultSet)
        throw newError('NJS-019');
      return result;
    }
    // every row is wanted: the add-on fetches their first round with the
    // execute, and when that round held them all it hands over no result
    // set, only [the columns of the round, the column names or null, the
    // extended metadata or null]
    const result = await this._executeAll(sql, binds, options);
    if (Array.isArray(result)) {
      const [columns, names, metaData] = result;
      return { metaData: metaData || names.map((name) => ({ name })), rows: buildRows(columns) };
    }
    const maxRows = options.maxRows === undefined ? this._main.maxRows : options.maxRows;
    if (result.resultSet) {
      const { resultSet, _firstRound, ...rest } = result;
      return { ...rest, rows: await fetchAllRows(resultSet, maxRows, _firstRound) };
    }
    if (result.implicitResults) {
      const sets = [];
      for (const resultSet of result.implicitResults)
        sets.push(await fetchAllRows(resultSet, maxRows));
      result.implicitResults = sets;
    }
    return result;
  }

  async executeMany(sql, bindsOrNumIters, options = {}) {
    assertArgs(arguments.length >= 2 && arguments.length <= 3);
    assertParam(typeof sql === 'string', 1);
    assertParam(isObject(options), 3);
    const numberColumns = packNumberColumns(bindsOrNumIters);
    if (numberColumns)
      options = Object.create(options, { _numberColumns: { value: numberColumns } });
    return this._executeMany(sql, bindsOrNumIters, options);
  }

  async getStatementInfo(sql) {
    assertArgs(arguments.length === 1);
    return this._getStatementInfo(sql);
  }

  // A Readable of rows. The query runs at once; 'metadata' is emitted with
  // the columns before the first row.
  queryStream(sql, binds = [], options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 3);
    assertParam(typeof sql === 'string', 1);
    assertParam(isObject(binds), 2);
    assertParam(isObject(options), 3);
    const stream = new QueryStream();
    this.execute(sql, binds, { ...options, resultSet: true })
      .then((result) => stream._open(result.resultSet), (err) => stream.destroy(err));
    return stream;
  }

  // The class of a database object type or collection type, named as the
  // session would name it ("SCHEMA.TYPE" or "TYPE").
  async getDbObjectClass(name) {
    assertArgs(arguments.length === 1);
    assertParam(typeof name === 'string', 1);
    let cls = this._dbObjectClasses[name];
    if (cls === undefined) {
      cls = await this._getDbObjectClass(name);
      this._dbObjectClasses[name] = cls;
    }
    return cls;
  }

  // Called by the add-on for every type it meets: one class per type and
  // connection.
  _getDbObjectClassJS(schema, name) {
    const fqn = `${schema}.${name}`;
    let cls = this._dbObjectClasses[fqn];
    if (cls === undefined) {
      cls = makeDbObjectClass(BaseDbObject, this, schema, name);
      this._dbObjectClasses[fqn] = cls;
    }
    return cls;
  }

  async commit() {
    await this._commit();
  }

  async rollback() {
    await this._rollback();
  }

  async ping() {
    await this._ping();
  }

  async break() {
    await this._break();
  }

  async changePassword(user, oldPassword, newPassword) {
    assertArgs(arguments.length === 3);
    await this._changePassword(user, oldPassword, newPassword);
  }

  // A message queue of the database; options.payloadType names the object
  // type of its payloads (a name or a class from getDbObjectClass()) and
  // is absent for raw payloads.
  async getQueue(name, options = {}) {
    assertArgs(arguments.length >= 1 && arguments.length <= 2);
    assertParam(typeof name === 'string', 1);
    assertParam(isObject(options), 2);
    return this._getQueue(name, options);
  }

  // The document store of this connection (a KivoDatabase).
  getKivoDatabase() {
    assertArgs(arguments.length === 0);
    return this._getKivoDatabase();
  }

  async createLob(type) {
    assertArgs(arguments.length === 1);
    return this._createLob(type);
  }

  // Closes a standalone connection or returns a pooled one to its pool
  // (options.drop ends the session instead).
  async close(options = {}) {
    assertParam(isObject(options), 1);
    await this._close(options);
    if (this._pool)
      this._pool._connectionReturned(this);
  }

  async release(options = {}) {
    return this.close(options);
  }

  async startup(options = {}) {
    assertParam(isObject(options), 1);
    await this._startup(options);
  }

  async shutdown(mode = 0) {
    await this._shutdown(mode);
  }

  async tpcBegin(xid, flags = TPC_BEGIN_NEW, timeout = 60) {
    await this._tpcBegin(xid, flags, timeout);
  }

  async tpcCommit(xid, onePhase = false) {
    await this._tpcCommit(xid, onePhase);
  }

  async tpcEnd(xid, flags = TPC_END_NORMAL) {
    await this._tpcEnd(xid, flags);
  }

  async tpcForget(xid) {
    await this._tpcForget(xid);
  }

  async tpcPrepare(xid) {
    return this._tpcPrepare(xid);
  }

  async tpcRollback(xid) {
    await this._tpcRollback(xid);
  }

  // Registers for notifications under a name: options.callback receives
  // each one on the main thread. In the database-change namespace
  // options.sql is the query whose tables are watched, and subscribing
  // again under the name registers one more query.
  async subscribe(name, options) {
    assertArgs(arguments.length === 2);
    assertParam(typeof name === 'string', 1);
    assertParam(isObject(options), 2);
    return this._subscribe(name, options);
  }

  async unsubscribe(name) {
    assertArgs(arguments.length === 1);
    assertParam(typeof name === 'string', 1);
    await this._unsubscribe(name);
  }
}

wrapMethods(Connection.prototype, [
  'execute', 'executeMany', 'getStatementInfo', 'getDbObjectClass', 'commit',
  'rollback', 'ping', 'break', 'changePassword', 'createLob', 'getQueue', 'close',
  'release', 'startup', 'shutdown', 'tpcBegin', 'tpcCommit', 'tpcEnd',
  'tpcForget', 'tpcPrepare', 'tpcRollback', 'subscribe', 'unsubscribe'
]);

module.exports = { Connection };
