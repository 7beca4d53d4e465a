'use strict';

// The package's own messages and the finishing touches every error gets on
// its way to the caller: a `code` taken from its message ("NJS-003",
// "ZKV-01017", "ZEL-1010") and a stack trace that starts in the caller's
// code rather than in the event loop that settled the promise.

const messages = {
  'NJS-002': 'invalid pool',
  'NJS-004': 'invalid value for property %s',
  'NJS-005': 'invalid value for parameter %d',
  'NJS-007': 'invalid value for "%s" in parameter %d',
  'NJS-009': 'invalid number of parameters',
  'NJS-018': 'invalid ResultSet',
  'NJS-019': 'ResultSet cannot be returned for non-query statements',
  'NJS-040': 'connection request timeout. Request exceeded queueTimeout of %d',
  'NJS-041': 'cannot convert ResultSet to QueryStream after invoking methods',
  'NJS-042': 'cannot invoke ResultSet methods after converting to QueryStream',
  'NJS-043': 'ResultSet already converted to QueryStream',
  'NJS-045': 'cannot load a node-varentadb binary for Node.js %s',
  'NJS-046': 'pool alias "%s" already exists in the connection pool cache',
  'NJS-047': 'pool alias "%s" not found in connection pool cache',
  'NJS-064': 'connection pool is closing',
  'NJS-065': 'connection pool was closed',
  'NJS-076': 'connection request rejected. Pool queue length queueMax %d reached',
  'NJS-082': 'connection pool is being reconfigured',
  'NJS-083': 'pool statistics not enabled',
};

const codePattern = /^([A-Z]{2,5}-\d+):/;

// A new Error with one of the package's messages, its arguments put in
// place of the %s and %d markers in order.
function newError(code, ...args) {
  let i = 0;
  const text = messages[code].replace(/%[sd]/g, () => String(args[i++]));
  const err = new Error(`${code}: ${text}`);
  err.code = code;
  return err;
}

function addCode(err) {
  if (err instanceof Error && err.code === undefined) {
    const match = codePattern.exec(err.message);
    if (match)
      err.code = match[1];
  }
  return err;
}

// Replaces the frames of an error with those of the call site recorded
// before the work started.
function adoptCallSite(err, site) {
  if (!(err instanceof Error))
    return err;
  addCode(err);
  const frames = site.stack.slice(site.stack.indexOf('\n'));
  err.stack = `${err.name}: ${err.message}${frames}`;
  return err;
}

// Wraps the named asynchronous methods of a prototype so that their errors
// carry a code and the caller's stack.
function wrapMethods(proto, names) {
  for (const name of names) {
    const method = proto[name];
    const wrapped = {
      async [name](...args) {
        const site = {};
        Error.captureStackTrace(site, wrapped);
        try {
          return await method.apply(this, args);
        } catch (err) {
          throw adoptCallSite(err, site);
        }
      }
    }[name];
    Object.defineProperty(proto, name, { value: wrapped, writable: true, configurable: true });
  }
}

function assertArgs(condition) {
  if (!condition)
    throw newError('NJS-009');
}

function assertParam(condition, position) {
  if (!condition)
    throw newError('NJS-005', position);
}

module.exports = { newError, addCode, adoptCallSite, wrapMethods, assertArgs, assertParam };
