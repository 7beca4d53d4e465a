'use strict';

// Fetching every row of a native result set in rounds of its fetch array
// size, with the rows of nested cursor columns fetched in turn.

async function fetchAllRows(resultSet, maxRows) {
  const rows = [];
  const size = resultSet._fetchArraySize;
  const nested = resultSet._nestedCursorIndices;
  for (;;) {
    const wanted = maxRows > 0 ? Math.min(size, maxRows - rows.length) : size;
    const batch = await resultSet._getRows(wanted, false, true);
    if (nested.length > 0)
      await fetchNested(batch, nested);
    for (const row of batch)
      rows.push(row);
    if (batch.length < wanted)
      return rows;
    if (maxRows > 0 && rows.length >= maxRows) {
      await resultSet._close();
      return rows;
    }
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

module.exports = { fetchAllRows, fetchNested };
