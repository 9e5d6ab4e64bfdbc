#include "support/test_fixtures.h"

namespace tolvara::testing {

// Only this file carries the checkout's path, so only this file differs between clones.
std::filesystem::path testFixtures() {
  return TOLVARA_TEST_FIXTURES;
}

}  // namespace tolvara::testing
