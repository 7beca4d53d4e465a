'use strict';

// Fetching rows of a native result set: one round of rows made out of the
// columns the add-on fetched, and every row in rounds of the fetch array
// size, the next round fetched while the rows of the last are made, with
// the rows of nested cursor columns fetched in turn.

// The rows of one round. The add-on hands over the columns
// ([numRows, names or null, then per column its values and its null flags
// or null]); making the rows here costs far less per value than making
// them through the add-on.
function buildRows(batch) {
  const numRows = batch[0];
  const names = batch[1];
  const numColumns = (batch.length - 2) / 2;
  const columns = new Array(numColumns);
  for (let c = 0; c < numColumns; c++)
    columns[c] = batch[2 + 2 * c];
  const rows = new Array(numRows);
  if (names === null) {
    for (let r = 0; r < numRows; r++) {
      const row = new Array(numColumns);
      for (let c = 0; c < numColumns; c++)
        row[c] = columns[c][r];
      rows[r] = row;
    }
  } else if (names.includes('__proto__')) {
    // an assignment would set the prototype instead of making the property
    for (let r = 0; r < numRows; r++) {
      const row = {};
      for (let c = 0; c < numColumns; c++) {
        Object.defineProperty(row, names[c], { value: columns[c][r], writable: true,
          enumerable: true, configurable: true });
      }
      rows[r] = row;
    }
  } else {
    for (let r = 0; r < numRows; r++) {
      const row = {};
      for (let c = 0; c < numColumns; c++)
        row[names[c]] = columns[c][r];
      rows[r] = row;
    }
  }
  for (let c = 0; c < numColumns; c++) {
    const nulls = batch[3 + 2 * c];
    if (nulls === null)
      continue;
    const key = names === null ? c : names[c];
    for (let r = 0; r < numRows; r++) {
      if (nulls[r] !== 0)
        rows[r][key] = null;
    }
  }
  return rows;
}

// The columns of one round of at most numRows rows; the add-on releases the
// native result set once its last row has been fetched.
function fetchColumns(resultSet, numRows) {
  return resultSet._getColumns(numRows, false, true);
}

// The next round, asked for while the rows of the last one are made: the
// worker fetches while the main thread builds. A failure waits for the
// caller's await instead of surfacing as an unhandled rejection meanwhile.
function fetchAhead(resultSet, numRows) {
  const round = fetchColumns(resultSet, numRows);
  round.catch(() => {});
  return round;
}

// firstRound: the columns of the first round when the execute fetched it
async function fetchAllRows(resultSet, maxRows, firstRound) {
  const rows = [];
  const size = resultSet._fetchArraySize;
  const nested = resultSet._nestedCursorIndices;
  const roundSize = (count) => (maxRows > 0 ? Math.min(size, maxRows - count) : size);
  let wanted = roundSize(0);
  let columns = firstRound || await fetchColumns(resultSet, wanted);
  for (;;) {
    const total = rows.length + columns[0];
    const last = columns[0] < wanted || (maxRows > 0 && total >= maxRows);
    // nested cursors are fetched between the rounds, so their rounds wait
    const ahead = last || nested.length > 0 ? null : fetchAhead(resultSet, roundSize(total));
    const batch = buildRows(columns);
    if (nested.length > 0)
      await fetchNested(batch, nested);
    for (const row of batch)
      rows.push(row);
    if (columns[0] < wanted)
      return rows;
    if (maxRows > 0 && rows.length >= maxRows) {
      await resultSet._close();
      return rows;
    }
    wanted = roundSize(rows.length);
    columns = await (ahead || fetchColumns(resultSet, wanted));
  }
}

async function fetchNested(batch, indices) {
  for (const row of batch) {
    const keys = Array.isArray(row) ? null : Object.keys(row);
    for (const index of indices) {
      const key = keys ? keys[index] : index;
      if (row[key])
        row[key] = await fetchAllRows(row[key], 0);
    }
  }
}

module.exports = { buildRows, fetchColumns, fetchAhead, fetchAllRows, fetchNested };
