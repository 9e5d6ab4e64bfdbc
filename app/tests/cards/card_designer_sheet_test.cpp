// The card designer driven as a user drives it: templates, the classic card, undo and redo with
// quick edits merged, presets, frames, and where each step is written. Screenshots to look at.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>

#include "compose/media_fixture.h"
#include "media/text_card_render.h"
#include "platform/app_storage.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "support/card_designs.h"
#include "support/readable_in_theme.h"
#include "support/screen_workspace.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/card_designer_sheet.h"
#include "ui/cards/card_presets.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::templateDesign;
using testing_support::waitUntil;
using namespace std::chrono_literals;

class DesignerWorkspace : public testing_support::ScreenWorkspace {
 public:
  explicit DesignerWorkspace(int width = 1180, int height = 900,
                             WorkspaceMode mode = WorkspaceMode::demo)
      : ScreenWorkspace(mode, width, height) {}
  ~DesignerWorkspace() override {
    // Drawings in flight hand their words layer to this thread; let them end first.
    waitUntil(
        [&] {
          for (auto* view : window.findChildren<CardDesignView*>()) {
            if (view->drawing()) return false;
          }
          return true;
        },
        60000);
    close();
  }

  CardDesignerSheet* open(CardKind kind, CardDesignerScope scope = CardDesignerScope::post) {
    auto* sheet = new CardDesignerSheet(*services, kind, scope, nullptr, [this] { return now; });
    sheet->setPresetNameAsker([this](QWidget*, const QString& prefill) {
      askedWith = prefill;
      return answer;
    });
    show(sheet);
    return sheet;
  }
  ComposerNotifier& composer() { return *services->composer()->notifier(); }
  const AppSettings& settings() { return services->settingsNotifier()->state(); }
  void setSettings(const std::function<void(AppSettings::Changes&)>& change) {
    services->settingsNotifier()->update([&](const AppSettings& s) {
      AppSettings::Changes c;
      change(c);
      return s.copyWith(c);
    });
    settle();
  }
  QAbstractButton* button(const QString& key) {
    auto* found = find<QAbstractButton>(key);
    EXPECT_NE(found, nullptr) << key.toStdString();
    return found;
  }
  void click(const QString& key) {
    QAbstractButton* b = button(key);
    if (!b) return;
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  bool shows(const QString& text) {
    for (auto* label : window.findChildren<QLabel*>()) {
      if (label->isVisible() && label->text() == text) return true;
    }
    return false;
  }
  std::string handleOf(const std::string& platform) {
    for (const ConnectedAccount& a : services->accounts()->state().items) {
      if (a.platformId == platform) return a.handle.value_or(a.displayName);
    }
    return {};
  }
  std::string accountOf(const std::string& platform) {
    for (const ConnectedAccount& a : services->accounts()->state().items) {
      if (a.platformId == platform) return a.id;
    }
    return {};
  }

  Timestamp now{std::chrono::seconds(1'800'000'000)};
  std::optional<QString> answer;
  QString askedWith;
};

CardDesign withMargin(CardDesign design, double margin) {
  design.margin = margin;
  return design;
}

TEST(CardDesignerSheet, ClassicCardOffersTemplatesAndNoLayers) {
  DesignerWorkspace w;
  w.composer().setTextCardDesign(Json::object());
  QSignalSpy writes(&w.composer(), &ComposerNotifier::changed);
  CardDesignerSheet* sheet = w.open(CardKind::text);
  EXPECT_EQ(writes.count(), 0) << "opening writes nothing";
  EXPECT_FALSE(sheet->current().has_value());
  EXPECT_TRUE(w.shows(QStringLiteral("Design the text card")));
  EXPECT_TRUE(w.shows(QStringLiteral("For every text card of this post.")));
  EXPECT_TRUE(w.button(QStringLiteral("card-template-classic"))->isChecked());
  EXPECT_FALSE(w.button(QStringLiteral("card-template-minimal"))->isChecked());
  EXPECT_FALSE(w.button(QStringLiteral("card-designer-undo"))->isEnabled());
  EXPECT_FALSE(w.button(QStringLiteral("card-designer-redo"))->isEnabled());
  EXPECT_FALSE(w.button(QStringLiteral("card-preset-save"))->isEnabled());
  EXPECT_FALSE(w.button(QStringLiteral("card-designer-reset"))->isVisible());
  EXPECT_TRUE(w.find<QWidget>(QStringLiteral("card-designer-classic-preview"))->isVisible());

  for (const char* group : {"background", "cover", "waveform", "text", "layout"}) {
    w.click(QStringLiteral("card-designer-group-") + group);
    EXPECT_TRUE(w.shows(QStringLiteral("The classic card has no layers to edit."))) << group;
    EXPECT_EQ(w.button(QStringLiteral("card-designer-start"))->text(),
              QStringLiteral("Start from Minimal"));
  }
  w.click(QStringLiteral("card-designer-start"));
  ASSERT_TRUE(sheet->current().has_value());
  EXPECT_EQ(*sheet->current(), templateDesign("minimal"));
  EXPECT_EQ(sheet->group(), CardDesignerGroup::background);
  EXPECT_EQ(w.composer().state().textCardDesign, templateDesign("minimal").toJson());
  EXPECT_TRUE(w.button(QStringLiteral("card-designer-undo"))->isEnabled());
}

TEST(CardDesignerSheet, TemplateTilesApplyAndStayMarkedWhileEdited) {
  DesignerWorkspace w;
  w.composer().setTextCardDesign(Json::object());
  CardDesignerSheet* sheet = w.open(CardKind::text);
  w.click(QStringLiteral("card-template-neon"));
  EXPECT_EQ(*sheet->current(), templateDesign("neon"));
  EXPECT_TRUE(w.button(QStringLiteral("card-template-neon"))->isChecked());
  EXPECT_FALSE(w.button(QStringLiteral("card-template-classic"))->isChecked());
  w.now += 1s;
  sheet->context().edit([](CardDesign d) { return withMargin(d, 12); });
  w.settle();
  EXPECT_TRUE(w.button(QStringLiteral("card-template-neon"))->isChecked())
      << "an edited design keeps its template";
  EXPECT_TRUE(w.button(QStringLiteral("card-preset-save"))->isEnabled());

  // "Back to the template" puts the template's own design back, as a step of its own.
  w.now += 1s;
  w.click(QStringLiteral("card-designer-reset"));
  EXPECT_EQ(*sheet->current(), templateDesign("neon"));
  EXPECT_EQ(sheet->history().size(), 4u);
  // A template this version does not know: the button does nothing.
  w.now += 1s;
  sheet->apply(templateDesign("neon").copyWith({.templateId = std::string("from-the-future")}));
  w.settle();
  const auto before = sheet->history().size();
  w.click(QStringLiteral("card-designer-reset"));
  EXPECT_EQ(sheet->history().size(), before);
  EXPECT_EQ(sheet->current()->templateId, std::optional<std::string>("from-the-future"));

  // The classic tile is a step like any other.
  w.now += 1s;
  w.click(QStringLiteral("card-template-classic"));
  EXPECT_FALSE(sheet->current().has_value());
  EXPECT_EQ(w.composer().state().textCardDesign, Json::object());
  EXPECT_TRUE(w.button(QStringLiteral("card-template-classic"))->isChecked());
}

TEST(CardDesignerSheet, QuickEditsMergeIntoOneStep) {
  struct Case {
    std::chrono::milliseconds gap;
    std::size_t steps;  // history length after a template and two edits
  };
  const Case cases[] = {{599ms, 3u}, {600ms, 4u}, {0ms, 3u}};
  for (const Case& c : cases) {
    DesignerWorkspace w;
    w.composer().setTextCardDesign(templateDesign("minimal").toJson());
    CardDesignerSheet* sheet = w.open(CardKind::text);
    // The first edit after opening is always a step: the opening design is never replaced.
    sheet->context().edit([](CardDesign d) { return withMargin(d, 10); });
    ASSERT_EQ(sheet->history().size(), 2u);
    EXPECT_EQ(sheet->history()[0], templateDesign("minimal"));
    w.now += 5s;
    sheet->context().edit([](CardDesign d) { return withMargin(d, 20); });
    w.now += c.gap;
    sheet->context().edit([](CardDesign d) { return withMargin(d, 30); });
    EXPECT_EQ(sheet->history().size(), c.steps) << c.gap.count();
    EXPECT_EQ(sheet->current()->margin, 30);
    EXPECT_EQ(sheet->historyIndex(), static_cast<int>(c.steps) - 1);
    EXPECT_EQ(w.composer().state().textCardDesign, sheet->current()->toJson());
  }
}

TEST(CardDesignerSheet, UndoAndRedoWriteEachStepAtOnce) {
  DesignerWorkspace w;
  w.composer().setTextCardDesign(Json::object());
  CardDesignerSheet* sheet = w.open(CardKind::text);
  w.click(QStringLiteral("card-template-minimal"));
  w.now += 1s;
  w.click(QStringLiteral("card-template-sunset"));
  w.now += 1s;

  w.click(QStringLiteral("card-designer-undo"));
  EXPECT_EQ(w.composer().state().textCardDesign, templateDesign("minimal").toJson());
  EXPECT_TRUE(w.button(QStringLiteral("card-designer-redo"))->isEnabled());
  // Right after Undo an edit is a new step even within the merge window, and it drops Redo.
  sheet->context().edit([](CardDesign d) { return withMargin(d, 44); });
  w.settle();
  EXPECT_EQ(sheet->history().size(), 3u);
  EXPECT_EQ(sheet->history()[1], templateDesign("minimal")) << "the undone-to step is kept";
  EXPECT_FALSE(w.button(QStringLiteral("card-designer-redo"))->isEnabled());
  EXPECT_EQ(w.composer().state().textCardDesign->at("margin"), 44);

  w.click(QStringLiteral("card-designer-undo"));
  w.click(QStringLiteral("card-designer-undo"));
  EXPECT_EQ(w.composer().state().textCardDesign, Json::object()) << "the classic card";
  EXPECT_FALSE(w.button(QStringLiteral("card-designer-undo"))->isEnabled());
  w.click(QStringLiteral("card-designer-undo"));
  EXPECT_EQ(sheet->historyIndex(), 0) << "Undo stops at the first step";
  w.click(QStringLiteral("card-designer-redo"));
  EXPECT_EQ(w.composer().state().textCardDesign, templateDesign("minimal").toJson());
}

TEST(CardDesignerSheet, DefaultsScopeWritesTheSettings) {
  DesignerWorkspace w;
  w.setSettings([](AppSettings::Changes& c) {
    c.audioCardDesign = templateDesign("vinyl", CardKind::audio).toJson();
  });
  const auto composerBefore = w.composer().state().audioCardDesign;
  CardDesignerSheet* sheet = w.open(CardKind::audio, CardDesignerScope::defaults);
  EXPECT_TRUE(w.shows(QStringLiteral("What new posts start with. Each post can change it.")));
  EXPECT_EQ(*sheet->current(), templateDesign("vinyl", CardKind::audio));
  EXPECT_EQ(w.find<QWidget>(QStringLiteral("card-designer-default")), nullptr)
      << "already the defaults";
  w.click(QStringLiteral("card-template-classic"));
  EXPECT_EQ(w.settings().audioCardDesign, Json::object());
  w.click(QStringLiteral("card-designer-undo"));
  EXPECT_EQ(w.settings().audioCardDesign, templateDesign("vinyl", CardKind::audio).toJson());
  EXPECT_EQ(w.composer().state().audioCardDesign, composerBefore);
}

TEST(CardDesignerSheet, UseForNewPostsStoresTheCurrentDesign) {
  DesignerWorkspace w;
  w.composer().setTextCardDesign(templateDesign("mono").toJson());
  w.open(CardKind::text);
  w.click(QStringLiteral("card-designer-default"));
  EXPECT_EQ(w.settings().textCardDesign, templateDesign("mono").toJson());
  EXPECT_TRUE(
      w.waitShown([&] { return w.toast() == QStringLiteral("New posts start with this design"); }));
}

// The toasts tell what happened to the settings: said once they are stored, and a store that
// fails is put back and says why.
TEST(CardDesignerSheet, ToastsFollowTheStoreOfTheSettings) {
  DesignerWorkspace w(1180, 900, WorkspaceMode::real);
  w.composer().setTextCardDesign(templateDesign("mono").toJson());
  CardDesignerSheet* sheet = w.open(CardKind::text);
  QTest::mouseClick(w.button(QStringLiteral("card-designer-default")), Qt::LeftButton);
  EXPECT_EQ(w.toast(), QString()) << "nothing is said before the settings are stored";
  ASSERT_TRUE(
      w.waitShown([&] { return w.toast() == QStringLiteral("New posts start with this design"); }));
  EXPECT_EQ(w.services->settings().textCardDesign, templateDesign("mono").toJson());

  // The settings file can no longer be written.
  const std::filesystem::path blocked = w.services->storage()->root() / "settings.json";
  std::filesystem::remove(blocked);
  std::filesystem::create_directories(blocked / "in-the-way");
  w.now += 1s;
  w.click(QStringLiteral("card-template-neon"));
  QTest::mouseClick(w.button(QStringLiteral("card-designer-default")), Qt::LeftButton);
  ASSERT_TRUE(w.waitShown([&] {
    return w.toast().startsWith(
        QStringLiteral("Could not make new posts start with this design: "));
  }));
  EXPECT_EQ(w.settings().textCardDesign, templateDesign("mono").toJson()) << "put back";

  w.answer = QStringLiteral("Night");
  QTest::mouseClick(w.button(QStringLiteral("card-preset-save")), Qt::LeftButton);
  ASSERT_TRUE(w.waitShown(
      [&] { return w.toast().startsWith(QStringLiteral("Could not save \u201CNight\u201D: ")); }));
  EXPECT_TRUE(w.settings().cardPresets.empty());

  std::filesystem::remove_all(blocked);
  QTest::mouseClick(w.button(QStringLiteral("card-preset-save")), Qt::LeftButton);
  EXPECT_EQ(w.toast().startsWith(QStringLiteral("Saved")), false);
  ASSERT_TRUE(w.waitShown([&] { return w.toast() == QStringLiteral("Saved \u201CNight\u201D"); }));
  ASSERT_EQ(w.services->settings().cardPresets.size(), 1u);
  EXPECT_EQ(CardPreset::tryParse(w.services->settings().cardPresets[0])->design, *sheet->current());
}

TEST(CardDesignerPresets, SavingReplacesOnlyTheSameNameOfTheSameKind) {
  const Json unreadable = Json::parse(R"({"name":"Future","design":{"kind":"hologram"}})");
  const CardPreset first{"Mine", templateDesign("minimal")};
  const CardPreset audio{"Mine", templateDesign("vinyl", CardKind::audio)};
  const CardPreset other{"Other", templateDesign("neon")};
  const std::vector<Json> stored{first.toJson(), unreadable, audio.toJson(), other.toJson()};

  const CardPreset again{"Mine", templateDesign("sunset")};
  const std::vector<Json> saved = cardPresetsWithSaved(stored, again);
  EXPECT_EQ(saved, (std::vector<Json>{unreadable, audio.toJson(), other.toJson(), again.toJson()}))
      << "replaced and moved to the end; the other kind and the unreadable entry stay";

  EXPECT_EQ(cardPresetsWithout(stored, "Mine", CardKind::audio),
            (std::vector<Json>{first.toJson(), unreadable, other.toJson()}));
  EXPECT_EQ(cardPresetsWithout(stored, "Nobody", CardKind::text), stored);
  EXPECT_EQ(cardPresetsOfKind(stored, CardKind::text), (std::vector<CardPreset>{first, other}));
  EXPECT_EQ(cardPresetsOfKind(stored, CardKind::audio), (std::vector<CardPreset>{audio}));
}

TEST(CardDesignerPresets, SaveApplyAndDeleteWithUndo) {
  DesignerWorkspace w;
  const Json unreadable = Json::parse(R"({"name":"Future","design":{"kind":"hologram"}})");
  w.setSettings([&](AppSettings::Changes& c) { c.cardPresets = std::vector<Json>{unreadable}; });
  w.composer().setTextCardDesign(templateDesign("polaroid").toJson());
  CardDesignerSheet* sheet = w.open(CardKind::text);
  EXPECT_TRUE(w.shows(QStringLiteral("Save a design you like to use it again.")));

  // Cancelled or blank names save nothing.
  w.answer = std::nullopt;
  w.click(QStringLiteral("card-preset-save"));
  EXPECT_EQ(w.askedWith, QStringLiteral("Polaroid")) << "prefilled with the template's name";
  w.answer = QStringLiteral("   ");
  w.click(QStringLiteral("card-preset-save"));
  EXPECT_EQ(w.settings().cardPresets.size(), 1u);

  w.answer = QStringLiteral("  Summer  ");
  w.click(QStringLiteral("card-preset-save"));
  ASSERT_EQ(w.settings().cardPresets.size(), 2u);
  EXPECT_EQ(w.settings().cardPresets[0], unreadable) << "kept as stored";
  EXPECT_EQ(CardPreset::tryParse(w.settings().cardPresets[1])->name, "Summer");
  EXPECT_TRUE(w.waitShown([&] { return w.toast() == QStringLiteral("Saved \u201CSummer\u201D"); }));
  ASSERT_NE(w.find<QWidget>(QStringLiteral("card-preset-Summer")), nullptr);

  // Pressing the preset applies it.
  w.now += 1s;
  w.click(QStringLiteral("card-template-minimal"));
  w.now += 1s;
  w.click(QStringLiteral("card-preset-Summer"));
  EXPECT_EQ(*sheet->current(), templateDesign("polaroid"));

  // Deleting takes one press and can be taken back.
  w.click(QStringLiteral("card-preset-delete-Summer"));
  EXPECT_EQ(w.settings().cardPresets, std::vector<Json>{unreadable});
  EXPECT_EQ(w.find<QWidget>(QStringLiteral("card-preset-Summer")), nullptr);
  EXPECT_EQ(w.toast(), QStringLiteral("Deleted \u201CSummer\u201D"));
  ASSERT_TRUE(w.toasts->actionButton()->isVisible());
  QTest::mouseClick(w.toasts->actionButton(), Qt::LeftButton);
  w.settle();
  ASSERT_EQ(w.settings().cardPresets.size(), 2u);
  EXPECT_EQ(CardPreset::tryParse(w.settings().cardPresets[1])->name, "Summer");
  EXPECT_NE(w.find<QWidget>(QStringLiteral("card-preset-Summer")), nullptr);
}

TEST(CardDesignerSheet, OpensOnTheFrameOfThePostsCardNetwork) {
  DesignerWorkspace w;
  const std::string tiktok = w.accountOf("tiktok");
  ASSERT_FALSE(tiktok.empty());
  w.composer().selectAccounts({tiktok});
  w.composer().setText("Only words here");
  w.settle();
  CardDesignerSheet* text = w.open(CardKind::text);
  EXPECT_EQ(text->frame(), CardDesignerFrame::story);
  EXPECT_TRUE(w.button(QStringLiteral("card-designer-frame-story"))->isChecked());
  EXPECT_EQ(w.find<QWidget>(QStringLiteral("card-designer-frame-landscape")), nullptr)
      << "only audio cards offer 16:9";
  const CardPreviewRequest story = text->request(templateDesign("minimal"));
  EXPECT_EQ(story.size, QSize(1080, 1920));
  EXPECT_EQ(story.network, "tiktok");
  EXPECT_EQ(story.insets, (CardSafeInsets{0, 240, 150, 440}));
  w.click(QStringLiteral("card-designer-frame-square"));
  EXPECT_EQ(text->frame(), CardDesignerFrame::square);
  EXPECT_EQ(text->request(templateDesign("minimal")).insets, CardSafeInsets{});
  EXPECT_EQ(text->request(templateDesign("minimal")).network, "bluesky");
}

TEST(CardDesignerSheet, AudioCardsOpenSquareAndOfferLandscape) {
  DesignerWorkspace w;
  CardDesignerSheet* audio = w.open(CardKind::audio);
  EXPECT_EQ(audio->frame(), CardDesignerFrame::square);
  EXPECT_TRUE(w.shows(
      QStringLiteral("The picture of this post's sound file, on networks that take only video.")));
  w.click(QStringLiteral("card-designer-frame-landscape"));
  const CardPreviewRequest r = audio->request(templateDesign("vinyl", CardKind::audio));
  EXPECT_EQ(r.size, QSize(1920, 1080));
  EXPECT_EQ(r.network, "youtube");
  ASSERT_TRUE(r.isAudio());
  EXPECT_EQ(r.texts->at(CardBlockRole::title), QStringLiteral("Night Drive"));
  ASSERT_TRUE(r.sound.has_value());
  EXPECT_EQ(r.sound->path, "sample.mp3") << "a sample sound shapes the wave";
  EXPECT_EQ(r.sound->sizeBytes, 3141592);
}

TEST(CardDesignerSheet, PreviewRequestTakesThePostsWordsAndHandle) {
  DesignerWorkspace w;
  w.composer().selectAccounts({});
  w.composer().setText("   ");
  CardDesignerSheet* sheet = w.open(CardKind::text);
  CardPreviewRequest r = sheet->request(templateDesign("minimal"));
  EXPECT_EQ(r.words, "One app, one message, every platform.");
  EXPECT_EQ(r.handle, "@you");

  const std::string tiktok = w.accountOf("tiktok");
  w.composer().selectAccounts({tiktok});
  w.composer().setText("  Hello there  ");
  w.settle();
  r = sheet->request(templateDesign("minimal"));
  EXPECT_EQ(r.words, "Hello there");
  EXPECT_EQ(r.handle, w.handleOf("tiktok"));

  // The defaults have no post: the sample words.
  CardDesignerSheet* defaults = w.open(CardKind::text, CardDesignerScope::defaults);
  EXPECT_EQ(defaults->request(templateDesign("minimal")).words,
            "One app, one message, every platform.");
}

// The classic card is drawn as the text cards draw it for the frame's network, not left empty.
TEST(CardDesignerSheet, TheClassicCardIsDrawnAsItGoesOut) {
  DesignerWorkspace w;
  w.composer().setText("Low tide at dawn");
  w.composer().setTextCardDesign(Json::object());
  w.composer().setTextCardTheme(TextCardTheme::dark);
  CardDesignerSheet* sheet = w.open(CardKind::text);
  auto* classic = w.find<CardDesignView>(QStringLiteral("card-designer-classic-preview"));
  ASSERT_NE(classic, nullptr);
  EXPECT_TRUE(
      w.shows(QStringLiteral("The classic TOLVARA card. Pick a template to design your own.")));
  ASSERT_TRUE(waitUntil([&] { return !classic->drawing() && classic->hasPicture(); }, 60000));

  // The published card: the text cards' painter with the post's words, handle and look.
  const CardPreviewRequest r = sheet->classicRequest().scaledToFit();
  ASSERT_EQ(r.words, "Low tide at dawn");
  TextCardRenderInput published;
  published.card.text = QStringLiteral("Low tide at dawn");
  published.card.theme = TextCardTheme::dark;
  published.card.branded = r.branded;
  if (r.handle) published.card.byline = QString::fromStdString(*r.handle);
  published.card.style = w.composer().state().textCardStyle;
  published.card.alignment = w.settings().textCardAlignment;
  published.card.font = w.settings().textCardFont == TextCardFont::platform
                            ? TextCardFont::instagramSans
                            : w.settings().textCardFont;
  published.size = QSizeF(r.size.width(), r.size.height());
  QImage expected;
  expected.loadFromData(renderTextCardJpeg(published).result());
  const QImage shown = classic->picture().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shown.size(), expected.size());
  expected = expected.convertToFormat(QImage::Format_RGB32);
  double difference = 0;
  int inked = 0;
  const QRgb ground = shown.pixel(2, 2);
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb a = shown.pixel(x, y);
      const QRgb b = expected.pixel(x, y);
      difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                    std::abs(qBlue(a) - qBlue(b));
      if (std::abs(qGray(a) - qGray(ground)) > 80) ++inked;
    }
  }
  EXPECT_LT(difference / (shown.width() * shown.height() * 3.0), 2.0) << "the published card";
  EXPECT_GT(inked, 500) << "words on the card";

  // It follows the post's look.
  const auto meanGray = [](const QImage& picture) {
    double sum = 0;
    for (int y = 0; y < picture.height(); y += 4) {
      for (int x = 0; x < picture.width(); x += 4) sum += qGray(picture.pixel(x, y));
    }
    return sum / ((picture.height() / 4.0) * (picture.width() / 4.0));
  };
  const double dark = meanGray(shown);
  w.composer().setTextCardTheme(TextCardTheme::light);
  EXPECT_TRUE(waitUntil(
      [&] {
        return !classic->drawing() && classic->hasPicture() &&
               meanGray(classic->picture()) > dark + 60;
      },
      30000))
      << dark << " then " << meanGray(classic->picture());

  // A template hides it; the classic tile brings it back.
  w.click(QStringLiteral("card-template-minimal"));
  EXPECT_FALSE(classic->isVisible());
  w.now += 1s;
  w.click(QStringLiteral("card-template-classic"));
  EXPECT_TRUE(classic->isVisible());
}

// The preview carries the handle only where the frame's network shows it, as the card that goes
// out does (the designs without a handle block draw it too).
TEST(CardDesignerSheet, ThePreviewShowsTheHandleWhereTheNetworkShowsIt) {
  DesignerWorkspace w;
  CardDesignerSheet* sheet = w.open(CardKind::text, CardDesignerScope::defaults);
  w.click(QStringLiteral("card-designer-frame-portrait"));
  ASSERT_EQ(cardDesignerFrameNetwork(sheet->frame()), "instagram");
  EXPECT_TRUE(sheet->request(templateDesign("sunset")).handle.has_value());
  w.setSettings([](AppSettings::Changes& c) {
    c.textCardHandleHiddenPlatforms = std::vector<std::string>{"instagram"};
  });
  EXPECT_EQ(sheet->request(templateDesign("sunset")).handle, std::nullopt);
  w.click(QStringLiteral("card-designer-frame-square"));
  EXPECT_TRUE(sheet->request(templateDesign("sunset")).handle.has_value()) << "Bluesky shows it";
}

TEST(CardDesignerSheet, TheClassicAudioCardIsDrawnToo) {
  DesignerWorkspace w;
  w.composer().setAudioCardDesign(Json::object());
  CardDesignerSheet* sheet = w.open(CardKind::audio);
  ASSERT_FALSE(sheet->current().has_value());
  auto* classic = w.find<CardDesignView>(QStringLiteral("card-designer-classic-preview"));
  ASSERT_NE(classic, nullptr);
  ASSERT_TRUE(waitUntil([&] { return !classic->drawing() && classic->hasPicture(); }, 60000));
  EXPECT_FALSE(classic->failed());
  EXPECT_EQ(classic->picture().size(), QSize(720, 720));
  // The product's violet behind the level bars and the title.
  const QRgb corner = classic->picture().pixel(4, 4);
  EXPECT_GT(qBlue(corner), 200);
  EXPECT_LT(qGreen(corner), 80);
}

TEST(CardDesignerSheet, PreviewFollowsTheCurrentDesign) {
  DesignerWorkspace w;
  w.composer().setTextCardDesign(Json::object());
  CardDesignerSheet* sheet = w.open(CardKind::text);
  EXPECT_EQ(w.find<CardDesignView>(QStringLiteral("card-designer-preview")), nullptr);
  w.click(QStringLiteral("card-template-newspaper"));
  auto* preview = w.find<CardDesignView>(QStringLiteral("card-designer-preview"));
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_FALSE(w.find<QWidget>(QStringLiteral("card-designer-classic-preview"))->isVisible());
  EXPECT_EQ(preview->wanted().design, templateDesign("newspaper"));
  w.now += 1s;
  sheet->context().edit([](CardDesign d) { return withMargin(d, 5); });
  ASSERT_TRUE(waitUntil([&] { return preview->wanted().design.margin == 5; }));
  ASSERT_TRUE(waitUntil([&] { return !preview->drawing() && preview->hasPicture(); }, 60000));
}

TEST(CardDesignerSheet, NarrowWindowsStackThePreviewAboveTheControls) {
  DesignerWorkspace w(600, 900);
  w.open(CardKind::text);
  EXPECT_EQ(w.find<QWidget>(QStringLiteral("card-designer-preview-column")), nullptr);
  EXPECT_NE(w.find<QWidget>(QStringLiteral("card-designer-preview-pane")), nullptr);
  w.window.resize(1180, 900);
  w.settle();
  EXPECT_NE(w.find<QWidget>(QStringLiteral("card-designer-preview-column")), nullptr);
  EXPECT_NE(w.find<QWidget>(QStringLiteral("card-template-minimal")), nullptr);
}

// A compact window gets the designer as a sheet along its bottom edge, 0.94 of its height, driven
// there as on a phone: a template, Undo, Done.
TEST(CardDesignerSheet, CompactWindowsGetABottomSheet) {
  for (const QSize windowSize : {QSize(600, 900), QSize(400, 760)}) {
    for (const bool dark : {false, true}) {
      AppSettings look;
      look.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
      TolvaraApp::applyTheme(look);
      DesignerWorkspace w(windowSize.width(), windowSize.height());
      auto* page = new QWidget;
      w.show(page);
      w.composer().setText("Fresh songs every Friday at the harbour");
      w.composer().setTextCardDesign(Json::object());
      bool shown = false;
      testing_support::whenModal<SheetDialog>([&](SheetDialog* frame) {
        shown = true;
        EXPECT_EQ(frame->objectName(), "card-designer-frame");
        EXPECT_TRUE(frame->bottomSheet());
        const QRect area(w.window.mapToGlobal(QPoint(0, 0)), w.window.size());
        EXPECT_EQ(frame->width(), area.width());
        EXPECT_EQ(frame->height(), std::lround(area.height() * 0.94));
        EXPECT_EQ(frame->geometry().bottom(), area.bottom()) << "on the window's bottom edge";
        const auto find = [&](const char* key) {
          auto* b = frame->findChild<QAbstractButton*>(QString::fromUtf8(key));
          EXPECT_NE(b, nullptr) << key;
          return b;
        };
        QTest::mouseClick(find("card-template-minimal"), Qt::LeftButton);
        EXPECT_EQ(w.composer().state().textCardDesign, templateDesign("minimal").toJson());
        waitUntil(
            [&] {
              for (auto* view : frame->findChildren<CardDesignView*>())
                if (view->drawing() || !view->shown()) return false;
              return true;
            },
            60000);
        // Every button of the header and the footer shows whole within the sheet.
        for (const char* key : {"card-designer-undo", "card-designer-redo", "card-designer-done",
                                "card-designer-reset", "card-designer-default"}) {
          QAbstractButton* b = find(key);
          if (!b) continue;
          EXPECT_TRUE(b->isVisible()) << key;
          EXPECT_GE(b->width(), b->sizeHint().width()) << key << " at " << windowSize.width();
          const QRect at(b->mapTo(frame, QPoint(0, 0)), b->size());
          EXPECT_TRUE(frame->rect().contains(at)) << key << " at " << windowSize.width();
        }
        testing_support::ScreenshotSetting setting;
        setting.dark = dark;
        setting.width = windowSize.width();
        testing_support::saveScreenshot(frame->grab().toImage(), "card-designer-compact", setting);
        QTest::mouseClick(find("card-designer-undo"), Qt::LeftButton);
        EXPECT_EQ(w.composer().state().textCardDesign, Json::object()) << "the classic card";
        QTest::mouseClick(find("card-designer-done"), Qt::LeftButton);
      });
      showCardDesignerSheet(page, *w.services, CardKind::text);
      EXPECT_TRUE(shown);
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// Opened in one theme and switched to the other while open (both ways), every group of the
// designer reads in the theme now in force: texts, Back to the template, icons and the footer's
// line.
TEST(CardDesignerSheet, FollowsASwitchBetweenLightAndDarkWhileOpen) {
  for (const bool startDark : {false, true}) {
    testing_support::applyLightOrDark(startDark);
    DesignerWorkspace w(1180, 900);
    w.composer().setText("Fresh songs every Friday at the harbour");
    w.composer().setTextCardDesign(templateDesign("sunset").toJson());
    CardDesignerSheet* sheet = w.open(CardKind::text);
    for (const char* group : {"template", "background", "text", "layout"}) {
      SCOPED_TRACE(group);
      w.click(QStringLiteral("card-designer-group-") + QLatin1String(group));
      testing_support::expectReadableInTheme(sheet,
                                             startDark ? "opened in dark" : "opened in light");
      testing_support::applyLightOrDark(!startDark);
      w.settle();
      testing_support::expectReadableInTheme(sheet, "after the switch");
      testing_support::saveScreenshot(
          sheet->grab().toImage(), QStringLiteral("card-designer-switched-") + QLatin1String(group),
          {!startDark, 1180, 1.0});
      testing_support::applyLightOrDark(startDark);
      w.settle();
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

TEST(CardDesignerSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    DesignerWorkspace w(setting.width, 900);
    w.composer().setText("Fresh songs every Friday at the harbour");
    w.composer().setTextCardDesign(templateDesign("sunset").toJson());
    w.setSettings([](AppSettings::Changes& c) {
      c.cardPresets = std::vector<Json>{CardPreset{"Harbour", templateDesign("neon")}.toJson()};
    });
    w.open(CardKind::text);
    ASSERT_TRUE(waitUntil(
        [&] {
          for (auto* view : w.window.findChildren<CardDesignView*>()) {
            if (view->drawing() || !view->shown()) return false;
          }
          return true;
        },
        60000));
    w.settle();
    testing_support::saveScreenshot(w.window.grab().toImage(), "card-designer", setting);
    w.click(QStringLiteral("card-designer-group-cover"));
    testing_support::saveScreenshot(w.window.grab().toImage(), "card-designer-cover", setting);
    w.click(QStringLiteral("card-designer-group-template"));
    w.now += 1s;
    w.click(QStringLiteral("card-template-classic"));
    auto* classic = w.find<CardDesignView>(QStringLiteral("card-designer-classic-preview"));
    ASSERT_TRUE(waitUntil([&] { return !classic->drawing() && classic->hasPicture(); }, 60000));
    w.settle();
    testing_support::saveScreenshot(w.window.grab().toImage(), "card-designer-classic", setting);
  });
}

}  // namespace
}  // namespace tolvara
