#include "backup/passphrase_field.h"

#include <gtest/gtest.h>

namespace tolvara {

void PrintTo(const PassphraseFieldEdit& edit, std::ostream* out) {
  *out << edit.toString();
}

namespace {

// The field as the text widget holds it: what it shows, where the caret is, what was typed.
class Field {
 public:
  // Types `text` at the caret.
  void type(std::u16string_view text) {
    std::u16string proposed = shown_;
    proposed.insert(static_cast<std::size_t>(caret_), text);
    apply(static_cast<int>(caret_ + text.size()), proposed);
  }
  void backspace() {
    std::u16string proposed = shown_;
    proposed.erase(static_cast<std::size_t>(caret_ - 1), 1);
    apply(caret_ - 1, proposed);
  }
  void apply(std::optional<int> caret, const std::u16string& proposed) {
    const PassphraseFieldEdit edit = editPassphraseField(caret, proposed, shown_, typed_);
    shown_ = edit.text;
    typed_ = edit.typed;
    caret_ = edit.caret;
  }
  void placeCaret(int caret) { caret_ = caret; }

  std::u16string shown_;
  std::u16string typed_;
  int caret_ = 0;
};

TEST(PassphraseFieldTest, TypingFiveCharactersShowsAGroupAndTheFifth) {
  Field field;
  const std::u16string expected[] = {u"A", u"AB", u"ABC", u"ABCD", u"ABCD-E"};
  const std::u16string keys = u"abcde";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    field.type(keys.substr(i, 1));
    EXPECT_EQ(field.shown_, expected[i]);
    EXPECT_EQ(field.caret_, static_cast<int>(field.shown_.size()));
  }
  EXPECT_EQ(field.typed_, u"abcde");
}

TEST(PassphraseFieldTest, BackspaceOverTheShownHyphenRemovesTheCharacterBeforeIt) {
  Field field;
  field.type(u"abcde");
  ASSERT_EQ(field.shown_, u"ABCD-E");
  field.placeCaret(5);  // just after the hyphen
  field.backspace();
  EXPECT_EQ(field.shown_, u"ABCE");
  EXPECT_EQ(field.caret_, 3);
  EXPECT_EQ(field.typed_, u"abce");
}

TEST(PassphraseFieldTest, AHyphenTheUserTypedIsTheirsToDelete) {
  // The field shows exactly what was typed, so the deletion applies to the typed text itself.
  const PassphraseFieldEdit edit = editPassphraseField(4, u"ABCDE", u"ABCD-E", u"ABCD-E");
  EXPECT_EQ(edit.typed, u"ABCDE");
  EXPECT_EQ(edit.text, u"ABCD-E");
  EXPECT_EQ(edit.caret, 4);
}

TEST(PassphraseFieldTest, PastedGroupsAreShownInUpperCaseUnlessTheyHoldIOrO) {
  Field field;
  field.type(u"abcd efgh jkmn");
  EXPECT_EQ(field.shown_, u"ABCD-EFGH-JKMN");
  EXPECT_EQ(field.caret_, 14);
  EXPECT_EQ(field.typed_, u"abcd efgh jkmn");

  Field other;
  other.type(u"abcd efgh ijkm");
  EXPECT_EQ(other.shown_, u"abcd efgh ijkm");
  EXPECT_EQ(other.caret_, 14);
  EXPECT_EQ(other.typed_, u"abcd efgh ijkm");
}

TEST(PassphraseFieldTest, EditsInTheMiddleMapBackToTheTypedText) {
  Field field;
  field.type(u"abcd efgh");
  ASSERT_EQ(field.shown_, u"ABCD-EFGH");
  // Select "D-E" and type "x": the selection has no collapsed caret.
  field.apply(std::nullopt, u"ABCxFGH");
  EXPECT_EQ(field.typed_, u"abcxfgh");
  EXPECT_EQ(field.shown_, u"ABCX-FGH");
  EXPECT_EQ(field.caret_, 4);
  // Insert at the start.
  field.placeCaret(0);
  field.type(u"2");
  EXPECT_EQ(field.typed_, u"2abcxfgh");
  EXPECT_EQ(field.shown_, u"2ABC-XFGH");
  EXPECT_EQ(field.caret_, 1);
}

TEST(PassphraseFieldTest, TextThatStopsBeingACodeIsShownAsTyped) {
  Field field;
  field.type(u"abcde");
  field.type(u"!");
  EXPECT_EQ(field.shown_, u"abcde!");
  EXPECT_EQ(field.typed_, u"abcde!");
  EXPECT_EQ(field.caret_, 6);
  field.backspace();
  EXPECT_EQ(field.shown_, u"ABCD-E");
  EXPECT_EQ(field.caret_, 6);
}

TEST(PassphraseFieldTest, TextFormListsTheThreeFields) {
  EXPECT_EQ((PassphraseFieldEdit{u"ab", u"AB", 2}).toString(),
            "PassphraseFieldEdit(typed: ab, text: AB, caret: 2)");
}

}  // namespace
}  // namespace tolvara
