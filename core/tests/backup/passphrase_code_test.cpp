#include "backup/passphrase_code.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvara {
namespace {

TEST(PassphraseCodeTest, GeneratedCodeIsSixGroupsOfFourFromTheAlphabet) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string code = generatePassphrase();
    ASSERT_EQ(code.size(), 29u);
    for (std::size_t j = 0; j < code.size(); ++j) {
      if (j % 5 == 4) {
        EXPECT_EQ(code[j], '-');
      } else {
        EXPECT_NE(kPassphraseAlphabet.find(code[j]), std::string_view::npos) << code;
      }
    }
    EXPECT_TRUE(isCodeShaped(code));
    EXPECT_EQ(formatPassphraseCode(code), code);
    EXPECT_EQ(passphraseStrength(code), PassphraseStrength::ok);
    seen.insert(code);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(PassphraseCodeTest, RecognisesAndFormatsCodeShapedText) {
  struct Case {
    const char* input;
    bool codeShaped;
    const char* shown;
  };
  const Case cases[] = {
      {"", false, ""},
      {"---", false, "---"},
      {"iiii", false, "iiii"},  // I is not in the alphabet
      {"llll", true, "LLLL"},
      {"abcde", true, "ABCD-E"},
      {"abcd efgh\tjkmn", true, "ABCD-EFGH-JKMN"},
      {"ab\u2013cd\u2212ef\u00a0gh\u3000jk", true, "ABCD-EFGH-JK"},
      {"abcd efgh jkmo", false, "abcd efgh jkmo"},                        // O is not either
      {"ABCDEFGHJKLMNPQRSTUVWXYZ2", false, "ABCDEFGHJKLMNPQRSTUVWXYZ2"},  // 25 characters
      {"ABCDEFGHJKLMNPQRSTUVWXYZ", true, "ABCD-EFGH-JKLM-NPQR-STUV-WXYZ"},
      {"2345 6789 1", false, "2345 6789 1"},  // 1 is not in the alphabet
      {"ab_cd", false, "ab_cd"},
      {"caf\u00e9", false, "caf\u00e9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(isCodeShaped(std::string_view(c.input)), c.codeShaped);
    EXPECT_EQ(formatPassphraseCode(std::string_view(c.input)), c.shown);
  }
}

TEST(PassphraseCodeTest, StrengthCountsNfcCodePoints) {
  struct Case {
    std::string passphrase;
    PassphraseStrength strength;
  };
  const Case cases[] = {
      {"123456789", PassphraseStrength::tooShort},
      {"1234567890", PassphraseStrength::weak},
      {"1234567890123", PassphraseStrength::weak},
      {"12345678901234", PassphraseStrength::ok},
      {"12345678e\u0301", PassphraseStrength::tooShort},  // é decomposed: one code point
      {"\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
       "\U0001F600\U0001F600",
       PassphraseStrength::weak},  // ten code points, twenty UTF-16 units
      {"", PassphraseStrength::tooShort},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passphraseStrength(c.passphrase), c.strength) << c.passphrase;
  }
}

}  // namespace
}  // namespace tolvara
