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

  // The most an envelope's header may ask the key derivation to spend before this application
  // derives anything. The header is not authenticated until the key it asks for has been
  // derived, so a file made to ask for a gibibyte and twenty passes would cost that on every
  // attempt. This application seals with the default costs; four times its memory, four times
  // its iterations and four lanes leave room for a later version to raise them.
  static constexpr BackupKdfParams mostEverSet() {
    return {sealingDefault().memory * 4, sealingDefault().iterations * 4, 4};
  }
  constexpr bool isWithinWhatIsEverSet() const {
    const BackupKdfParams most = mostEverSet();
    return memory <= most.memory && iterations <= most.iterations &&
           parallelism <= most.parallelism;
  }

  // Whether an envelope asking for these costs may be opened (bounds inclusive).
  constexpr bool isAccepted() const {
    return memory >= kMinMemory && memory <= kMaxMemory && iterations >= kMinIterations &&
           iterations <= kMaxIterations && parallelism >= kMinParallelism &&
           parallelism <= kMaxParallelism;
  }

  bool operator==(const BackupKdfParams&) const = default;
};

}  // namespace tolvara
