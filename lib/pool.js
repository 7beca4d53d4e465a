'use strict';

// A session pool with its request queue in JavaScript: a request is handed
// to the add-on only when a session is free for it, so a waiting request
// never holds one of Node.js's worker threads. Requests beyond poolMax wait
// in order; queueMax bounds the queue and queueTimeout each wait.

const { Base } = require('./base');
const { newError, wrapMethods, assertParam } = require('./errors');

const POOL_STATUS_OPEN = 6000;
const POOL_STATUS_DRAINING = 6001;
const POOL_STATUS_CLOSED = 6002;
const POOL_STATUS_RECONFIGURING = 6003;

const defaults = { queueMax: 500, queueTimeout: 60000, enableStatistics: false };

// Reads the settings only the package knows, over the given base values;
// a wrong value is refused before anything is created.
function readQueueSettings(options, base = defaults) {
  const settings = { ...base };
  const { queueMax, queueTimeout, enableStatistics } = options;
  if (queueMax !== undefined) {
    if (!Number.isInteger(queueMax) || queueMax < -1)
      throw newError('NJS-007', 'queueMax', 1);
    settings.queueMax = queueMax;
  }
  if (queueTimeout !== undefined) {
    if (!Number.isInteger(queueTimeout) || queueTimeout < 0 || queueTimeout > 0xffffffff)
      throw newError('NJS-007', 'queueTimeout', 1);
    settings.queueTimeout = queueTimeout;
  }
  if (enableStatistics !== undefined) {
    if (typeof enableStatistics !== 'boolean')
      throw newError('NJS-007', 'enableStatistics', 1);
    settings.enableStatistics = enableStatistics;
  }
  return settings;
}

function newStatistics() {
  return {
    since: Date.now(), requests: 0, enqueued: 0, dequeued: 0, failed: 0,
    rejected: 0, timeouts: 0, maxQueueLength: 0, timeInQueue: 0,
    minTimeInQueue: 0, maxTimeInQueue: 0
  };
}

class Pool extends Base {
  // the add-on constructs instances with no arguments and fills them later
  constructor() {
    super();
    this._waiters = [];
    this._busy = 0;              // sessions handed out or being acquired
    this._status = POOL_STATUS_OPEN;
    this._settings = defaults;
    this._stats = newStatistics();
    this._created = Date.now();
    this._drained = null;        // settles a draining close
    // a connection collected without being closed gives its slot back (the
    // add-on has released its session by then)
    this._forgotten = new FinalizationRegistry(() => this._slotFreed());
  }

  _open(main, alias, settings) {
    this._mainObj = main;
    this._alias = alias;
    this._settings = settings;
  }

  get poolAlias() { return this._alias; }
  get queueMax() { return this._settings.queueMax; }
  get queueTimeout() { return this._settings.queueTimeout; }
  get enableStatistics() { return this._settings.enableStatistics; }
  get status() { return this._status; }
  get queueLength() { return this._waiters.length; }

  async getConnection(options = {}) {
    assertParam(options !== null && typeof options === 'object', 1);
    this._checkOpen();
    this._stats.requests++;
    if (this._waiters.length > 0 || this._busy >= this.poolMax)
      await this._wait();
    else
      this._busy++;
    try {
      const conn = await this._getConnection(options);
      this._forgotten.register(conn, undefined, conn);
      return conn;
    } catch (err) {
      this._stats.failed++;
      this._slotFreed();
      throw err;
    }
  }

  // Closes the pool. close() and close(false) fail while sessions are in
  // use; close(true) or close(0) ends them at once; close(seconds) refuses
  // new requests and waits that long for the sessions in use to return.
  async close(drainTime) {
    let force = false;
    if (typeof drainTime === 'boolean') {
      force = drainTime;
      drainTime = undefined;
    }
    assertParam(drainTime === undefined ||
      (typeof drainTime === 'number' && drainTime >= 0 && Number.isFinite(drainTime)), 1);
    this._checkOpen();
    if (drainTime === 0)
      force = true;
    if (drainTime > 0) {
      this._status = POOL_STATUS_DRAINING;
      this._rejectWaiters('NJS-064');
      await this._drain(drainTime);
      force = true;
    }
    try {
      await this._close({ forceClose: force });
    } catch (err) {
      this._status = POOL_STATUS_OPEN;
      throw err;
    }
    this._status = POOL_STATUS_CLOSED;
    this._rejectWaiters('NJS-065');
    if (this._mainObj)
      this._mainObj._poolClosed(this);
  }

  async terminate(drainTime) {
    return this.close(drainTime);
  }

  async reconfigure(options) {
    assertParam(options !== null && typeof options === 'object', 1);
    if (this._status === POOL_STATUS_RECONFIGURING)
      throw newError('NJS-082');
    this._checkOpen();
    const settings = readQueueSettings(options, this._settings);
    if (options.resetStatistics !== undefined && typeof options.resetStatistics !== 'boolean')
      throw newError('NJS-007', 'resetStatistics', 1);
    this._status = POOL_STATUS_RECONFIGURING;
    try {
      await this._reconfigure(options);
    } finally {
      if (this._status === POOL_STATUS_RECONFIGURING)
        this._status = POOL_STATUS_OPEN;
    }
    this._settings = settings;
    if (options.resetStatistics)
      this._stats = newStatistics();
    this._dispatch();
  }

  // The figures gathered since the pool was created or its statistics were
  // last reset; null unless enableStatistics is set.
  getStatistics() {
    if (!this.enableStatistics)
      return null;
    const s = this._stats;
    return {
      gatheredDate: Date.now(),
      upTime: Date.now() - this._created,
      upTimeSinceReset: Date.now() - s.since,
      connectionRequests: s.requests,
      requestsEnqueued: s.enqueued,
      requestsDequeued: s.dequeued,
      failedRequests: s.failed,
      rejectedRequests: s.rejected,
      requestTimeouts: s.timeouts,
      maximumQueueLength: s.maxQueueLength,
      currentQueueLength: this._waiters.length,
      timeInQueue: s.timeInQueue,
      minimumTimeInQueue: s.minTimeInQueue,
      maximumTimeInQueue: s.maxTimeInQueue,
      averageTimeInQueue: s.dequeued > 0 ? Math.round(s.timeInQueue / s.dequeued) : 0,
      connectionsInUse: this.connectionsInUse,
      connectionsOpen: this.connectionsOpen,
      poolAlias: this.poolAlias,
      queueMax: this.queueMax,
      queueTimeout: this.queueTimeout,
      poolMin: this.poolMin,
      poolMax: this.poolMax,
      poolIncrement: this.poolIncrement,
      poolTimeout: this.poolTimeout,
      poolPingInterval: this.poolPingInterval,
      stmtCacheSize: this.stmtCacheSize
    };
  }

  logStatistics() {
    const stats = this.getStatistics();
    if (!stats)
      throw newError('NJS-083');
    console.log('Pool statistics:');
    for (const [name, value] of Object.entries(stats))
      console.log(`...${name}: ${value}`);
  }

  _checkOpen() {
    if (this._status === POOL_STATUS_DRAINING)
      throw newError('NJS-064');
    if (this._status === POOL_STATUS_CLOSED)
      throw newError('NJS-065');
  }

  // Waits in the queue until _dispatch hands this request a session slot.
  _wait() {
    const { queueMax, queueTimeout } = this;
    if (queueMax !== -1 && this._waiters.length >= queueMax) {
      this._stats.rejected++;
      return Promise.reject(newError('NJS-076', queueMax));
    }
    return new Promise((resolve, reject) => {
      const waiter = { resolve, reject, since: Date.now(), timer: null };
      if (queueTimeout > 0) {
        waiter.timer = setTimeout(() => {
          this._waiters.splice(this._waiters.indexOf(waiter), 1);
          this._stats.timeouts++;
          reject(newError('NJS-040', queueTimeout));
        }, queueTimeout);
      }
      this._waiters.push(waiter);
      this._stats.enqueued++;
      this._stats.maxQueueLength = Math.max(this._stats.maxQueueLength, this._waiters.length);
    });
  }

  _dispatch() {
    while (this._waiters.length > 0 && this._busy < this.poolMax) {
      const waiter = this._waiters.shift();
      clearTimeout(waiter.timer);
      this._busy++;
      const waited = Date.now() - waiter.since;
      const s = this._stats;
      s.timeInQueue += waited;
      s.minTimeInQueue = s.dequeued === 0 ? waited : Math.min(s.minTimeInQueue, waited);
      s.maxTimeInQueue = Math.max(s.maxTimeInQueue, waited);
      s.dequeued++;
      waiter.resolve();
    }
  }

  _rejectWaiters(code) {
    for (const waiter of this._waiters.splice(0)) {
      clearTimeout(waiter.timer);
      waiter.reject(newError(code));
    }
  }

  // A connection of this pool was closed.
  _connectionReturned(conn) {
    this._forgotten.unregister(conn);
    this._slotFreed();
  }

  _slotFreed() {
    this._busy--;
    this._dispatch();
    if (this._drained && this._busy === 0)
      this._drained();
  }

  _drain(seconds) {
    if (this._busy === 0)
      return Promise.resolve();
    return new Promise((resolve) => {
      const timer = setTimeout(finish, seconds * 1000);
      const self = this;
      function finish() {
        clearTimeout(timer);
        self._drained = null;
        resolve();
      }
      this._drained = finish;
    });
  }
}

wrapMethods(Pool.prototype, ['getConnection', 'close', 'terminate', 'reconfigure']);

module.exports = { Pool, readQueueSettings };
