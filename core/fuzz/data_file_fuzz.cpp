// Whole data files as another program or a crash may leave them: the first byte picks
// "posts.json" or "accounts.json", the rest is the file. Loading either fails with
// JsonReadError or gives records; saving them back and loading the saved file in a fresh
// repository gives the same records.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

#include "fuzz_check.h"
#include "model/post.h"
#include "storage/json_account_repository.h"
#include "storage/json_file.h"
#include "storage/json_post_repository.h"

namespace {

namespace fs = std::filesystem;
using tolvara::JsonFile;

// One folder per process (libFuzzer may run several), on tmpfs when there is one so that the
// repositories' flushes cost little; removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tolvara-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& folder() {
  static const ScratchFolder made;
  return made.path();
}

JsonFile fileNamed(const std::string& name, std::string_view content) {
  const fs::path path = folder() / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(content.data(), static_cast<std::streamsize>(content.size()));
  // A failed write is not retried: the fuzzer wants the first answer.
  return JsonFile(path, 1, [](std::chrono::milliseconds) {});
}

// A sound-tag entry without any field set is read but, by design, not written: the same post
// for every purpose. Records are compared without such entries.
template <typename Record>
Record normalised(Record record) {
  if constexpr (std::is_same_v<Record, tolvara::Post>) {
    std::erase_if(record.audioDetails, [](const auto& entry) { return entry.second.isEmpty(); });
  }
  return record;
}

template <typename Repository>
void checkLoadSaveLoad(const std::string& name, std::string_view content) {
  Repository loaded(fileNamed(name, content));
  std::vector<typename decltype(loaded.all())::value_type> before;
  try {
    before = loaded.all();
  } catch (const tolvara::JsonReadError&) {
    return;
  }
  if (before.empty()) return;
  loaded.upsert(before.front());  // writes every record back

  Repository fresh(JsonFile(folder() / name, 1, [](std::chrono::milliseconds) {}));
  const auto after = fresh.all();
  for (auto& record : before) record = normalised(record);
  if (after != before) {
    for (const auto& record : before)
      std::fprintf(stderr, "before: %s\n", record.toJson().dump().c_str());
    for (const auto& record : after)
      std::fprintf(stderr, "after:  %s\n", record.toJson().dump().c_str());
  }
  FUZZ_CHECK(after == before);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    checkLoadSaveLoad<tolvara::JsonPostRepository>("posts.json", content);
  } else {
    checkLoadSaveLoad<tolvara::JsonAccountRepository>("accounts.json", content);
  }
  return 0;
}
