// The Argon2id cost parameters stored in a backup envelope's header: the sealing default and
// the range an opened envelope may ask for.
#pragma once

#include <cstdint>

namespace tolvara {

struct BackupKdfParams {
  std::uint32_t memory = 19'456;  // KiB
  std::uint32_t iterations = 2;
  std::uint32_t parallelism = 1;

  static constexpr std::uint32_t kMinMemory = 19'456;
  static constexpr std::uint32_t kMaxMemory = 1'048'576;
  static constexpr std::uint32_t kMinIterations = 2;
  static constexpr std::uint32_t kMaxIterations = 20;
  static constexpr std::uint32_t kMinParallelism = 1;
  static constexpr std::uint32_t kMaxParallelism = 8;

  // What seal writes when it has no cached parameters.
  static constexpr BackupKdfParams sealingDefault() { return {}; }

  // Whether an envelope asking for these costs may be opened (bounds inclusive).
  constexpr bool isAccepted() const {
    return memory >= kMinMemory && memory <= kMaxMemory && iterations >= kMinIterations &&
           iterations <= kMaxIterations && parallelism >= kMinParallelism &&
           parallelism <= kMaxParallelism;
  }

  bool operator==(const BackupKdfParams&) const = default;
};

}  // namespace tolvara
