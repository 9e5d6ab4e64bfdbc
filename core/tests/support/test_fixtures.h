// Where the test fixtures (sound files, peer package lists, data tables) are in the checkout.
#pragma once

#include <filesystem>

namespace tolvara::testing {

// tests/fixtures of the checkout the tests were built from.
std::filesystem::path testFixtures();

}  // namespace tolvara::testing
