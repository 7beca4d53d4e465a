// Type declarations of the varentadb package.

/// <reference types="node" />

import { Duplex, Readable } from 'stream';

declare namespace varentadb {
  // ---- errors ----

  /** Every error the package reports: "NJS-003", "ZKV-01017", "ZEL-1010", ... */
  interface DBError extends Error {
    code?: string;
    /** The database's error number, for errors from the database. */
    errorNum?: number;
    /** The position in the SQL text or the row of a batch the error is about. */
    offset?: number;
  }

  // ---- options ----

  interface InitVarentaClientOptions {
    libDir?: string;
    configDir?: string;
    errorUrl?: string;
    driverName?: string;
  }

  type ShardingKey = Array<string | number | Date | Buffer>;

  interface CommonConnectionOptions {
    user?: string;
    username?: string;
    password?: string;
    connectString?: string;
    connectionString?: string;
    edition?: string;
    events?: boolean;
    externalAuth?: boolean;
    stmtCacheSize?: number;
  }

  interface ConnectionAttributes extends CommonConnectionOptions {
    newPassword?: string;
    privilege?: number;
    shardingKey?: ShardingKey;
    superShardingKey?: ShardingKey;
    /** Take the connection from the pool with this alias instead. */
    poolAlias?: string;
  }

  /** The settings of a pool that reconfigure can change. */
  interface PoolSettings {
    poolMin?: number;
    poolMax?: number;
    poolMaxPerShard?: number;
    poolIncrement?: number;
    poolTimeout?: number;
    poolPingInterval?: number;
    stmtCacheSize?: number;
    kivoMetaDataCache?: boolean;
    /** Most requests that may wait for a session; -1 for no limit (default 500). */
    queueMax?: number;
    /** Milliseconds a request may wait for a session; 0 waits forever (default 60000). */
    queueTimeout?: number;
    enableStatistics?: boolean;
  }

  interface PoolAttributes extends CommonConnectionOptions, PoolSettings {
    poolAlias?: string;
    homogeneous?: boolean;
    sessionCallback?: string;
  }

  interface PoolConnectionAttributes {
    user?: string;
    username?: string;
    password?: string;
    tag?: string;
    matchAnyTag?: boolean;
    shardingKey?: ShardingKey;
    superShardingKey?: ShardingKey;
  }

  interface PoolReconfigureAttributes extends PoolSettings {
    resetStatistics?: boolean;
  }

  interface FetchInfo {
    type: number;
  }

  interface ExecuteOptions {
    autoCommit?: boolean;
    dbObjectAsPojo?: boolean;
    extendedMetaData?: boolean;
    fetchArraySize?: number;
    fetchInfo?: Record<string, FetchInfo>;
    keepInStmtCache?: boolean;
    maxRows?: number;
    outFormat?: number;
    prefetchRows?: number;
    resultSet?: boolean;
  }

  interface ExecuteManyOptions {
    autoCommit?: boolean;
    batchErrors?: boolean;
    bindDefs?: Record<string, BindDefinition> | BindDefinition[];
    dmlRowCounts?: boolean;
    keepInStmtCache?: boolean;
  }

  type BindValue =
    string | number | boolean | Date | Buffer | Lob | ResultSet<unknown> | DbObject | null | undefined;

  /** A value of a JSON column, or of a bind of type DB_TYPE_JSON. */
  type JsonValue = string | number | boolean | Date | Buffer | null | JsonValue[] |
    { [name: string]: JsonValue };

  interface BindParameter {
    dir?: number;
    /** A DB_TYPE_* number, a database object class, or the name of an object type. */
    type?: number | string | DbObjectClass;
    maxSize?: number;
    maxArraySize?: number;
    /** For object binds also a plain object or array the bind's class is
     * made from; for JSON binds any JSON value. */
    val?: BindValue | BindValue[] | Record<string, unknown> | JsonValue;
  }

  interface BindDefinition {
    dir?: number;
    type: number | string | DbObjectClass;
    maxSize?: number;
  }

  type BindParameters =
    Record<string, BindParameter | BindValue | BindValue[]> | Array<BindParameter | BindValue | BindValue[]>;

  interface StartupOptions {
    force?: boolean;
    restrict?: boolean;
    pfile?: string;
  }

  interface CloseOptions {
    /** Ends a pooled session instead of returning it to its pool. */
    drop?: boolean;
  }

  interface Xid {
    formatId: number;
    globalTransactionId: string | Buffer;
    branchQualifier: string | Buffer;
  }

  // ---- results ----

  interface Metadata {
    name: string;
    fetchType?: number;
    dbType?: number;
    dbTypeName?: string;
    dbTypeClass?: DbObjectClass;
    nullable?: boolean;
    byteSize?: number;
    precision?: number;
    scale?: number;
  }

  interface Result<T> {
    rows?: T[];
    metaData?: Metadata[];
    resultSet?: ResultSet<T>;
    outBinds?: any;
    rowsAffected?: number;
    lastRowid?: string;
    implicitResults?: Array<T[] | ResultSet<T>>;
  }

  interface ResultMany {
    outBinds?: any[];
    rowsAffected?: number;
    dmlRowCounts?: number[];
    batchErrors?: DBError[];
  }

  interface StatementInfo {
    bindNames: string[];
    metaData?: Metadata[];
    statementType: number;
  }

  interface PoolStatistics {
    gatheredDate: number;
    upTime: number;
    upTimeSinceReset: number;
    connectionRequests: number;
    requestsEnqueued: number;
    requestsDequeued: number;
    failedRequests: number;
    rejectedRequests: number;
    requestTimeouts: number;
    maximumQueueLength: number;
    currentQueueLength: number;
    timeInQueue: number;
    minimumTimeInQueue: number;
    maximumTimeInQueue: number;
    averageTimeInQueue: number;
    connectionsInUse: number | undefined;
    connectionsOpen: number | undefined;
    poolAlias: string | undefined;
    queueMax: number;
    queueTimeout: number;
    poolMin: number;
    poolMax: number;
    poolIncrement: number;
    poolTimeout: number;
    poolPingInterval: number;
    stmtCacheSize: number;
  }

  interface GetQueueOptions {
    /** DB_TYPE_RAW (the default), DB_TYPE_JSON, an object type's name or class. */
    payloadType?: number | string | DbObjectClass<DbObject>;
  }

  /**
   * A message to enqueue: its payload alone, or the payload with properties.
   * On a JSON queue any JSON value is a payload; an object with a payload
   * property of its own is a message.
   */
  type AqMessageInput = string | Buffer | DbObject | JsonValue | {
    payload: string | Buffer | DbObject | Record<string, unknown> | JsonValue;
    correlation?: string;
    delay?: number;
    exceptionQueue?: string;
    expiration?: number;
    priority?: number;
  };

  // ---- classes ----

  class AqDeqOptions {
    condition: string;
    consumerName: string;
    correlation: string;
    mode: number;
    msgId: Buffer;
    navigation: number;
    transformation: string;
    visibility: number;
    wait: number;
  }

  class AqEnqOptions {
    deliveryMode: number;
    transformation: string;
    visibility: number;
  }

  class AqMessage {
    readonly correlation: string;
    readonly delay: number;
    readonly deliveryMode: number;
    readonly exceptionQueue: string;
    readonly expiration: number;
    readonly msgId: Buffer;
    readonly numAttempts: number;
    readonly originalMsgId: Buffer;
    /** A Buffer, an instance of the payload class, or a JSON queue's value. */
    readonly payload: Buffer | DbObject | JsonValue;
    readonly priority: number;
    readonly state: number;
  }

  class AqQueue {
    readonly name: string;
    readonly deqOptions: AqDeqOptions;
    readonly enqOptions: AqEnqOptions;
    payloadType: number;
    payloadTypeName: string;
    payloadTypeClass?: DbObjectClass<DbObject>;

    /** Resolves to undefined when no message came within the wait. */
    deqOne(): Promise<AqMessage | undefined>;
    deqMany(maxMessages: number): Promise<AqMessage[]>;
    enqOne(message: AqMessageInput): Promise<void>;
    enqMany(messages: AqMessageInput[]): Promise<void>;
  }

  class Connection {
    action: string | null;
    callTimeout: number | undefined;
    clientId: string | null;
    clientInfo: string | null;
    currentSchema: string | undefined;
    dbOp: string | null;
    ecid: string;
    externalName: string | undefined;
    internalName: string | undefined;
    module: string | null;
    readonly varentaServerVersion: number | undefined;
    readonly varentaServerVersionString: string | undefined;
    readonly stmtCacheSize: number | undefined;
    tag: string;

    execute<T = any>(sql: string, binds?: BindParameters, options?: ExecuteOptions): Promise<Result<T>>;
    executeMany(sql: string, binds: BindParameters[] | number, options?: ExecuteManyOptions): Promise<ResultMany>;
    getStatementInfo(sql: string): Promise<StatementInfo>;
    /** The class of an object or collection type, named "SCHEMA.TYPE" or "TYPE". */
    getDbObjectClass<T extends DbObject = DbObject>(name: string): Promise<DbObjectClass<T>>;
    queryStream<T = any>(sql: string, binds?: BindParameters, options?: ExecuteOptions): QueryStream<T>;
    commit(): Promise<void>;
    rollback(): Promise<void>;
    ping(): Promise<void>;
    break(): Promise<void>;
    changePassword(user: string, oldPassword: string, newPassword: string): Promise<void>;
    createLob(type: number): Promise<Lob>;
    /** A message queue; payloadType names the object type of its payloads. */
    getQueue(name: string, options?: GetQueueOptions): Promise<AqQueue>;
    /** The document store of this connection. */
    getKivoDatabase(): KivoDatabase;
    close(options?: CloseOptions): Promise<void>;
    release(options?: CloseOptions): Promise<void>;
    startup(options?: StartupOptions): Promise<void>;
    shutdown(mode?: number): Promise<void>;
    tpcBegin(xid?: Xid, flags?: number, timeout?: number): Promise<void>;
    tpcCommit(xid?: Xid, onePhase?: boolean): Promise<void>;
    tpcEnd(xid?: Xid, flags?: number): Promise<void>;
    tpcForget(xid: Xid): Promise<void>;
    tpcPrepare(xid?: Xid): Promise<boolean>;
    tpcRollback(xid?: Xid): Promise<void>;
    /** Registers for change or queue notifications under a name; subscribing
     * again under the name registers one more query. */
    subscribe(name: string, options: SubscribeOptions): Promise<{ regId: number } | undefined>;
    unsubscribe(name: string): Promise<void>;
  }

  interface SubscribeOptions {
    callback: (message: SubscriptionMessage) => void;
    /** the query whose tables are watched (database-change namespace) */
    sql?: string;
    binds?: BindParameters;
    namespace?: number;
    ipAddress?: string;
    port?: number;
    timeout?: number;
    operations?: number;
    qos?: number;
    groupingClass?: number;
    groupingValue?: number;
    groupingType?: number;
    clientInitiated?: boolean;
  }

  interface SubscriptionRow {
    operation: number;
    rowid: string;
  }

  interface SubscriptionTable {
    operation: number;
    name: string;
    rows?: SubscriptionRow[];
  }

  interface SubscriptionMessage {
    type: number;
    registered: boolean;
    dbName?: string;
    txId?: Buffer;
    queueName?: string;
    consumerName?: string;
    tables?: SubscriptionTable[];
    queries?: { tables?: SubscriptionTable[] }[];
  }

  class Pool {
    readonly connectionsInUse: number | undefined;
    readonly connectionsOpen: number | undefined;
    readonly poolAlias: string | undefined;
    readonly poolIncrement: number;
    readonly poolMax: number;
    readonly poolMaxPerShard: number;
    readonly poolMin: number;
    readonly poolPingInterval: number;
    readonly poolTimeout: number;
    readonly stmtCacheSize: number;
    readonly kivoMetaDataCache: boolean | undefined;
    readonly queueMax: number;
    readonly queueTimeout: number;
    readonly queueLength: number;
    readonly enableStatistics: boolean;
    /** One of the POOL_STATUS_* constants. */
    readonly status: number;

    getConnection(options?: PoolConnectionAttributes): Promise<Connection>;
    /** close() or close(false) fail while sessions are in use; close(true) or
     *  close(0) end them; close(seconds) waits that long for them first. */
    close(drainTime?: number | boolean): Promise<void>;
    terminate(drainTime?: number | boolean): Promise<void>;
    reconfigure(options: PoolReconfigureAttributes): Promise<void>;
    getStatistics(): PoolStatistics | null;
    logStatistics(): void;
  }

  class ResultSet<T> {
    readonly metaData: Metadata[];
    getRow(): Promise<T | undefined>;
    /** Without a count (or with 0) every remaining row. */
    getRows(numRows?: number): Promise<T[]>;
    close(): Promise<void>;
    toQueryStream(): QueryStream<T>;
    [Symbol.asyncIterator](): AsyncIterableIterator<T>;
  }

  class QueryStream<T> extends Readable {
    on(event: 'metadata', listener: (metaData: Metadata[]) => void): this;
    on(event: 'data', listener: (row: T) => void): this;
    on(event: string | symbol, listener: (...args: any[]) => void): this;
    [Symbol.asyncIterator](): AsyncIterableIterator<T>;
  }

  class Lob extends Duplex {
    readonly chunkSize: number;
    readonly length: number;
    pieceSize: number;
    /** DB_TYPE_CLOB, DB_TYPE_NCLOB or DB_TYPE_BLOB. */
    readonly type: number;
    readonly valid: boolean;
    getData(): Promise<string | Buffer | null>;
    close(): Promise<void>;
  }

  /** The type of an attribute, or of the elements of a collection. */
  interface DbObjectAttribute {
    type: number;
    typeName: string;
    typeClass?: DbObjectClass;
  }

  /** An instance of a database object type or collection type. */
  class BaseDbObject {
    /** "SCHEMA.NAME" of the type. */
    readonly fqn: string;
    readonly schema: string;
    readonly name: string;
    readonly isCollection: boolean;
    /** Object types: the attributes by name. */
    readonly attributes?: Record<string, DbObjectAttribute>;
    /** Collections: the type of the elements. */
    readonly elementType?: number;
    readonly elementTypeName?: string;
    readonly elementTypeClass?: DbObjectClass;
    /** Collections: the number of elements. */
    readonly length: number;
    append(value: unknown): void;
    copy(): this;
    deleteElement(index: number): void;
    getElement(index: number): unknown;
    getFirstIndex(): number | undefined;
    getLastIndex(): number | undefined;
    getNextIndex(index: number): number | undefined;
    getPrevIndex(index: number): number | undefined;
    getKeys(): number[];
    getValues(): unknown[];
    hasElement(index: number): boolean;
    setElement(index: number, value: unknown): void;
    trim(count: number): void;
    /** Collections: the elements by index. */
    toMap(): Map<number, unknown>;
    /** A plain copy: attributes as properties; a collection as an array, or as
        an object keyed by index when it has holes. */
    toJSON(): unknown;
  }

  /** Instances carry the attributes of their type as properties, and
      collections their elements under numeric keys. */
  type DbObject = BaseDbObject & { [key: string]: any };

  /** The class of one object type on one connection. */
  interface DbObjectClass<T extends DbObject = DbObject> {
    new (initialValue?: Record<string, unknown> | Iterable<unknown>): T;
    readonly prototype: T;
  }

  // ---- document store ----

  /** A document's content: an object or array (stored as its JSON text), a
      string or the bytes themselves. */
  type KivoContent = Buffer | string | object;

  interface KivoCreateCollectionOptions {
    /** The collection's metadata, as an object or its JSON text. */
    metaData?: object | string;
    /** KIVO_COLL_MAP_MODE maps the collection over an existing table. */
    mode?: number;
  }

  interface KivoCollectionNamesOptions {
    startsWith?: string;
    limit?: number;
  }

  interface KivoDocumentOptions {
    key?: string;
    mediaType?: string;
  }

  interface KivoWriteOptions {
    hint?: string;
  }

  class KivoDatabase {
    createCollection(name: string, options?: KivoCreateCollectionOptions): Promise<KivoCollection>;
    /** Resolves to undefined when there is no collection of that name. */
    openCollection(name: string): Promise<KivoCollection | undefined>;
    getCollectionNames(options?: KivoCollectionNamesOptions): Promise<string[]>;
    /** A document that is not stored yet. */
    createDocument(content: KivoContent, options?: KivoDocumentOptions): KivoDocument;
  }

  class KivoCollection {
    readonly name: string;
    readonly metaData: Record<string, any>;
    /** indexSpec: an index specification, as an object or its JSON text. */
    createIndex(indexSpec: object | string): Promise<void>;
    drop(): Promise<{ dropped: boolean }>;
    dropIndex(name: string, options?: { force?: boolean }): Promise<{ dropped: boolean }>;
    find(): KivoOperation;
    /** Resolves to undefined when the collection has no data guide. */
    getDataGuide(): Promise<KivoDocument | undefined>;
    insertOne(document: KivoDocument | KivoContent): Promise<void>;
    insertOneAndGet(document: KivoDocument | KivoContent, options?: KivoWriteOptions): Promise<KivoDocument>;
    /** A failure part way rejects with a DBError whose offset is the number
        of documents inserted before it. */
    insertMany(documents: (KivoDocument | KivoContent)[]): Promise<void>;
    insertManyAndGet(documents: (KivoDocument | KivoContent)[], options?: KivoWriteOptions): Promise<KivoDocument[]>;
    save(document: KivoDocument | KivoContent): Promise<void>;
    saveAndGet(document: KivoDocument | KivoContent, options?: KivoWriteOptions): Promise<KivoDocument>;
    truncate(): Promise<void>;
  }

  /** Builder methods return the operation, so that they chain. */
  class KivoOperation {
    fetchArraySize(size: number): this;
    /** A query-by-example filter, as an object or its JSON text. */
    filter(filter: object | string): this;
    hint(hint: string): this;
    key(key: string): this;
    keys(keys: string[]): this;
    limit(limit: number): this;
    skip(skip: number): this;
    version(version: string): this;
    count(): Promise<{ count: number }>;
    getCursor(): Promise<KivoDocCursor>;
    getDocuments(): Promise<KivoDocument[]>;
    getOne(): Promise<KivoDocument | undefined>;
    remove(): Promise<{ count: number }>;
    replaceOne(document: KivoDocument | KivoContent): Promise<{ replaced: boolean }>;
    replaceOneAndGet(document: KivoDocument | KivoContent): Promise<KivoDocument | undefined>;
  }

  class KivoDocCursor implements AsyncIterable<KivoDocument> {
    /** Resolves to undefined after the last document. */
    getNext(): Promise<KivoDocument | undefined>;
    close(): Promise<void>;
    [Symbol.asyncIterator](): AsyncIterator<KivoDocument>;
  }

  class KivoDocument {
    readonly createdOn: string | null;
    readonly key: string | null;
    readonly lastModified: string | null;
    readonly mediaType: string | null;
    readonly version: string | null;
    /** The content parsed as JSON, or null when there is none. */
    getContent(): any;
    getContentAsBuffer(): Buffer;
    getContentAsString(): string | null;
  }

  // ---- module functions ----

  function getConnection(options?: ConnectionAttributes | string): Promise<Connection>;
  function createPool(options: PoolAttributes): Promise<Pool>;
  function getPool(alias?: string): Pool;
  function initVarentaClient(options?: InitVarentaClientOptions): void;

  // ---- settings ----

  let autoCommit: boolean;
  let connectionClass: string;
  let dbObjectAsPojo: boolean;
  let edition: string;
  let events: boolean;
  let extendedMetaData: boolean;
  let externalAuth: boolean;
  let fetchArraySize: number;
  let fetchAsBuffer: number[];
  let fetchAsString: number[];
  let lobPrefetchSize: number;
  let maxRows: number;
  let outFormat: number;
  let poolIncrement: number;
  let poolMax: number;
  let poolMaxPerShard: number;
  let poolMin: number;
  let poolPingInterval: number;
  let poolTimeout: number;
  let prefetchRows: number;
  let stmtCacheSize: number;

  // ---- versions ----

  const version: number;
  const versionString: string;
  const versionSuffix: string;
  const varentaClientVersion: number;
  const varentaClientVersionString: string;

  // ---- constants ----

  const CQN_OPCODE_ALL_OPS: number, CQN_OPCODE_ALL_ROWS: number, CQN_OPCODE_ALTER: number,
    CQN_OPCODE_DELETE: number, CQN_OPCODE_DROP: number, CQN_OPCODE_INSERT: number,
    CQN_OPCODE_UPDATE: number;
  const DB_TYPE_BFILE: number, DB_TYPE_BINARY_DOUBLE: number, DB_TYPE_BINARY_FLOAT: number,
    DB_TYPE_BINARY_INTEGER: number, DB_TYPE_BLOB: number, DB_TYPE_BOOLEAN: number,
    DB_TYPE_CHAR: number, DB_TYPE_CLOB: number, DB_TYPE_CURSOR: number, DB_TYPE_DATE: number,
    DB_TYPE_INTERVAL_DS: number, DB_TYPE_INTERVAL_YM: number, DB_TYPE_JSON: number,
    DB_TYPE_LONG: number, DB_TYPE_LONG_RAW: number, DB_TYPE_NCHAR: number, DB_TYPE_NCLOB: number,
    DB_TYPE_NUMBER: number, DB_TYPE_NVARCHAR: number, DB_TYPE_OBJECT: number, DB_TYPE_RAW: number,
    DB_TYPE_ROWID: number, DB_TYPE_TIMESTAMP: number, DB_TYPE_TIMESTAMP_LTZ: number,
    DB_TYPE_TIMESTAMP_TZ: number, DB_TYPE_VARCHAR: number;
  const STMT_TYPE_UNKNOWN: number, STMT_TYPE_SELECT: number, STMT_TYPE_UPDATE: number,
    STMT_TYPE_DELETE: number, STMT_TYPE_INSERT: number, STMT_TYPE_CREATE: number,
    STMT_TYPE_DROP: number, STMT_TYPE_ALTER: number, STMT_TYPE_BEGIN: number,
    STMT_TYPE_DECLARE: number, STMT_TYPE_CALL: number, STMT_TYPE_EXPLAIN_PLAN: number,
    STMT_TYPE_MERGE: number, STMT_TYPE_ROLLBACK: number, STMT_TYPE_COMMIT: number;
  const SHUTDOWN_MODE_DEFAULT: number, SHUTDOWN_MODE_TRANSACTIONAL: number,
    SHUTDOWN_MODE_TRANSACTIONAL_LOCAL: number, SHUTDOWN_MODE_IMMEDIATE: number,
    SHUTDOWN_MODE_ABORT: number, SHUTDOWN_MODE_FINAL: number;
  const STARTUP_MODE_DEFAULT: number, STARTUP_MODE_FORCE: number, STARTUP_MODE_RESTRICT: number;
  const SUBSCR_EVENT_TYPE_SHUTDOWN: number, SUBSCR_EVENT_TYPE_SHUTDOWN_ANY: number,
    SUBSCR_EVENT_TYPE_STARTUP: number, SUBSCR_EVENT_TYPE_DEREG: number,
    SUBSCR_EVENT_TYPE_OBJ_CHANGE: number, SUBSCR_EVENT_TYPE_QUERY_CHANGE: number,
    SUBSCR_EVENT_TYPE_AQ: number, SUBSCR_GROUPING_CLASS_TIME: number,
    SUBSCR_GROUPING_TYPE_SUMMARY: number, SUBSCR_GROUPING_TYPE_LAST: number,
    SUBSCR_NAMESPACE_AQ: number, SUBSCR_NAMESPACE_DBCHANGE: number,
    SUBSCR_QOS_BEST_EFFORT: number, SUBSCR_QOS_DEREG_NFY: number, SUBSCR_QOS_QUERY: number,
    SUBSCR_QOS_RELIABLE: number, SUBSCR_QOS_ROWIDS: number;
  const BLOB: number, BUFFER: number, CLOB: number, CURSOR: number, DATE: number,
    DEFAULT: number, NCLOB: number, NUMBER: number, STRING: number;
  const SYSASM: number, SYSBACKUP: number, SYSDBA: number, SYSDG: number, SYSKM: number,
    SYSOPER: number, SYSPRELIM: number, SYSRAC: number;
  const BIND_IN: number, BIND_INOUT: number, BIND_OUT: number;
  const OUT_FORMAT_ARRAY: number, OUT_FORMAT_OBJECT: number, ARRAY: number, OBJECT: number;
  const KIVO_COLL_MAP_MODE: number;
  const POOL_STATUS_OPEN: number, POOL_STATUS_DRAINING: number, POOL_STATUS_CLOSED: number,
    POOL_STATUS_RECONFIGURING: number;
  const AQ_DEQ_NO_WAIT: number, AQ_DEQ_WAIT_FOREVER: number, AQ_DEQ_MODE_BROWSE: number,
    AQ_DEQ_MODE_LOCKED: number, AQ_DEQ_MODE_REMOVE: number, AQ_DEQ_MODE_REMOVE_NO_DATA: number,
    AQ_DEQ_NAV_FIRST_MSG: number, AQ_DEQ_NAV_NEXT_TRANSACTION: number, AQ_DEQ_NAV_NEXT_MSG: number,
    AQ_MSG_DELIV_MODE_PERSISTENT: number, AQ_MSG_DELIV_MODE_BUFFERED: number,
    AQ_MSG_DELIV_MODE_PERSISTENT_OR_BUFFERED: number, AQ_MSG_STATE_READY: number,
    AQ_MSG_STATE_WAITING: number, AQ_MSG_STATE_PROCESSED: number, AQ_MSG_STATE_EXPIRED: number,
    AQ_VISIBILITY_IMMEDIATE: number, AQ_VISIBILITY_ON_COMMIT: number;
  const TPC_BEGIN_JOIN: number, TPC_BEGIN_NEW: number, TPC_BEGIN_PROMOTE: number,
    TPC_BEGIN_RESUME: number, TPC_END_NORMAL: number, TPC_END_SUSPEND: number;
}

export = varentadb;
