#include "storage/json_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "storage_fixtures.h"
#include "support/temp_folder.h"

namespace tolvara {
namespace {

using std::chrono::milliseconds;
using testing::FileLimit;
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

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Nesting is bounded: a file nested beyond the limit is refused as damaged rather than read
// (copying or writing it recursed once per level and broke the stack), brackets inside strings
// do not count, and a value too deep to read back is never written.
TEST(JsonFileTest, NestingIsBoundedOnReadAndWrite) {
  TempFolder dir;
  const std::size_t limit = json::kMaxNesting;
  struct Case {
    std::string text;
    bool readable;
  };
  const Case cases[] = {
      {nested(limit), true},
      {"{\"a\":" + nested(limit - 1) + "}", true},
      {"[\"" + std::string(100000, '[') + "\"]", true},
      {nested(limit + 1), false},
      {"{\"config\":" + nested(100000) + "}", false},
      {std::string(100000, '['), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    dir.write("accounts.json", c.text);
    JsonFile file(dir / "accounts.json", 20);
    if (c.readable) {
      const auto value = file.read();
      ASSERT_TRUE(value);
      file.write(*value);  // and writes back
      EXPECT_EQ(file.read(), value);
    } else {
      EXPECT_THROW((void)file.read(), JsonReadError);
    }
  }
  Json tooDeep = Json::array();
  for (std::size_t i = 0; i < limit; ++i) tooDeep = Json::array({std::move(tooDeep)});
  dir.write("deep.json", "[1]");
  EXPECT_THROW(JsonFile(dir / "deep.json", 20).write(tooDeep), std::invalid_argument);
  EXPECT_EQ(dir.read("deep.json"), "[1]");
}

// Errors that waiting cannot mend fail at once: a folder in the file's place (read and write),
// or a file-size limit (a full disk as far as this file is concerned).
TEST(JsonFileTest, LastingErrorsAreNotRetried) {
  for (const char* name : {"posts.json", "publish-journal.json"}) {
    SCOPED_TRACE(name);
    TempFolder dir;
    std::filesystem::create_directory(dir / name);
    CountingWait wait;
    JsonFile file(dir / name, JsonFile::kMainFileWriteAttempts, wait.hook());
    EXPECT_THROW((void)file.read(), std::filesystem::filesystem_error);
    EXPECT_THROW(file.write(Json::array({1})), std::filesystem::filesystem_error);
    EXPECT_TRUE(wait.waits->empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / name));
  }
}

// A state file is read only as a regular file, at once and within its bound: a link (to a good
// file, to nowhere, to a device that never ends), a FIFO (whose open would wait for a writer
// forever) and a file above the bound are refused without a retry and without reading a byte of
// them. The control, a regular file, reads.
TEST(JsonFileTest, OnlyARegularFileWithinItsBoundIsRead) {
  TempFolder dir;
  dir.write("good.json", "{\"notes\": {}}");
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    int refusedWith;  // 0: read
  };
  const Case cases[] = {
      {"control: a regular file",
       [&](const std::filesystem::path& at) { std::filesystem::copy_file(dir / "good.json", at); },
       0},
      {"a link to a good file",
       [&](const std::filesystem::path& at) {
         std::filesystem::create_symlink(dir / "good.json", at);
       },
       ELOOP},
      {"a dangling link",
       [&](const std::filesystem::path& at) {
         std::filesystem::create_symlink(dir / "gone.json", at);
       },
       ELOOP},
      {"a link to /dev/zero",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); },
       ELOOP},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       EINVAL},
      {"a file above the bound",
       [](const std::filesystem::path& at) {
         std::ofstream(at) << "{}";
         std::filesystem::resize_file(at, JsonFile::kMaxReadBytes + 1);  // sparse: costs nothing
       },
       EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path at = dir / "nostr-unconfirmed.json";
    std::filesystem::remove(at);
    c.make(at);
    CountingWait wait;
    const JsonFile file(at, JsonFile::kRecordFileWriteAttempts, wait.hook());
    if (c.refusedWith == 0) {
      EXPECT_EQ(file.read(), Json::parse("{\"notes\": {}}"));
      continue;
    }
    try {
      (void)file.read();
      ADD_FAILURE() << "read";
    } catch (const std::filesystem::filesystem_error& refused) {
      EXPECT_EQ(refused.code().value(), c.refusedWith) << refused.what();
    }
    EXPECT_TRUE(wait.waits->empty());
    // Set aside, the name is free for a new file; the link itself moved, not what it names.
    const std::string aside = file.setAside();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(at)));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir / aside)));
    EXPECT_TRUE(std::filesystem::exists(dir / "good.json"));
    std::filesystem::remove(dir / aside);
  }
}

// A file-size limit stands for a full disk: the write fails at once, the old content stays and
// no temporary file is left. Run in a child, since the limit holds for the whole process.
TEST(JsonFileTest, AFullDiskKeepsTheOldContentAndFailsAtOnce) {
  TempFolder dir;
  JsonFile(dir / "posts.json", 20).write(Json::array({"old"}));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    int waits = 0;
    JsonFile file(dir / "posts.json", 20, [&](milliseconds) { ++waits; });
    try {
      file.write(Json::array({std::string(10000, 'x')}));
      _exit(11);
    } catch (const std::filesystem::filesystem_error& error) {
      if (error.code() != std::errc::file_too_large) _exit(12);
    }
    _exit(waits == 0 ? 0 : 13);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(JsonFile(dir / "posts.json", 20).read(), Json::array({"old"}));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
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

TEST(JsonFileTest, LeftoverTemporaryFilesAreNeverReadAndAreCleanedUp) {
  TempFolder dir;
  dir.write("posts.json.tmp", "{ broken");
  dir.write("posts.json.123-0-456.tmp", "{ broken");
  dir.write("posts.json.notes", "kept");
  JsonFile file(dir / "posts.json", 20);
  EXPECT_EQ(file.read(), std::nullopt);
  file.write(Json::array());
  EXPECT_EQ(file.read(), Json::array());
  EXPECT_FALSE(std::filesystem::exists(dir / "posts.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(dir / "posts.json.123-0-456.tmp"));
  EXPECT_TRUE(std::filesystem::exists(dir / "posts.json.notes"));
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
    CountingWait wait;
    JsonFile file(dir / "data.json", c.attempts, wait.hook());
    {
      FileLimit limit;  // every attempt fails to open its temporary file
      EXPECT_THROW(file.write(Json::array({2})), std::filesystem::filesystem_error);
    }
    EXPECT_EQ(*wait.waits, c.waits);
    EXPECT_EQ(dir.read("data.json"), "[1]");
  }
}

TEST(JsonFileTest, AWriteThatRecoversDuringItsRetriesSucceeds) {
  TempFolder dir;
  int waits = 0;
  std::optional<FileLimit> limit(std::in_place);
  JsonFile file(dir / "data.json", 20, [&](milliseconds) {
    if (++waits == 3) limit.reset();
  });
  file.write(Json::array({1}));
  limit.reset();
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(file.read(), Json::array({1}));
}

TEST(JsonFileTest, AReadThatAlwaysFailsGivesUpAfterTheTwentiethTry) {
  TempFolder dir;
  dir.write("accounts.json", "[]");
  CountingWait wait;
  JsonFile file(dir / "accounts.json", 3, wait.hook());
  {
    FileLimit limit;  // opening fails with "too many open files"
    EXPECT_THROW((void)file.read(), std::filesystem::filesystem_error);
  }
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
