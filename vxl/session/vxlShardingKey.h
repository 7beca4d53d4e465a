// vxlShardingKey.h - sharding key descriptors: the typed columns a session
// is asked for with. The embedded database has a single shard, so a key
// only travels with the session, where a test control can read it.
#ifndef VXL_SHARDING_KEY_H
#define VXL_SHARDING_KEY_H

#include "vxlInternal.h"
#include "vxlSessionCore.h"

#include <string>
#include <vector>

struct VXLShardingKey : VxlHandle {
    static constexpr uint32_t TYPE = VXL_DTYPE_SHARDING_KEY;

    std::vector<VxlShardingColumn> columns;
};

// The columns of a live key descriptor, none for none.
std::vector<VxlShardingColumn> vxlShardingKey_columns(const VXLShardingKey *key);

// The columns as text: "code:hex bytes" each (timestamps "187:" and their
// date and time), joined by ", ".
std::string vxlShardingKey_describe(const std::vector<VxlShardingColumn> &columns);

#endif // VXL_SHARDING_KEY_H
