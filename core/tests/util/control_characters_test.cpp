#include "util/control_characters.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {

TEST(ControlCharacters, RemovesC0ExceptTabAndLineBreaks) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain text stays", "Hello, world", "Hello, world"},
      {"tab and line breaks stay", "a\tb\nc\r\nd", "a\tb\nc\r\nd"},
      {"nul and the formatter's markers go",
       std::string("a\0b\x01"
                   "c\x02",
                   6),
       "abc"},
      {"escape and unit separator go", "x\x1B[0m\x1Fy", "x[0my"},
      {"multi-byte text is untouched", "caf\xC3\xA9 \xF0\x9F\x98\x80\x07",
       "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"malformed bytes are not this rule's business", "\xFF\x05", "\xFF"},
      {"DEL and C1 are left alone", "a\x7F\xC2\x85", "a\x7F\xC2\x85"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(removeControlCharacters(c.in), c.out) << c.name;
    EXPECT_EQ(hasRemovedControlCharacters(c.in), c.in != c.out) << c.name;
  }
}

}  // namespace
}  // namespace tolvara
