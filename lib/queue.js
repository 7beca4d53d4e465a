'use strict';

// Message queues as users see them: a queue made by connection.getQueue()
// with its dequeue and enqueue options, and the messages it dequeues. The
// add-on's queue shares one set of message slots between its operations,
// so a queue runs its operations one after another, in the order they were
// asked for.

const { Base } = require('./base');
const { wrapMethods, assertArgs } = require('./errors');
const { runInOrder } = require('./serialize');

class AqDeqOptions extends Base {}
class AqEnqOptions extends Base {}
class AqMessage extends Base {}

class AqQueue extends Base {
  // runs one native operation once those asked for before it have settled
  _serialize(operation) {
    return runInOrder(this, operation);
  }

  async deqOne() {
    assertArgs(arguments.length === 0);
    return this._serialize(() => this._deqOne());
  }

  // resolves to an array of at most maxMessages messages (possibly empty)
  async deqMany(maxMessages) {
    assertArgs(arguments.length === 1);
    return this._serialize(() => this._deqMany(maxMessages));
  }

  // message: a string, a Buffer, a database object, or an object with such
  // a payload and the message's correlation, delay, exceptionQueue,
  // expiration and priority; on a JSON queue any JSON value, or an object
  // with such a payload property of its own and those properties
  async enqOne(message) {
    assertArgs(arguments.length === 1);
    return this._serialize(() => this._enqOne(message));
  }

  async enqMany(messages) {
    assertArgs(arguments.length === 1);
    return this._serialize(() => this._enqMany(messages));
  }
}

wrapMethods(AqQueue.prototype, ['deqOne', 'deqMany', 'enqOne', 'enqMany']);

module.exports = { AqDeqOptions, AqEnqOptions, AqMessage, AqQueue };
