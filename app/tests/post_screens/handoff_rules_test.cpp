// The pure rules of the hand-off sheet: steps, paste items, and the names media are saved
// under, which come from text we do not control and must never leave their folder.
#include <gtest/gtest.h>

#include <QDateTime>

#include "ui/handoff/handoff_rules.h"

namespace tolvara {
namespace {

TEST(HandoffRules, StepsLoseTheirListMarkersOnly) {
  const QStringList steps = handoffSteps(
      QStringLiteral("1. Open the page\n  2) Paste the text  \n\n\u2022 Add tags\n- Attach\n"
                     "* Press **Post**\nStep 3\n10. Done"));
  EXPECT_EQ(steps, (QStringList{"Open the page", "Paste the text", "Add tags", "Attach",
                                "Press **Post**", "Step 3", "Done"}));
  EXPECT_TRUE(handoffSteps(QStringLiteral(" \n\n")).isEmpty());
}

TEST(HandoffRules, NamePartsCannotEscapeOrHide) {
  const QString longName(100, QLatin1Char('x'));
  QString emoji;
  for (int i = 0; i < 70; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");  // 😀
  struct Case {
    QString input;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"Sunset at the pier", "Sunset at the pier"},
      {"../../etc/passwd", "etc passwd"},
      {"..", ""},
      {".hidden", "hidden"},
      {" . .config", "config"},
      {"a/b\\c", "a b c"},
      {"C:\\Users\\me", "C Users me"},
      {"what?*<>|\"now\"", "what now"},
      {QStringLiteral("line\nbreak\ttab\x01"
                      "bell\x7F"
                      "del"),
       "line break tab bell del"},
      {QString::fromUtf8("left\u202Egpj.exe"), "left gpj.exe"},
      {QString::fromUtf8("zero\u200Bwidth"), "zero width"},
      {"trailing dots...", "trailing dots"},
      {"   ", ""},
      {longName, QString(60, QLatin1Char('x'))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handoffNamePart(c.input), c.expected) << c.input.toStdString();
  }
  // The cap counts whole characters: no half of a surrogate pair is left behind.
  const QString capped = handoffNamePart(emoji);
  EXPECT_EQ(capped.toUcs4().size(), 60);
  EXPECT_FALSE(capped.back().isHighSurrogate());
}

MediaAttachment handoffItem(std::string path, std::optional<std::string> fileName,
                            bool generated = false) {
  MediaAttachment item;
  item.id = path;
  item.path = std::move(path);
  item.mimeType = "image/jpeg";
  item.fileName = std::move(fileName);
  item.generated = generated;
  return item;
}

TEST(HandoffRules, MediaFileNames) {
  struct Case {
    int k;
    MediaAttachment item;
    QString expected;
  };
  const std::vector<Case> cases = {
      {1, handoffItem("/data/media/0193", std::nullopt), "1.jpg"},
      {2, handoffItem("/data/media/0194", std::nullopt), "2.jpg"},
      {3, handoffItem("/data/media/card.png", std::nullopt, true), "TOLVARA card - Example.png"},
      {4, handoffItem("/data/media/a.jpg", "Beach Day.JPEG"), "4 - Beach Day.jpeg"},
      {5, handoffItem("/data/media/a.jpg", "../../.ssh/authorized_keys"),
       "5 - authorized_keys.jpg"},
      {6, handoffItem("/data/media/a.png", ".bashrc"), "6 - bashrc.png"},
      {7, handoffItem("/data/media/a.gif", "a\nb/c.gif"), "7 - c.gif"},
      {8, handoffItem("/data/media/a.webp", "...."), "8.webp"},
      {9, handoffItem("/data/media/a", "x.toolongext"), "9 - x.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handoffMediaFileName(c.k, c.item, QStringLiteral("Example")), c.expected)
        << c.item.fileName.value_or(c.item.path);
  }
  EXPECT_EQ(handoffMediaFileName(1, handoffItem("/m/card.png", std::nullopt, true),
                                 QStringLiteral("../Evil/Net")),
            "TOLVARA card - Evil Net.png");
}

TEST(HandoffRules, FolderNamesFromTheTextsFirstWords) {
  const QDateTime at(QDate(2026, 3, 3), QTime(14, 5), Qt::UTC);
  struct Case {
    QString network;
    QString text;
    QString expected;
  };
  const std::vector<Case> cases = {
      {"Example", "Sunset at the pier https://example.com/p tonight and more",
       "2026-03-03 1405 Example - Sunset at the pier tonight"},
      {"Example", "", "2026-03-03 1405 Example"},
      {"Example", "https://only.link", "2026-03-03 1405 Example"},
      {"../Evil", "../../x /etc/passwd", "2026-03-03 1405 Evil - x etc passwd"},
      {"Ex\nample", "..", "2026-03-03 1405 Ex ample"},
  };
  for (const auto& c : cases) {
    const QString name = handoffFolderName(at, c.network, c.text);
    EXPECT_EQ(name, c.expected) << c.text.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
  }
}

TEST(HandoffRules, PasteItemsInOrder) {
  const auto items =
      handoffPasteItems(QStringLiteral("Hello"), {{"Title", "T"}, {"Tags", "#a"}}, 2);
  QStringList labels;
  for (const auto& item : items) labels << item.label;
  EXPECT_EQ(labels, (QStringList{"Text", "Title", "Tags", "Photo 1 of 2", "Photo 2 of 2"}));
  const auto single = handoffPasteItems(QString(), {}, 1);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].label, "Photo");
  EXPECT_EQ(single[0].kind, HandoffPasteKind::photo);
}

TEST(HandoffRules, WhatTheExtensionFilledIn) {
  const auto of = [](std::initializer_list<const char*> types) {
    std::vector<MediaAttachment> items;
    for (const char* type : types) {
      MediaAttachment item;
      item.mimeType = type;
      items.push_back(item);
    }
    return items;
  };
  struct Case {
    bool text;
    int media;
    std::vector<MediaAttachment> jobMedia;
    QString expected;
  };
  const std::vector<Case> cases = {
      {false, 0, {}, ""},
      {true, 0, of({"image/png"}), "text"},
      {true, 2, of({"image/png", "image/gif"}), "text and 2 photos"},
      {false, 1, of({"image/jpeg"}), "1 photo"},
      {true, 1, of({"video/mp4"}), "text and 1 video"},
      {false, 3, of({"video/mp4", "video/webm", "video/mp4"}), "3 videos"},
      {true, 2, of({"image/png", "video/mp4"}), "text and 2 files"},
      {false, 1, of({"audio/mpeg"}), "1 file"},
      // Fewer attached than sent still counts what went in.
      {true, 1, of({"image/png", "image/png"}), "text and 1 photo"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handoffFilledWhat(c.text, c.media, c.jobMedia), c.expected)
        << c.expected.toStdString();
  }
}

TEST(HandoffRules, TheExtensionsWordsReadAsASentence) {
  struct Case {
    std::optional<std::string> message;
    QString expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, ""},
      {"   ", ""},
      {"The title field was not found", " The title field was not found."},
      {"Sign in first!", " Sign in first!"},
      {"Is the chat open?", " Is the chat open?"},
      {"Cut short\u2026", " Cut short\u2026"},
      {"Done.", " Done."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(handoffReportSentence(c.message), c.expected) << c.message.value_or("<none>");
  }
}

}  // namespace
}  // namespace tolvara
