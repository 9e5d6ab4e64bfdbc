// The editor's tools that open other sheets (emoji, document, poll, paragraph links), the poll
// chip, the paragraph-link row, the artwork switch and options, and the publishing order: keys,
// tooltips, when they show, what they call, and that a tool whose sheet is missing is hidden.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "adapters/youtube/youtube_posts_adapter.h"
#include "compose/compose_fixture.h"
#include "model/platform_descriptor.h"
#include "state/composer/artwork_targets.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/compose/target_picker.h"
#include "widgets/buttons.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

TEST(ComposerTools, PollChipAndTooltipWording) {
  PostPoll poll;
  poll.options = {"Yes", " ", "No"};
  PostPoll quiz = poll;
  quiz.kind = PollKind::quiz;
  PostPoll images = poll;
  images.imageOptions = true;
  struct Case {
    PostPoll poll;
    bool anyNetwork;
    const char* label;
  };
  for (const auto& c : std::vector<Case>{
           {poll, true, "Poll · 2 answers"},
           {quiz, true, "Quiz · 2 answers"},
           {images, true, "Image poll · 2 answers"},
           {poll, false, "Poll · 2 answers · no network takes polls"},
       })
    EXPECT_EQ(pollChipLabel(c.poll, c.anyNetwork), c.label);
  EXPECT_EQ(pollToolTip({}), "Poll or quiz");
  EXPECT_EQ(pollToolTip({"Mastodon", "Telegram"}), "Poll or quiz for Mastodon, Telegram");
}

TEST(ComposerTools, ParagraphRowWording) {
  struct Case {
    bool canLink;
    std::size_t linked;
    bool thread;
    bool shown;
    const char* text;
    std::optional<QString> button;
    bool strong;
  };
  const std::vector<Case> cases{
      {false, 0, false, false, "", std::nullopt, false},
      {true, 0, false, true, "No paragraph linked to a photo or video",
       QString("Link paragraphs to media"), false},
      {true, 1, false, true, "1 paragraph linked to photos or videos",
       QString("Edit paragraph links"), true},
      {true, 3, false, true, "3 paragraphs linked to photos or videos",
       QString("Edit paragraph links"), true},
      // A link left over in a thread: said, but nothing to press.
      {false, 2, true, true, "Paragraph links are off in a thread", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto view = paragraphMediaRowView(c.canLink, c.linked, c.thread);
    EXPECT_EQ(view.shown, c.shown) << c.text;
    if (!c.shown) continue;
    EXPECT_EQ(view.text, c.text);
    EXPECT_EQ(view.button, c.button) << c.text;
    EXPECT_EQ(view.strong, c.strong) << c.text;
  }
  EXPECT_FALSE(paragraphMediaRowView(false, 1, false).buttonEnabled);
}

TEST(ComposerTools, ToolbarOrderAndTooltips) {
  ComposeScreenHooks hooks;
  hooks.sheets.openEmojiPanel = [](QWidget*, QWidget*) {};
  hooks.sheets.pickDocumentForThread = [](QWidget*) {};
  ComposeFixture f(std::move(hooks));
  auto* toolbar = f.find<QWidget>("editor-toolbar");
  ASSERT_NE(toolbar, nullptr);
  QStringList order;
  for (auto* tool : toolbar->findChildren<ToolButton*>())
    if (tool->isVisible()) order << tool->objectName();
  ASSERT_GE(order.size(), 4);
  EXPECT_EQ(order.mid(0, 4),
            (QStringList{"editor-add-media", "emoji-button", "editor-document", "editor-link"}));
  EXPECT_EQ(f.find<QWidget>("emoji-button")->toolTip(), "Emoji, symbols and text styles");
  EXPECT_EQ(f.find<QWidget>("editor-document")->toolTip(),
            "Make a thread from a document (PDF, Word, EPUB, Markdown, text, web page)");
}

std::optional<MediaAttachment> composerToolsDemoPicture(ComposeFixture& f) {
  // The demo's media library holds its seeded pictures.
  for (const auto& p : f.services->posts()->state().items)
    for (const auto& m : p.media)
      if (m.kind() == MediaKind::image) return m;
  return std::nullopt;
}

// A button whose sheet is missing would do nothing when pressed: it is not shown at all.
TEST(ComposerTools, ButtonsShowOnlyWhenTheirSheetExists) {
  struct Case {
    const char* key;
    std::function<void(ComposerSheetHooks&)> provide;
    // What the post needs for the button to be wanted at all.
    std::function<void(ComposeFixture&)> arrange;
  };
  const std::vector<Case> cases{
      {"emoji-button", [](ComposerSheetHooks& h) { h.openEmojiPanel = [](QWidget*, QWidget*) {}; },
       [](ComposeFixture&) {}},
      {"editor-document", [](ComposerSheetHooks& h) { h.pickDocumentForThread = [](QWidget*) {}; },
       [](ComposeFixture&) {}},
      {"editor-poll",
       [](ComposerSheetHooks& h) {
         h.editPoll = [](QWidget*, const PollEditorRequest&) { return std::nullopt; };
       },
       [](ComposeFixture& f) {
         f.composer().setPoll(PostPoll{{"A", "B"}});
       }},
      {"composer-publishing-order",
       [](ComposerSheetHooks& h) { h.showPublishingOrder = [](QWidget*) {}; },
       [](ComposeFixture&) {}},
      {"paragraph-media-button",
       [](ComposerSheetHooks& h) { h.showParagraphMedia = [](QWidget*) {}; },
       [](ComposeFixture& f) {
         f.composer().setText("One paragraph.\n\nAnother one.");
         const auto picture = composerToolsDemoPicture(f);
         ASSERT_TRUE(picture.has_value());
         f.composer().addMedia({*picture});
       }},
  };
  for (const auto& c : cases) {
    for (const bool provided : {true, false}) {
      ComposeScreenHooks hooks;
      if (provided) c.provide(hooks.sheets);
      // Compact, where the publishing order is a link under the editor.
      ComposeFixture f(std::move(hooks), 700, 900);
      c.arrange(f);
      f.settle();
      auto* button = f.find<QWidget>(c.key);
      ASSERT_NE(button, nullptr) << c.key;
      EXPECT_EQ(button->isVisible(), provided) << c.key << (provided ? " with" : " without");
    }
  }
}

TEST(ComposerTools, ToolsOpenTheirSheetsAndApplyTheAnswers) {
  ComposeScreenHooks hooks;
  QWidget* emojiField = nullptr;
  int documents = 0;
  std::optional<PollEditorRequest> asked;
  std::optional<PostPoll> answer;
  hooks.sheets.openEmojiPanel = [&](QWidget*, QWidget* field) { emojiField = field; };
  hooks.sheets.pickDocumentForThread = [&](QWidget*) { ++documents; };
  hooks.sheets.editPoll = [&](QWidget*, const PollEditorRequest& request) {
    asked = request;
    return answer;
  };
  ComposeFixture f(std::move(hooks));
  // The emoji panel writes into the field the user was in.
  auto* title = f.find<QWidget>("editor-title");
  QTest::mouseClick(f.find<QAbstractButton>("editor-title-toggle"), Qt::LeftButton);
  f.settle();
  if (title->isVisible()) {
    title->setFocus();
    f.settle();
    QTest::mouseClick(f.find<QAbstractButton>("emoji-button"), Qt::LeftButton);
    EXPECT_EQ(emojiField, title);
  }
  f.screen->editor()->textEdit()->setFocus();
  f.settle();
  QTest::mouseClick(f.find<QAbstractButton>("emoji-button"), Qt::LeftButton);
  EXPECT_EQ(emojiField, f.screen->editor()->textEdit());
  QTest::mouseClick(f.find<QAbstractButton>("editor-document"), Qt::LeftButton);
  EXPECT_EQ(documents, 1);

  // A poll set elsewhere shows the tool and the chip; the chip opens the editor with the rules
  // of the one chosen network that takes polls (YouTube Posts), and its answers are applied.
  f.composer().setPoll(PostPoll{{"Tea", "Coffee", ""}});
  f.settle();
  auto* tool = f.find<ToolButton>("editor-poll");
  ASSERT_TRUE(tool->isVisible());
  EXPECT_TRUE(tool->selected());
  EXPECT_EQ(tool->toolTip(), "Poll or quiz for YouTube Posts");
  auto* chip = f.find<QWidget>("editor-poll-chip");
  ASSERT_NE(chip, nullptr);
  EXPECT_EQ(chip->findChild<QPushButton*>("editor-poll-chip-open")->text(), "Poll · 2 answers");
  answer = PostPoll{{"Tea", "Coffee", "Water"}};
  QTest::mouseClick(chip->findChild<QPushButton*>("editor-poll-chip-open"), Qt::LeftButton);
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(asked->networks, "YouTube Posts");
  EXPECT_EQ(asked->rules, YouTubePostsAdapter().descriptor().pollRules);
  EXPECT_EQ(asked->current, (PostPoll{{"Tea", "Coffee", ""}}));
  EXPECT_EQ(f.composer().state().poll, answer);
  answer.reset();  // dismissed: nothing changes
  QTest::mouseClick(f.find<QAbstractButton>("editor-poll"), Qt::LeftButton);
  EXPECT_TRUE(f.composer().state().poll.has_value());
  answer = PostPoll{};  // the empty poll removes it
  QTest::mouseClick(f.find<QAbstractButton>("editor-poll"), Qt::LeftButton);
  EXPECT_FALSE(f.composer().state().poll.has_value());
  f.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(f.find<QWidget>("editor-poll-chip"), nullptr);
  f.composer().setPoll(PostPoll{{"A", "B"}});
  f.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::mouseClick(
      f.find<QWidget>("editor-poll-chip")->findChild<QPushButton*>("editor-poll-chip-remove"),
      Qt::LeftButton);
  EXPECT_FALSE(f.composer().state().poll.has_value());
}

TEST(ComposerTools, DroppedDocumentsImportOnlyTheFirst) {
  ComposeScreenHooks hooks;
  QStringList imported;
  hooks.sheets.isDocument = [](const QString& name) {
    return name.endsWith(".pdf", Qt::CaseInsensitive);
  };
  hooks.sheets.importDroppedDocument = [&](QWidget*, const QString& path) { imported << path; };
  ComposeFixture f(std::move(hooks));
  QTemporaryDir files;
  f.screen->editor()->dropFiles({files.filePath("first.PDF"), files.filePath("second.pdf")});
  EXPECT_EQ(imported, QStringList{files.filePath("first.PDF")});
}

TEST(ComposerTools, ParagraphRowFollowsTheTextMediaAndThread) {
  ComposeScreenHooks hooks;
  int sheets = 0;
  hooks.sheets.showParagraphMedia = [&](QWidget*) { ++sheets; };
  ComposeFixture f(std::move(hooks));
  auto* row = f.find<QWidget>("paragraph-media-row");
  ASSERT_NE(row, nullptr);
  f.composer().setText("One paragraph.\n\nAnother one.");
  f.settle();
  EXPECT_FALSE(row->isVisible()) << "nothing to link without a photo or video";
  const auto picture = composerToolsDemoPicture(f);
  ASSERT_TRUE(picture.has_value());
  f.composer().addMedia({*picture});
  f.settle();
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(f.find<QLabel>("paragraph-media-text")->text(),
            "No paragraph linked to a photo or video");
  auto* button = f.find<QPushButton>("paragraph-media-button");
  EXPECT_EQ(button->text(), "Link paragraphs to media");
  ASSERT_TRUE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(sheets, 1);
  f.composer().toggleParagraphMedia(1, picture->id);
  f.settle();
  EXPECT_EQ(f.find<QLabel>("paragraph-media-text")->text(),
            "1 paragraph linked to photos or videos");
  EXPECT_EQ(button->text(), "Edit paragraph links");
  f.composer().addPart();
  f.settle();
  EXPECT_EQ(f.find<QLabel>("paragraph-media-text")->text(), "Paragraph links are off in a thread");
  EXPECT_FALSE(button->isVisible());
}

TEST(ComposerTools, ArtworkSwitchOptionsAndPublishingOrder) {
  {
    ComposeFixture without;
    auto* order = without.find<ToolButton>("target-picker-publishing-order");
    ASSERT_NE(order, nullptr);
    EXPECT_FALSE(order->isVisibleTo(order->parentWidget())) << "no order sheet, no button";
  }
  ComposeScreenHooks hooks;
  int orders = 0;
  hooks.sheets.showPublishingOrder = [&](QWidget*) { ++orders; };
  ComposeFixture f(std::move(hooks));
  EXPECT_EQ(f.find<QWidget>("target-picker-artwork"), nullptr) << "no art site, no switch";
  auto* order = f.find<ToolButton>("target-picker-publishing-order");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->toolTip(), "Publishing order");
  QTest::mouseClick(order, Qt::LeftButton);
  EXPECT_EQ(orders, 1);

  // No network of this build is an art site, so artwork mode is turned on directly; the
  // switch then shows because the mode is on.
  const auto before = f.composer().state().selected;
  f.composer().setArtwork(newArtworkDetails(f.services->settings()));
  ASSERT_TRUE(
      waitUntil([&] { return f.find<QAbstractButton>("target-picker-artwork") != nullptr; }));
  EXPECT_TRUE(f.find<QAbstractButton>("target-picker-artwork")->isChecked());
  ASSERT_TRUE(waitUntil([&] { return f.find<QWidget>("artwork-rating-adult") != nullptr; }));
  EXPECT_EQ(f.find<QLabel>("target-picker-artwork-sentence")->text(),
            "Art sites only receive artwork: add your image, a title and tags.");
  struct Option {
    const char* key;
    const char* tooltip;
  };
  for (const auto& o : std::vector<Option>{
           {"artwork-rating-general", "Suitable for everyone"},
           {"artwork-rating-mature", "Suggestive themes, mild nudity or violence"},
           {"artwork-rating-adult",
            "Explicit. Sites that do not allow it, such as Cara and Dribbble, stop the post until "
            "you deselect them."},
           {"artwork-made-with-ai",
            "The work was made with generative AI. Some art sites refuse such work."},
           {"artwork-no-ai-training", "Sets the NoAI option where a site has one."}})
    EXPECT_EQ(f.find<QWidget>(o.key)->toolTip(), o.tooltip) << o.key;
  const ArtworkDetails fresh = *f.composer().state().artwork;
  QTest::mouseClick(f.find<QAbstractButton>("artwork-rating-mature"), Qt::LeftButton);
  ArtworkDetails expected = fresh;
  expected.maturity = ArtworkMaturity::mature;
  EXPECT_EQ(*f.composer().state().artwork, expected);
  // The options are built again from the new details.
  ASSERT_TRUE(waitUntil([&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* mature = f.find<QAbstractButton>("artwork-rating-mature");
    return mature && mature->isChecked();
  }));
  QTest::mouseClick(f.find<QAbstractButton>("artwork-made-with-ai"), Qt::LeftButton);
  expected.aiGenerated = true;
  EXPECT_EQ(*f.composer().state().artwork, expected);
  // Off again: the default targets of an ordinary post, no artwork details.
  f.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(f.find<QAbstractButton>("target-picker-artwork"), nullptr);
  f.find<QAbstractButton>("target-picker-artwork")->click();
  EXPECT_FALSE(f.composer().state().artwork.has_value());
  EXPECT_EQ(f.composer().state().selected, before);

  // Compact windows: the order button gives way to the link under the editor.
  f.window.resize(1179, 900);
  f.settle();
  f.window.resize(700, 900);
  f.settle();
  auto* link = f.find<QPushButton>("composer-publishing-order");
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->isVisible());
  EXPECT_EQ(link->text(), "Publishing order");
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(orders, 2);
}

}  // namespace
}  // namespace tolvara
