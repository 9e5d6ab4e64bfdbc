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

QList<QTextLayout::FormatRange> formatsOf(QTextDocument& doc, int block = 0) {
  return doc.findBlockByNumber(block).layout()->formats();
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
