#include "util/logger.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvara {
namespace {

struct Entry {
  LogLevel level;
  std::string name;
  std::string message;
  std::optional<std::string> error;
};

struct Recorder {
  std::vector<Entry> entries;
  Logger::Sink sink() {
    return [this](LogLevel level, std::string_view name, std::string_view message,
                  const std::exception* error) {
      entries.push_back({level, std::string(name), std::string(message),
                         error ? std::optional<std::string>(error->what()) : std::nullopt});
    };
  }
};

TEST(Logger, EachLevelReachesTheSinkWithNameMessageAndError) {
  Recorder recorder;
  const Logger log("quota", recorder.sink());
  const std::runtime_error failure("disk full");
  log.debug("d");
  log.info("i");
  log.warn("w");
  log.warn("w2", failure);
  log.error("e", failure);

  ASSERT_EQ(recorder.entries.size(), 5u);
  const LogLevel levels[] = {LogLevel::debug, LogLevel::info, LogLevel::warn, LogLevel::warn,
                             LogLevel::error};
  const char* messages[] = {"d", "i", "w", "w2", "e"};
  const std::optional<std::string> errors[] = {std::nullopt, std::nullopt, std::nullopt,
                                               "disk full", "disk full"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(recorder.entries[i].level, levels[i]) << i;
    EXPECT_EQ(recorder.entries[i].name, "quota") << i;
    EXPECT_EQ(recorder.entries[i].message, messages[i]) << i;
    EXPECT_EQ(recorder.entries[i].error, errors[i]) << i;
  }
}

TEST(Logger, ChildrenJoinNamesAndShareTheSink) {
  Recorder recorder;
  const Logger grandchild = Logger("a", recorder.sink()).child("b").child("c");
  EXPECT_EQ(grandchild.name(), "a/b/c");
  grandchild.info("hello");
  ASSERT_EQ(recorder.entries.size(), 1u);
  EXPECT_EQ(recorder.entries[0].name, "a/b/c");
}

TEST(Logger, DefaultSinkDiscardsWithoutFailing) {
  const Logger log("publish");
  EXPECT_NO_THROW({
    log.debug("x");
    log.info("x");
    log.warn("x");
    log.warn("x", std::runtime_error("boom"));
    log.error("x", std::runtime_error("boom"));
    log.child("engine").info("y");
  });
  // An empty sink function stands for the default rather than throwing on use.
  EXPECT_NO_THROW(Logger("empty", Logger::Sink{}).info("z"));
}

}  // namespace
}  // namespace tolvara
