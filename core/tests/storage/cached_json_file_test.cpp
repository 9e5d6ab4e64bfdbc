#include "storage/cached_json_file.h"

#include <gtest/gtest.h>

#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using testing::noWait;
using testing::TempFolder;
using Names = std::vector<std::string>;
using Cache = CachedJsonFile<Names>;

Cache open(const TempFolder& dir, Cache::Reads reads) {
  return Cache(
      JsonFile(dir / "names.json", 20, noWait()),
      [](const std::optional<Json>& value) { return value ? value->get<Names>() : Names{}; },
      [](const Names& names) { return Json(names); }, reads);
}

Cache::Undo add(Names& names, const std::string& name) {
  names.push_back(name);
  return [](Names& current) { current.pop_back(); };
}

Names all(Cache& cache, bool* outside = nullptr) {
  return cache.read([](const Names& names) { return names; }, outside);
}

// Both read policies keep what another store wrote: reads that check the file see it at once
// and say so, reads from the cache see it after the next save has read it in.
TEST(CachedJsonFile, AnOutsideChangeIsReadInBeforeItCouldBeOverwritten) {
  struct Case {
    const char* name;
    Cache::Reads reads;
    Names seenBeforeSave;
    bool reportedOutside;
  };
  const Case cases[] = {
      {"fromCache", Cache::Reads::fromCache, {"mine"}, false},
      {"checkFile", Cache::Reads::checkFile, {"mine", "theirs"}, true},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    Cache cache = open(dir, c.reads);
    cache.change([](Names& names) { return add(names, "mine"); });
    dir.write("names.json", R"(["mine", "theirs"])");
    bool outside = false;
    EXPECT_EQ(all(cache, &outside), c.seenBeforeSave) << c.name;
    EXPECT_EQ(outside, c.reportedOutside) << c.name;
    cache.change([](Names& names) { return add(names, "more"); });
    EXPECT_EQ(Json::parse(dir.read("names.json")), Json(Names{"mine", "theirs", "more"})) << c.name;
    EXPECT_EQ(all(cache), (Names{"mine", "theirs", "more"})) << c.name;
  }
}

TEST(CachedJsonFile, AFailedWriteIsUndoneAndAGoneFileKeepsTheCache) {
  TempFolder dir;
  Cache cache = open(dir, Cache::Reads::checkFile);
  cache.change([](Names& names) { return add(names, "a"); });
  testing::blockWrites(dir / "names.json");
  EXPECT_THROW(cache.change([](Names& names) { return add(names, "b"); }),
               std::filesystem::filesystem_error);
  EXPECT_EQ(all(cache), Names{"a"});
  testing::unblockWrites(dir / "names.json");

  std::filesystem::remove(dir / "names.json");
  EXPECT_EQ(all(cache), Names{"a"});
  cache.change([](Names& names) { return add(names, "c"); });
  EXPECT_EQ(Json::parse(dir.read("names.json")), Json(Names{"a", "c"}));
}

TEST(CachedJsonFile, ReloadReadsTheFileWhateverItsStamp) {
  TempFolder dir;
  Cache cache = open(dir, Cache::Reads::fromCache);
  cache.change([](Names& names) { return add(names, "a"); });
  dir.write("names.json", R"(["b"])");
  EXPECT_TRUE(cache.reload());
  EXPECT_EQ(all(cache), Names{"b"});
  EXPECT_FALSE(cache.reload());
}

}  // namespace
}  // namespace tolvara
