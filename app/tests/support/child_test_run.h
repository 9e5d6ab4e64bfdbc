// The environment for a child run of this same test program (`--gtest_filter=<one test>`).
#pragma once

#include <QProcessEnvironment>

namespace tolvara::testing_support {

// This process's environment without Google Test's sharding: ctest runs a program in shards by
// environment, and a child that inherited a shard index would run nothing of its one-test filter
// and exit 0, which a parent reads as the child's success.
inline QProcessEnvironment childTestEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("GTEST_TOTAL_SHARDS");
  env.remove("GTEST_SHARD_INDEX");
  env.remove("GTEST_SHARD_STATUS_FILE");
  return env;
}

}  // namespace tolvara::testing_support
