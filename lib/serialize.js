'use strict';

// Objects whose native operations share state (a queue's message slots, a
// document cursor) run them one after another, in the order they were
// asked for: each operation starts once the one before it has settled.

function runInOrder(owner, operation) {
  const previous = owner._lastOperation || Promise.resolve();
  const result = previous.then(operation, operation);
  owner._lastOperation = result.then(() => undefined, () => undefined);
  return result;
}

module.exports = { runInOrder };
