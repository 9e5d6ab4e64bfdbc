#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "util/shared_text_memo.h"

namespace tolvara {
namespace {

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

TEST(SharedTextMemo, KeepsTheLastTextsAndWorksAChangedTextOutAgain) {
  SharedTextMemo<std::string> memo(2);
  int computed = 0;
  const auto get = [&](std::string_view text) {
    return memo.get(text, [&](std::string_view t) {
      ++computed;
      return upper(t);
    });
  };
  EXPECT_EQ(get("one block"), "ONE BLOCK");
  EXPECT_EQ(get("one block"), "ONE BLOCK");
  EXPECT_EQ(computed, 1);
  // A key typed into the text: the kept answer is not the answer any more.
  EXPECT_EQ(get("one blocks"), "ONE BLOCKS");
  EXPECT_EQ(computed, 2);
  EXPECT_EQ(get("one block"), "ONE BLOCK");
  EXPECT_EQ(computed, 2);
  // Beyond its room the least recently used text goes.
  EXPECT_EQ(get("third"), "THIRD");
  EXPECT_EQ(get("one blocks"), "ONE BLOCKS");
  EXPECT_EQ(computed, 4);
}

TEST(SharedTextMemo, ThreadsAskingForOneTextAtOnceWorkItOutOnce) {
  SharedTextMemo<std::string> memo(4);
  std::atomic<int> computed = 0;
  constexpr int kThreads = 6;
  std::latch started(1);
  std::latch release(1);
  std::vector<std::string> answers(kThreads);
  std::vector<std::thread> threads;
  // The first thread holds its computation open until every other thread has asked.
  threads.emplace_back([&] {
    answers[0] = memo.get("a long article", [&](std::string_view t) {
      ++computed;
      started.count_down();
      release.wait();
      return upper(t);
    });
  });
  started.wait();
  std::latch asking(kThreads - 1);
  for (int i = 1; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      asking.count_down();
      answers[i] = memo.get("a long article", [&](std::string_view t) {
        ++computed;
        return upper(t);
      });
    });
  }
  asking.wait();
  release.count_down();
  for (auto& t : threads) t.join();
  EXPECT_EQ(computed.load(), 1);
  for (const auto& answer : answers) EXPECT_EQ(answer, "A LONG ARTICLE");
}

TEST(SharedTextMemo, AFailedComputationIsNotKeptAndLetsTheNextCallerTry) {
  SharedTextMemo<std::string> memo(2);
  EXPECT_THROW((void)memo.get("text",
                              [](std::string_view) -> std::string {
                                throw std::runtime_error("no");
                              }),
               std::runtime_error);
  int computed = 0;
  EXPECT_EQ(memo.get("text",
                     [&](std::string_view t) {
                       ++computed;
                       return upper(t);
                     }),
            "TEXT");
  EXPECT_EQ(computed, 1);
}

}  // namespace
}  // namespace tolvara
