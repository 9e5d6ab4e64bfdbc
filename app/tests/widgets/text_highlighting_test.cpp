// Which ranges of post text are links, hashtags and mentions, and the editor colouring them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "widgets/text_highlighting.h"

namespace tolvara {
namespace {

struct Found {
  QString text;
  EntityKind kind;
};

std::vector<Found> entitiesOf(const QString& text) {
  std::vector<Found> out;
  for (const auto& e : findEntities(text))
    out.push_back({text.mid(e.start, e.end - e.start), e.kind});
  return out;
}

TEST(TextHighlighting, EntityRanges) {
  struct Case {
    const char* name;
    QString text;
    std::vector<std::pair<QString, EntityKind>> expected;
  };
  const std::vector<Case> cases = {
      {"link with fragment",
       "see https://example.com/page#section now",
       {{"https://example.com/page#section", EntityKind::link}}},
      {"digits only", "#2024 is not a tag but #2024ok is", {{"#2024ok", EntityKind::hashtag}}},
      {"unicode tag", "Grüße #Käsekuchen!", {{"#Käsekuchen", EntityKind::hashtag}}},
      {"html reference", "fish &#38; chips", {}},
      {"after a word", "abc#tag", {}},
      {"e-mail", "write to ada@example.com today", {}},
      {"fediverse handle",
       "hi @ada@example.social and @bob",
       {{"@ada@example.social", EntityKind::mention}, {"@bob", EntityKind::mention}}},
      {"after a slash", "path/@notme", {}},
      {"mixed order",
       "@x #y https://a.io",
       {{"@x", EntityKind::mention},
        {"#y", EntityKind::hashtag},
        {"https://a.io", EntityKind::link}}},
      {"emoji around", "😀#fun😀", {{"#fun", EntityKind::hashtag}}},
  };
  for (const auto& c : cases) {
    const auto found = entitiesOf(c.text);
    ASSERT_EQ(found.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].text, c.expected[i].first) << c.name;
      EXPECT_EQ(found[i].kind, c.expected[i].second) << c.name;
    }
  }
}

TEST(TextHighlighting, SpansCoverTheTextWhole) {
  const QString text = "a #b c https://d.io";
  const auto spans = highlightSpans(text);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans.front().start, 0);
  EXPECT_EQ(spans.back().end, text.size());
  for (size_t i = 1; i < spans.size(); ++i) EXPECT_EQ(spans[i].start, spans[i - 1].end);
  EXPECT_EQ(spans[1].kind, EntityKind::hashtag);
  EXPECT_FALSE(spans[2].kind.has_value());
  EXPECT_TRUE(highlightSpans("").empty());
}

TEST(TextHighlighting, EmojiRunsAreWholeClustersThatShowAsEmoji) {
  struct Case {
    const char* name;
    QString text;
    std::vector<std::pair<int, int>> runs;
  };
  const std::vector<Case> cases = {
      {"plain ASCII", "plain text #1", {}},
      {"accented letters only", QString::fromUtf8("caf\u00e9 na\u00efve"), {}},
      {"one emoji", QString::fromUtf8("hi \U0001F600!"), {{3, 5}}},
      {"neighbours merge", QString::fromUtf8("\U0001F600\U0001F389 x"), {{0, 4}}},
      {"family sequence is one run",
       QString::fromUtf8("a \U0001F468\u200D\U0001F469\u200D\U0001F467 b"),
       {{2, 10}}},
      {"skin tone stays with its base", QString::fromUtf8("\U0001F44D\U0001F3FD."), {{0, 4}}},
      {"flag pair", QString::fromUtf8("go \U0001F1EB\U0001F1EE"), {{3, 7}}},
      {"keycap", QString::fromUtf8("1\uFE0F\u20E3 one"), {{0, 3}}},
      {"text-style copyright is not emoji", QString::fromUtf8("\u00A9 2026"), {}},
      {"heart with emoji selector", QString::fromUtf8("I \u2764\uFE0F it"), {{2, 4}}},
  };
  for (const auto& c : cases) EXPECT_EQ(emojiRuns(c.text), c.runs) << c.name;
}

TEST(TextHighlighting, SpansSplitPlainTextAroundEmoji) {
  const QString text = QString::fromUtf8("yay \U0001F600 #tag");
  const std::vector<HighlightSpan> expected = {{0, 4, std::nullopt},
                                               {4, 6, std::nullopt, true},
                                               {6, 7, std::nullopt},
                                               {7, 11, EntityKind::hashtag}};
  EXPECT_EQ(highlightSpans(text), expected);
}

QList<QTextLayout::FormatRange> formatsOf(QTextDocument& doc, int block = 0) {
  return doc.findBlockByNumber(block).layout()->formats();
}

TEST(TextHighlighting, EditorDrawsEmojiInTheEmojiFont) {
  QTextEdit edit;
  new HighlightController(edit.document());
  edit.setPlainText(QString::fromUtf8("ok \U0001F600 #go"));
  const auto formats = formatsOf(*edit.document());
  ASSERT_EQ(formats.size(), 2);
  EXPECT_EQ(formats[0].start, 3);
  EXPECT_EQ(formats[0].length, 2);
  EXPECT_EQ(formats[0].format.fontFamilies().toStringList(), QStringList{"Noto Color Emoji"});
  EXPECT_EQ(formats[1].start, 6);
  EXPECT_TRUE(formats[1].format.fontFamilies().toStringList().isEmpty());
}

TEST(TextHighlighting, EditorColoursEntitiesAndSkipsComposition) {
  QTextEdit edit;
  auto* highlighter = new HighlightController(edit.document());
  highlighter->followCompositionOf(&edit);
  edit.setPlainText("hello #world\nsecond @line");
  auto first = formatsOf(*edit.document());
  ASSERT_EQ(first.size(), 1);
  EXPECT_EQ(first[0].start, 6);
  EXPECT_EQ(first[0].length, 6);
  ASSERT_EQ(formatsOf(*edit.document(), 1).size(), 1);

  // An input method composing in the first paragraph: no colours there until it commits.
  edit.show();
  edit.setFocus();
  QTextCursor cursor(edit.document());
  cursor.movePosition(QTextCursor::EndOfBlock);
  edit.setTextCursor(cursor);
  QInputMethodEvent composing("ka", {});
  QApplication::sendEvent(&edit, &composing);
  QApplication::processEvents();
  EXPECT_EQ(edit.document()->firstBlock().layout()->preeditAreaText(), "ka");
  // Only the composition's own range is formatted; the hashtag is plain meanwhile.
  for (const auto& f : formatsOf(*edit.document())) EXPECT_GE(f.start, 12);
  QInputMethodEvent commit;
  commit.setCommitString("x");
  QApplication::sendEvent(&edit, &commit);
  QApplication::processEvents();
  EXPECT_EQ(edit.document()->firstBlock().text(), "hello #worldx");
  ASSERT_EQ(formatsOf(*edit.document()).size(), 1);
  EXPECT_EQ(formatsOf(*edit.document())[0].length, 7);
}

}  // namespace
}  // namespace tolvara
