// What the registry file holds, read by the sqlite3 shell: the outside view of what lmutil
// stored.
#pragma once

#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <string>

namespace lmutil_testing {

// Every stored value as "full key path|name|type|hex data", one a line, from the registry file.
inline std::string StoredValues() {
    const char *query = R"(
WITH RECURSIVE up(key_id, parent, path) AS (
  SELECT id, parent_id, name FROM key
  UNION ALL
  SELECT up.key_id, k.parent_id, k.name || '\' || up.path FROM up JOIN key k ON k.id = up.parent)
SELECT up.path, v.name, v.type, hex(v.data) FROM value v JOIN up ON up.key_id = v.key_id
WHERE up.parent NOT IN (SELECT id FROM key) ORDER BY 1, 2;)";
    auto result = lumarc::testing::RunProcess(
        {"sqlite3", lumarc::testing::TestHome() + "/registry.db", query});
    EXPECT_EQ(result.status, 0) << result.err;
    return result.out;
}

} // namespace lmutil_testing
