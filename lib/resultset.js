'use strict';

// Rows of a query read on demand: one row, a number of rows or the rest,
// async iteration, or conversion into a Readable of rows. Rows are fetched
// in rounds of the fetch array size and handed out from a buffer.

const { Base } = require('./base');
const { QueryStream } = require('./queryStream');
const { buildRows, fetchColumns, fetchAhead, fetchNested } = require('./rows');
const { newError, addCode, wrapMethods, assertParam } = require('./errors');

class ResultSet extends Base {
  // the add-on constructs instances with no arguments and fills them later
  constructor() {
    super();
    this._buffer = [];
    this._done = false;          // the last row has been fetched
    this._closed = false;
    this._used = false;          // a method was called (no stream after it)
    this._stream = null;
    this._ahead = null;          // the round the iterator or stream asked for ahead
  }

  async getRow() {
    this._begin();
    if (this._buffer.length === 0)
      await this._fill(this._fetchArraySize);
    return this._buffer.shift();
  }

  // numRows 0 or absent: every remaining row.
  async getRows(numRows = 0) {
    assertParam(Number.isInteger(numRows) && numRows >= 0, 1);
    this._begin();
    if (numRows === 0) {
      while (!this._done)
        await this._fill(this._fetchArraySize);
      return this._buffer.splice(0);
    }
    if (this._buffer.length < numRows)
      await this._fill(numRows - this._buffer.length);
    return this._buffer.splice(0, numRows);
  }

  async close() {
    if (this._stream)
      throw newError('NJS-042');
    await this._release();
  }

  toQueryStream() {
    if (this._stream)
      throw newError('NJS-043');
    if (this._used)
      throw newError('NJS-041');
    this._stream = new QueryStream();
    this._stream._open(this);
    return this._stream;
  }

  // Rows straight from the buffer: a round is awaited only when it is
  // empty, and a row the buffer holds comes in an already settled promise
  // (an async generator would make several per row). Calls of next() wait
  // for the one before; the end, a failure or return() releases the result
  // set, as a generator's finally would.
  [Symbol.asyncIterator]() {
    let waiting = 0;             // calls of next() and return() not settled yet
    let queue = Promise.resolve();
    let finished = false;
    const end = { value: undefined, done: true };
    const step = async () => {
      if (finished)
        return end;
      try {
        this._begin();
        if (this._buffer.length === 0) {
          await this._fill(this._fetchArraySize, true);
          if (this._buffer.length === 0) {
            finished = true;
            await this._release();
            return end;
          }
        }
        return { value: this._buffer.shift(), done: false };
      } catch (err) {
        finished = true;
        await this._release();
        throw err;
      }
    };
    const enqueue = (work) => {
      waiting++;
      const run = queue.then(work);
      queue = run.then(() => waiting--, () => waiting--);
      return run;
    };
    return {
      next: () => {
        if (waiting === 0 && !finished && this._buffer.length > 0 && !this._stream && !this._closed) {
          this._used = true;
          return Promise.resolve({ value: this._buffer.shift(), done: false });
        }
        return enqueue(step);
      },
      return: (value) => enqueue(async () => {
        finished = true;
        await this._release();
        return { value, done: true };
      }),
      [Symbol.asyncIterator]() {
        return this;
      }
    };
  }

  _begin() {
    if (this._stream)
      throw newError('NJS-042');
    if (this._closed)
      throw newError('NJS-018');
    this._used = true;
  }

  // Fetches at least numRows rows into the buffer unless the last row comes
  // first. ahead: the rows go on being read in rounds (iterator, stream), so
  // the next round is asked for while this one's rows are made.
  async _fill(numRows, ahead = false) {
    let wanted = numRows;
    if (this._ahead) {
      const round = this._ahead;
      this._ahead = null;
      wanted -= await this._take(await this._settle(round), this._fetchArraySize);
    }
    if (wanted > 0 && !this._done)
      await this._take(await this._settle(fetchColumns(this, wanted)), wanted);
    if (ahead && !this._done && this._nestedCursorIndices.length === 0)
      this._ahead = fetchAhead(this, this._fetchArraySize);
  }

  // A failed fetch has released the native result set (what is left of it
  // goes with this object), so closing it would only hide the failure.
  async _settle(round) {
    try {
      return await round;
    } catch (err) {
      this._done = true;
      throw addCode(err);
    }
  }

  // the rows of a round's columns into the buffer; their count
  async _take(columns, asked) {
    if (columns[0] < asked)
      this._done = true;
    const rows = buildRows(columns);
    const nested = this._nestedCursorIndices;
    if (nested.length > 0)
      await fetchNested(rows, nested);
    for (const row of rows)
      this._buffer.push(row);
    return rows.length;
  }

  // Closes the native result set unless its last fetch released it already.
  async _release() {
    if (this._closed)
      return;
    this._closed = true;
    this._buffer = [];
    if (this._ahead) {
      // the round asked for ahead ends first; its rows are not wanted
      const round = this._ahead;
      this._ahead = null;
      const columns = await round.catch(() => null);
      if (!columns || columns[0] < this._fetchArraySize)
        this._done = true;
    }
    if (!this._done) {
      this._done = true;
      await this._close();
    }
  }
}

wrapMethods(ResultSet.prototype, ['getRow', 'getRows', 'close']);

module.exports = { ResultSet };
