#include "storage/json_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "support/temp_folder.h"

namespace tolvara {
namespace {

using std::chrono::milliseconds;
using testing::TempFolder;

// Records the waits between attempts instead of waiting.
struct CountingWait {
  std::shared_ptr<std::vector<milliseconds>> waits = std::make_shared<std::vector<milliseconds>>();
  JsonFile::RetryWait hook() const {
    return [waits = waits](milliseconds delay) { waits->push_back(delay); };
  }
};

TEST(JsonFileTest, ReadRules) {
  TempFolder dir;
  struct Case {
    const char* name;
    std::optional<std::string> content;
    std::optional<Json> value;
  };
  const Case cases[] = {
      {"missing", std::nullopt, std::nullopt}, {"empty", "", std::nullopt},
      {"blank", " \n\t\r\n  ", std::nullopt},  {"null", "null", Json(nullptr)},
      {"object", "{}", Json::object()},        {"array", " [1, \"x\"]\n", Json::array({1, "x"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".json";
    if (c.content) dir.write(name, *c.content);
    EXPECT_EQ(JsonFile(dir / name, 20).read(), c.value);
  }
  for (const char* broken : {"{", "[1,]", "\xff", "[\"\xff\"]", "[1e999]", "{\"at\": -1e400}"}) {
    dir.write("broken.json", broken);
    EXPECT_THROW((void)JsonFile(dir / "broken.json", 20).read(), JsonReadError) << broken;
  }
}

TEST(JsonFileTest, WritesTwoSpaceJsonWholeAndLeavesNoTemporaryFile) {
  TempFolder dir;
  JsonFile file(dir / "sub" / "data.json", 20);
  dir.write("sub.json.tmp", "stale");  // an unrelated leftover is left alone
  file.write(Json{{"a", Json::array({1, Json::object()})}, {"b", Json::array()}, {"c", "\u00e9"}});
  EXPECT_EQ(dir.read("sub/data.json"),
            "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": [],\n  \"c\": \"\u00e9\"\n}");
  EXPECT_FALSE(std::filesystem::exists(dir / "sub" / "data.json.tmp"));
}

TEST(JsonFileTest, ALeftoverTemporaryFileIsNeverReadAndIsReplaced) {
  TempFolder dir;
  dir.write("posts.json.tmp", "{ broken");
  JsonFile file(dir / "posts.json", 20);
  EXPECT_EQ(file.read(), std::nullopt);
  file.write(Json::array());
  EXPECT_EQ(file.read(), Json::array());
  EXPECT_FALSE(std::filesystem::exists(dir / "posts.json.tmp"));
}

TEST(JsonFileTest, WriteRetriesAreBoundedByTheFilesAttempts) {
  struct Case {
    int attempts;
    std::vector<milliseconds> waits;
  };
  std::vector<milliseconds> mainWaits;
  for (int n = 1; n <= 19; ++n) mainWaits.push_back(milliseconds(100 * n));
  const Case cases[] = {
      {JsonFile::kMainFileWriteAttempts, mainWaits},
      {JsonFile::kRecordFileWriteAttempts, {milliseconds(100), milliseconds(200)}},
  };
  for (const Case& c : cases) {
    TempFolder dir;
    dir.write("data.json", "[1]");
    std::filesystem::create_directory(dir / "data.json.tmp");  // every attempt fails
    CountingWait wait;
    JsonFile file(dir / "data.json", c.attempts, wait.hook());
    EXPECT_THROW(file.write(Json::array({2})), std::filesystem::filesystem_error);
    EXPECT_EQ(*wait.waits, c.waits);
    EXPECT_EQ(dir.read("data.json"), "[1]");
  }
}

TEST(JsonFileTest, AWriteThatRecoversDuringItsRetriesSucceeds) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "data.json.tmp");
  int waits = 0;
  JsonFile file(dir / "data.json", 20, [&](milliseconds) {
    if (++waits == 3) std::filesystem::remove(dir / "data.json.tmp");
  });
  file.write(Json::array({1}));
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(file.read(), Json::array({1}));
}

TEST(JsonFileTest, AReadThatAlwaysFailsGivesUpAfterTheTwentiethTry) {
  TempFolder dir;
  std::filesystem::create_directory(dir / "accounts.json");  // reading a folder fails
  CountingWait wait;
  JsonFile file(dir / "accounts.json", 3, wait.hook());
  EXPECT_THROW((void)file.read(), std::filesystem::filesystem_error);
  EXPECT_EQ(wait.waits->size(), 19u);
  EXPECT_EQ(wait.waits->back(), milliseconds(1900));
}

TEST(JsonFileTest, StampTellsEveryWriteApart) {
  TempFolder dir;
  JsonFile file(dir / "data.json", 20);
  EXPECT_EQ(file.stamp(), std::nullopt);
  file.write(Json::array({1}));
  const auto first = file.stamp();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 7u);  // "[\n  1\n]"
  EXPECT_EQ(file.stamp(), first);
  JsonFile(dir / "data.json", 20).write(Json::array({2}));  // same size, same moment
  EXPECT_NE(file.stamp(), first);
}

// A large value, so that a write takes long enough to be interrupted in the middle.
Json bulky(char fill) {
  Json array = Json::array();
  for (int i = 0; i < 3000; ++i) {
    array.push_back(Json{{"id", i}, {"text", std::string(40, fill)}});
  }
  return array;
}

TEST(JsonFileCrashTest, AWriterKilledMidWriteLeavesTheOldOrTheNewContent) {
  TempFolder dir;
  const Json a = bulky('a');
  const Json b = bulky('b');
  JsonFile file(dir / "posts.json", 20);
  file.write(a);
  std::mt19937 random(42);
  for (int round = 0; round < 30; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      JsonFile writer(dir / "posts.json", 20);
      const char go = 1;
      if (::write(ready[1], &go, 1) != 1) _exit(2);
      for (int i = 0;; ++i) writer.write(i % 2 == 0 ? b : a);
    }
    close(ready[1]);
    char go = 0;
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::optional<Json> value = file.read();
    ASSERT_TRUE(value) << "round " << round;
    EXPECT_TRUE(*value == a || *value == b) << "round " << round;
  }
}

}  // namespace
}  // namespace tolvara
