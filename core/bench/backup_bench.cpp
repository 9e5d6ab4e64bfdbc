// Sealing and opening a 5 MB payload in the backup envelope, with the key cached (as a sync
// loop re-seals) and, separately, one Argon2id derivation at the default costs.
#include <benchmark/benchmark.h>

#include "backup/backup_cipher.h"
#include "backup/backup_key.h"

namespace tolvara {
namespace {

// About 5 MB of JSON text shaped like posts (compressible, not trivially so).
Json payload() {
  Json posts = Json::array();
  std::string text;
  for (int i = 0; text.size() < 400; ++i) text += "word" + std::to_string(i * 7919 % 1000) + " ";
  for (int i = 0; posts.size() < 10'000; ++i) {
    posts.push_back(Json{{"id", "post-" + std::to_string(i)}, {"text", text + std::to_string(i)}});
  }
  return Json{{"app", "TOLVARA"}, {"posts", posts}};
}

void BM_EnvelopeSeal5MB(benchmark::State& state) {
  const Json value = payload();
  BackupCipher cipher("correct horse battery staple");
  (void)cipher.seal(value);  // derive once; later seals reuse the key
  for (auto _ : state) benchmark::DoNotOptimize(cipher.seal(value));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(value.dump().size()));
}
BENCHMARK(BM_EnvelopeSeal5MB)->Unit(benchmark::kMillisecond);

void BM_EnvelopeOpen5MB(benchmark::State& state) {
  const Json value = payload();
  BackupCipher cipher("correct horse battery staple");
  const auto sealed = cipher.seal(value);
  for (auto _ : state) benchmark::DoNotOptimize(cipher.open(sealed));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(value.dump().size()));
}
BENCHMARK(BM_EnvelopeOpen5MB)->Unit(benchmark::kMillisecond);

void BM_Argon2idDefaultCosts(benchmark::State& state) {
  BackupSalt salt{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(deriveBackupKey("correct horse battery staple", salt, {}));
  }
}
BENCHMARK(BM_Argon2idDefaultCosts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvara
