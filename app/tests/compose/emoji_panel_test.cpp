// The character panel driven as a user would: opened from the editor card's button, searching,
// choosing a skin tone, picking into the focused field (the post, a thread part, another
// registered field), recents and favourites kept for the next opening, the symbols, kaomoji and
// text styles tabs, and the budget strip. The catalogue rules underneath are pinned by tables.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>

#include "compose_fixture.h"
#include "media/emoji_support.h"
#include "state/composer/character_catalog_state.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "theme/theme.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/character_tabs.h"
#include "ui/characters/emoji_catalog.h"
#include "ui/characters/emoji_insert.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/characters/text_styles_tab.h"
#include "ui/shell/router.h"
#include "ui/shell/tolvara_app.h"
#include "util/utf8.h"
#include "widgets/anchored_menu.h"
#include "widgets/buttons.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

std::string glyph(std::u32string_view points) {
  std::string out;
  for (const char32_t c : points) appendUtf8(out, c);
  return out;
}

// ---- Catalogue -------------------------------------------------------------------------------

TEST(EmojiCatalog, ShippedDataLoadsInGridOrderWithNineCategories) {
  ASSERT_FALSE(emojiCatalogError().has_value()) << *emojiCatalogError();
  const auto& all = allEmoji();
  ASSERT_GT(all.size(), 1800u);
  EXPECT_EQ(all.front().emoji, "\U0001F600");
  EXPECT_EQ(all.front().unified, "1F600");
  EXPECT_EQ(all.front().name, "grinning face");
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.sortOrder < b.sortOrder;
  }));
  for (const EmojiCategory category : kEmojiCategories)
    EXPECT_FALSE(emojiOf(category).empty()) << emojiCategoryName(category).toStdString();
  EXPECT_EQ(emojiOf(EmojiCategory::flags).front()->category, EmojiCategory::flags);
  // A skin-tone variant leads back to its base record.
  const auto* thumbs = emojiByGlyph(glyph(U"\U0001F44D\U0001F3FE"));
  ASSERT_NE(thumbs, nullptr);
  EXPECT_EQ(thumbs->name, "thumbs up");
  EXPECT_EQ(emojiByGlyph("not an emoji"), nullptr);
}

// Picture warnings name an emoji by its catalogue name once the application installed the names,
// with or without the presentation selector and at any skin tone.
TEST(EmojiCatalog, InstalledNamesLetWarningsSayTheEmojisName) {
  installEmojiNames();
  EXPECT_EQ(EmojiSupport::nameOf(QStringLiteral("\U0001F600")), QString("\"grinning face\""));
  EXPECT_EQ(EmojiSupport::nameOf(QString::fromUtf8("\u2764\uFE0F")), QString("\"red heart\""));
  EXPECT_EQ(EmojiSupport::nameOf(QString::fromStdString(glyph(U"\U0001F44D\U0001F3FE"))),
            QString("\"thumbs up\""));
  EXPECT_EQ(EmojiSupport::nameOf(QStringLiteral("\U000E0001")), QString("U+E0001"));
  EmojiSupport::setNameLookup({});
}

TEST(EmojiCatalog, SkinToneAnswersOnlyVariationsWhoseModifiersAllMatch) {
  const auto* thumbs = emojiByGlyph("\U0001F44D");
  const auto* holding = emojiByGlyph(glyph(U"\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1"));
  const auto* smile = emojiByGlyph("\U0001F600");
  ASSERT_TRUE(thumbs && holding && smile);
  struct Case {
    const EmojiRecord* record;
    int tone;
    std::string expected;
  } cases[] = {
      {thumbs, 0, "\U0001F44D"},
      {thumbs, 3, glyph(U"\U0001F44D\U0001F3FD")},
      {thumbs, 5, glyph(U"\U0001F44D\U0001F3FF")},
      {thumbs, 6, "\U0001F44D"},
      {holding, 3, glyph(U"\U0001F9D1\U0001F3FD\u200D\U0001F91D\u200D\U0001F9D1\U0001F3FD")},
      {holding, 0, holding->emoji},
      {smile, 3, "\U0001F600"},  // no variations
  };
  for (const auto& c : cases)
    EXPECT_EQ(emojiAtTone(*c.record, c.tone), c.expected) << c.record->name << " " << c.tone;
}

TEST(EmojiCatalog, SearchNeedsEveryWordAndOrdersBySummedFit) {
  std::vector<EmojiRecord> set(4);
  set[0] = {.name = "cat face",
            .emoji = "a",
            .unified = "A",
            .shortNames = {"cat"},
            .subcategory = "animal-mammal",
            .sortOrder = 0};
  set[1] = {.name = "grinning cat",
            .emoji = "b",
            .unified = "B",
            .shortNames = {"smiley_cat"},
            .subcategory = "cat-face",
            .sortOrder = 1};
  set[2] = {.name = "scattered face",
            .emoji = "c",
            .unified = "C",
            .text = ":S",
            .subcategory = "face-neutral",
            .sortOrder = 2};
  set[3] = {
      .name = "dog", .emoji = "d", .unified = "D", .subcategory = "animal-mammal", .sortOrder = 3};
  const auto names = [](const std::vector<const EmojiRecord*>& found) {
    std::vector<std::string> out;
    for (const auto* r : found) out.push_back(r->name);
    return out;
  };
  // "cat": exact short name (0), word start (1), inside a word (2).
  EXPECT_EQ(names(searchEmoji("cat", {}, set)),
            (std::vector<std::string>{"cat face", "grinning cat", "scattered face"}));
  // Both words must fit; "cat face" sums 0+0, "grinning cat" 1+4 (subcategory), "scattered
  // face" 2+1.
  EXPECT_EQ(names(searchEmoji("Cat  FACE", {}, set)),
            (std::vector<std::string>{"cat face", "scattered face", "grinning cat"}));
  EXPECT_TRUE(searchEmoji("   ", {}, set).empty());
  EXPECT_EQ(names(searchEmoji(":s", {}, set)), (std::vector<std::string>{"scattered face"}))
      << "an emoticon matches in lower case";
  // Extra keywords: an exact keyword fits 2, a word start in one fits 3.
  const EmojiKeywordSource keywords = [](const std::string& g) {
    return g == "d" ? std::vector<std::string>{"good boy"} : std::vector<std::string>{};
  };
  EXPECT_EQ(names(searchEmoji("boy", keywords, set)), (std::vector<std::string>{"dog"}));
  EXPECT_EQ(names(searchEmoji("mammal", {}, set)), (std::vector<std::string>{"cat face", "dog"}));
}

TEST(EmojiCatalog, RecentsPutThePickFirstOnceAndKeepThirtyTwo) {
  EXPECT_EQ(withRecentEmoji({"a", "b", "c"}, "b"), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(withRecentEmoji(withRecentEmoji({}, "x"), "x"), (std::vector<std::string>{"x"}));
  std::vector<std::string> full;
  for (int i = 0; i < 32; ++i) full.push_back(std::to_string(i));
  const auto next = withRecentEmoji(full, "new");
  ASSERT_EQ(next.size(), 32u);
  EXPECT_EQ(next.front(), "new");
  EXPECT_EQ(next.back(), "30");
}

TEST(EmojiCatalog, DeviceSupportDecidesWhatDraws) {
  EmojiRecord old{.category = EmojiCategory::objects, .addedIn = "12.1"};
  EmojiRecord recent{.category = EmojiCategory::objects, .addedIn = "13.0"};
  EmojiRecord odd{.category = EmojiCategory::objects, .addedIn = "new"};
  EmojiRecord flag{.category = EmojiCategory::flags, .addedIn = "15.0"};
  const EmojiDeviceSupport before;  // not measured yet
  EXPECT_TRUE(before.draws(old));
  EXPECT_FALSE(before.draws(recent));
  EXPECT_FALSE(before.draws(odd));
  EXPECT_TRUE(before.draws(flag));
  const EmojiDeviceSupport measured{std::set<std::string>{"13.0"}, false, true};
  EXPECT_TRUE(measured.draws(old));
  EXPECT_FALSE(measured.draws(recent));
  EXPECT_TRUE(measured.draws(odd));
  const EmojiDeviceSupport noFont{std::set<std::string>{}, false, false};
  EXPECT_FALSE(noFont.draws(old));
  EXPECT_FALSE(noFont.draws(flag));

  // One probe per version (flags skipped) plus the face and the flag.
  std::vector<QString> probed;
  const auto support = measureEmojiDeviceSupport(allEmoji(), [&](const QString& text) {
    probed.push_back(text);
    const auto* record = emojiByGlyph(text.toStdString());
    return record && record->addedIn == "15.0" ? EmojiDraw::parts : EmojiDraw::whole;
  });
  std::set<std::string> versions;
  for (const auto& r : allEmoji())
    if (r.category != EmojiCategory::flags) versions.insert(r.addedIn);
  EXPECT_EQ(probed.size(), versions.size() + 2);
  EXPECT_EQ(support.missingVersions, (std::set<std::string>{"15.0"}));
  EXPECT_TRUE(support.hasEmojiFont);
  EXPECT_TRUE(support.flagsDrawnWhole);
}

TEST(EmojiCatalog, TheEmojiFontDrawsHere) {
  EXPECT_EQ(probeEmojiDraw(QStringLiteral("\U0001F600")), EmojiDraw::whole);
  EXPECT_EQ(probeEmojiDraw(QString::fromStdString(glyph(U"\U0001F44D\U0001F3FD"))),
            EmojiDraw::whole);
  EXPECT_EQ(probeEmojiDraw(QStringLiteral("\uE000")), EmojiDraw::missing);
  EXPECT_TRUE(emojiDeviceSupport().hasEmojiFont);
}

// ---- Insertion -------------------------------------------------------------------------------

TEST(EmojiInsert, ReplacesTheSelectionOrAppendsWithoutACursor) {
  const QString e = QStringLiteral("\U0001F600");
  struct Case {
    TextFieldValue before;
    TextFieldValue after;
  } cases[] = {
      {{"hello world", 6, 11}, {"hello " + e, 8, 8}},  // selected last word replaced
      {{"hello world", 11, 6}, {"hello " + e, 8, 8}},  // backwards selection
      {{"hello", 2, 2}, {"he" + e + "llo", 4, 4}},
      {{"hello", -1, -1}, {"hello" + e, 7, 7}},  // no cursor yet: at the end
      {{"hello", 3, 99}, {"hel" + e, 5, 5}},     // clamped to the text
  };
  for (const auto& c : cases)
    EXPECT_EQ(valueWithInserted(c.before, e), c.after) << c.before.text.toStdString();
}

// ---- The panel in the compose screen ---------------------------------------------------------

struct Panel {
  Panel(int width = 1180, int height = 900) {
    (void)EmojiTargets::instance();  // as the application's hook does
    ComposeScreenHooks hooks;
    hooks.sheets.openEmojiPanel = [this](QWidget* anchor, QWidget* field) {
      toggleEmojiPanel(*fixture->services, anchor, field);
    };
    fixture = std::make_unique<ComposeFixture>(std::move(hooks), width, height);
    // As the window does once it has shown its first frame.
    fixture->services->composer()->characters()->load();
    waitUntil([&] { return fixture->services->composer()->characters()->loaded(); });
    // The user's window is the active one, so focus moves as it does on a desktop.
    QApplication::setActiveWindow(&fixture->window);
    waitUntil([&] { return QApplication::activeWindow() == &fixture->window; });
  }
  ~Panel() {
    closeEmojiPanel();
    QApplication::processEvents();
  }
  ComposeFixture& f() { return *fixture; }
  QTextEdit* text() { return f().find<QTextEdit>("editor-text"); }
  EmojiPanel* panel() { return openEmojiPanel(); }
  // The widget on screen: rebuilt lists leave hidden ones behind until the loop deletes them.
  template <typename T = QWidget>
  T* inPanel(const QString& name) {
    if (!panel()) return nullptr;
    for (T* found : panel()->findChildren<T*>(name))
      if (found->isVisibleTo(panel())) return found;
    return nullptr;
  }
  void setPostText(const std::string& value) {
    text()->setPlainText(QString::fromStdString(value));
    ASSERT_TRUE(waitUntil([&] { return f().composer().state().text == value; }));
  }
  void open() {
    auto* button = f().find<QAbstractButton>("emoji-button");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << "the real hook shows the button";
    QTest::mouseClick(button, Qt::LeftButton);
    f().settle();
    ASSERT_NE(panel(), nullptr);
  }
  void click(const QString& name) {
    auto* button = inPanel<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    f().settle();
  }
  void search(const QString& words) {
    auto* field = inPanel<QLineEdit>("emoji-search");
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, words);
    f().settle();
  }
  // Clicks the visible cell of `identity` in the grid named `grid`.
  void clickCell(const QString& grid, const QString& identity,
                 Qt::MouseButton button = Qt::LeftButton) {
    CharacterGrid* found = nullptr;
    for (auto* g : panel()->findChildren<CharacterGrid*>(grid))
      if (g->isVisibleTo(panel()) && g->indexOf(identity) >= 0) found = g;
    ASSERT_NE(found, nullptr) << identity.toStdString();
    const QRect cell = found->cellRect(found->indexOf(identity));
    if (auto* area =
            qobject_cast<QScrollArea*>(found->parentWidget()->parentWidget()->parentWidget()))
      area->ensureVisible(cell.center().x(), cell.center().y() + found->y());
    QApplication::processEvents();
    QTest::mouseClick(found, button, {}, cell.center());
    f().settle();
  }
  const AppSettings& settings() { return f().services->settings(); }
  void putCursorIn(QTextEdit* field, int position) {
    field->setFocus();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(position);
    field->setTextCursor(cursor);
    f().settle();
  }

  std::unique_ptr<ComposeFixture> fixture;
};

TEST(EmojiPanel, PicksASkinToneEmojiFromSearchIntoTheCursorAndRemembersIt) {
  Panel p;
  QTextEdit* text = p.text();
  ASSERT_NE(text, nullptr);
  p.setPostText("Nice work team");
  p.putCursorIn(text, 4);  // after "Nice"
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  auto* button = p.f().find<ToolButton>("emoji-button");
  waitUntil([&] { return button->selected(); });
  EXPECT_TRUE(button->selected()) << "the button looks selected while the panel is open";

  p.search(QStringLiteral("thumbs up"));
  EXPECT_EQ(p.inPanel("emoji-category-smileysAndEmotion"), nullptr)
      << "no category row while searching";
  p.click(QStringLiteral("emoji-tone-3"));
  waitUntil([&] { return p.settings().emojiSkinTone == 3; });
  p.clickCell(QStringLiteral("emoji-grid"), QStringLiteral("1F44D"));
  const std::string thumbs = glyph(U"\U0001F44D\U0001F3FD");
  EXPECT_EQ(p.f().composer().state().text, "Nice" + thumbs + " work team");
  EXPECT_EQ(text->textCursor().position(), 4 + 4) << "the cursor sits after the emoji";
  EXPECT_TRUE(text->hasFocus()) << "the field gets the focus back";
  waitUntil([&] { return !p.settings().emojiRecents.empty(); });
  EXPECT_EQ(p.settings().emojiRecents, (std::vector<std::string>{thumbs}));

  // Picking it again keeps one entry; closing and opening shows it under Recent.
  p.clickCell(QStringLiteral("emoji-grid"), QStringLiteral("1F44D"));
  EXPECT_EQ(p.settings().emojiRecents, (std::vector<std::string>{thumbs}));
  p.click(QStringLiteral("emoji-close"));
  EXPECT_EQ(p.panel(), nullptr);
  EXPECT_FALSE(button->selected());
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  ASSERT_NE(p.inPanel("emoji-category-recent"), nullptr);
  EXPECT_NE(p.inPanel("emoji-recent"), nullptr) << "the panel opens on Recent";
  p.clickCell(QStringLiteral("emoji-grid"), QString::fromStdString(thumbs));
  EXPECT_EQ(p.f().composer().state().text, "Nice" + thumbs + thumbs + thumbs + " work team");
}

TEST(EmojiPanel, TheApplicationShowsTheButtonAndOpensThePanelUnderIt) {
  ComposeFixture f;
  auto* app = new TolvaraApp(*f.services);
  app->resize(1180, 900);
  app->show();
  ASSERT_TRUE(app->router()->go("/compose"));
  f.settle();
  QAbstractButton* button = nullptr;
  for (auto* b : app->findChildren<QAbstractButton*>("emoji-button"))
    if (b->isVisible()) button = b;
  ASSERT_NE(button, nullptr) << "the real application sets the hook, so the button shows";
  QTest::mouseClick(button, Qt::LeftButton);
  f.settle();
  ASSERT_NE(openEmojiPanel(), nullptr);
  EXPECT_EQ(openEmojiPanel()->window(), app->window());
  EXPECT_NE(openEmojiPanel()->findChild<CharacterBudgetStrip*>("character-budget"), nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  f.settle();
  EXPECT_EQ(openEmojiPanel(), nullptr);
  delete app;
}

TEST(EmojiPanel, FavouritesToggleByRightClickAndShowAfterReopening) {
  Panel p;
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  p.click(QStringLiteral("emoji-category-animalsAndNature"));
  const auto* dog = emojiByGlyph("\U0001F436");
  ASSERT_NE(dog, nullptr);
  p.clickCell(QStringLiteral("emoji-grid"), QString::fromStdString(dog->unified), Qt::RightButton);
  waitUntil([&] { return !p.settings().characterFavourites.empty(); });
  EXPECT_EQ(p.settings().characterFavourites, (std::vector<std::string>{"\U0001F436"}));
  EXPECT_TRUE(p.f().composer().state().text.empty()) << "a right click inserts nothing";
  closeEmojiPanel();
  p.f().settle();
  p.open();
  p.click(QStringLiteral("emoji-category-favourites"));
  ASSERT_NE(p.inPanel("emoji-favourites"), nullptr);
  p.clickCell(QStringLiteral("emoji-grid"), QStringLiteral("\U0001F436"), Qt::RightButton);
  waitUntil([&] { return p.settings().characterFavourites.empty(); });
  EXPECT_NE(p.inPanel<QWidget>("character-empty"), nullptr);
}

// A visit to another tab comes back to the emoji list the user left, at the place they left it:
// a category, the favourites, and each list its own place.
TEST(EmojiPanel, AnotherTabAndBackKeepsTheListAndItsPlace) {
  Panel p;
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  const auto scrolled = [&](const QString& list) {
    auto* area = p.inPanel<QScrollArea>(list);
    return area ? area->verticalScrollBar()->value() : -1;
  };
  const auto visitSymbols = [&] {
    p.click(QStringLiteral("character-tab-symbols"));
    ASSERT_EQ(p.inPanel("emoji-tab"), nullptr);
    p.click(QStringLiteral("character-tab-emoji"));
  };
  // The control: with no recents the tab opens on the first category, at the top.
  const QString smileys = QStringLiteral("emoji-smileysAndEmotion-false");
  ASSERT_NE(p.inPanel<QScrollArea>(smileys), nullptr);
  EXPECT_EQ(scrolled(smileys), 0);

  p.click(QStringLiteral("emoji-category-animalsAndNature"));
  const QString animals = QStringLiteral("emoji-animalsAndNature-false");
  auto* area = p.inPanel<QScrollArea>(animals);
  ASSERT_NE(area, nullptr);
  ASSERT_GT(area->verticalScrollBar()->maximum(), 150);
  area->verticalScrollBar()->setValue(150);
  visitSymbols();
  ASSERT_NE(p.inPanel<QScrollArea>(animals), nullptr) << "the tab came back on its category";
  EXPECT_TRUE(p.inPanel<QAbstractButton>("emoji-category-animalsAndNature")->isChecked());
  EXPECT_EQ(scrolled(animals), 150);
  testing_support::saveScreenshot(renderZoomed(&p.f().window, QSize(1180, 900), 1.0),
                                  "emoji-panel-back-from-symbols", {false, 1180, 1.0});

  // The favourites view comes back too; the category keeps its own place beside it.
  const auto* dog = emojiByGlyph("\U0001F436");
  ASSERT_NE(dog, nullptr);
  p.clickCell(QStringLiteral("emoji-grid"), QString::fromStdString(dog->unified), Qt::RightButton);
  ASSERT_TRUE(waitUntil([&] { return !p.settings().characterFavourites.empty(); }));
  // Reaching the cell scrolled the list: it is left at its place again before the favourites.
  p.inPanel<QScrollArea>(animals)->verticalScrollBar()->setValue(150);
  p.click(QStringLiteral("emoji-category-favourites"));
  ASSERT_NE(p.inPanel<QScrollArea>("emoji-favourites"), nullptr);
  visitSymbols();
  EXPECT_NE(p.inPanel<QScrollArea>("emoji-favourites"), nullptr) << "the favourites came back";
  EXPECT_TRUE(p.inPanel<QAbstractButton>("emoji-category-favourites")->isChecked());
  p.click(QStringLiteral("emoji-category-animalsAndNature"));
  EXPECT_EQ(scrolled(animals), 150);
}

TEST(EmojiPanel, InsertsIntoTheThreadPartOrOtherFieldLastFocused) {
  Panel p;
  p.setPostText("First");
  p.f().composer().addPart();
  waitUntil([&] { return p.f().find<QTextEdit>("part-text-1") != nullptr; });
  auto* part = p.f().find<QTextEdit>("part-text-1");
  ASSERT_NE(part, nullptr);
  p.putCursorIn(part, 0);
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  p.search(QStringLiteral("grinning face"));
  p.clickCell(QStringLiteral("emoji-grid"), QStringLiteral("1F600"));
  ASSERT_EQ(p.f().composer().state().additionalParts.size(), 1u);
  EXPECT_EQ(p.f().composer().state().additionalParts[0], "\U0001F600");
  EXPECT_EQ(p.f().composer().state().text, "First");

  // Another field registered with the panel (the alt-text editor does so) gets what is picked
  // once the user clicks into it, while the panel stays open.
  auto* other = new QPlainTextEdit(&p.f().window);
  other->setPlainText(QStringLiteral("alt"));
  other->show();
  EmojiTargetField::attach(other);
  QTest::mouseClick(other->viewport(), Qt::LeftButton, {}, QPoint(60, 10));
  p.f().settle();
  ASSERT_NE(p.panel(), nullptr) << "a click into a text field keeps the panel open";
  p.clickCell(QStringLiteral("emoji-grid"), QStringLiteral("1F600"));
  EXPECT_EQ(other->toPlainText(), QStringLiteral("alt\U0001F600"));
  EXPECT_EQ(p.f().composer().state().additionalParts[0], "\U0001F600");
  delete other;
}

TEST(EmojiPanel, EscapeAndAClickOutsideCloseIt) {
  Panel p;
  p.open();
  QTest::keyClick(p.inPanel<QLineEdit>("emoji-search"), Qt::Key_Escape);
  p.f().settle();
  EXPECT_EQ(p.panel(), nullptr);
  p.open();
  QTest::mouseClick(p.f().screen, Qt::LeftButton, {}, QPoint(2, 2));
  p.f().settle();
  EXPECT_EQ(p.panel(), nullptr);
  p.open();
  QTest::mouseClick(p.f().find<QAbstractButton>("emoji-button"), Qt::LeftButton);
  p.f().settle();
  EXPECT_EQ(p.panel(), nullptr) << "the button closes what it opened";
}

TEST(EmojiPanel, PlacementOpensAboveNearTheBottomAndKeepsEightFromTheEdge) {
  struct Case {
    QSize window;
    QPoint button;
    QRect expected;
  } cases[] = {
      {{1180, 900}, {100, 100}, {100, 138, 380, 480}},   // below: top = 100 + 34 + 4
      {{1180, 700}, {100, 600}, {100, 116, 380, 480}},   // above: 600 − 480 − 4
      {{1180, 900}, {1100, 100}, {792, 138, 380, 480}},  // 8 from the right edge
      {{300, 400}, {10, 50}, {8, 8, 284, 384}},          // small window: clamped to its room
  };
  for (const auto& c : cases)
    EXPECT_EQ(emojiPanelGeometry(c.window, c.button, 34), c.expected)
        << c.button.x() << "," << c.button.y();
}

TEST(EmojiPanel, SymbolsAndKaomojiTabsInsertAndShareTheRecents) {
  Panel p;
  QTextEdit* text = p.text();
  p.putCursorIn(text, 0);
  p.open();
  p.click(QStringLiteral("character-tab-symbols"));
  EXPECT_EQ(p.inPanel<QLineEdit>("emoji-search")->placeholderText(),
            QStringLiteral("Search symbols"));
  p.click(QStringLiteral("symbols-group-arrows"));
  p.clickCell(QStringLiteral("symbols-grid"), QStringLiteral("\u2192"));
  EXPECT_EQ(p.f().composer().state().text, "\u2192");

  p.search(QStringLiteral("copyright"));
  p.clickCell(QStringLiteral("symbols-grid"), QStringLiteral("\u00A9"));
  EXPECT_EQ(p.f().composer().state().text, "\u2192\u00A9");

  p.search(QString());
  p.click(QStringLiteral("character-tab-kaomoji"));
  p.click(QStringLiteral("kaomoji-group-kaomoji:joy"));
  TextCell* first = nullptr;
  for (auto* cell : p.panel()->findChildren<TextCell*>())
    if (!first && cell->isVisibleTo(p.panel())) first = cell;
  ASSERT_NE(first, nullptr);
  const QString face = first->objectName().mid(QStringLiteral("text-cell-").size());
  QTest::mouseClick(first, Qt::LeftButton);
  p.f().settle();
  EXPECT_EQ(QString::fromStdString(p.f().composer().state().text),
            QStringLiteral("\u2192\u00A9") + face);

  p.click(QStringLiteral("kaomoji-group-build"));
  p.click(QStringLiteral("kaomoji-build-Arms-0"));  // "None"
  auto* kaomojiTab = qobject_cast<KaomojiTab*>(p.panel()->content());
  const QString built = kaomojiTab->built();
  EXPECT_EQ(p.inPanel<QLabel>("kaomoji-build-preview")->text(), built);
  p.click(QStringLiteral("kaomoji-build-insert"));
  EXPECT_TRUE(QString::fromStdString(p.f().composer().state().text).endsWith(built));
  waitUntil([&] { return p.settings().emojiRecents.size() == 4; });
  EXPECT_EQ(p.settings().emojiRecents.front(), built.toStdString());
  EXPECT_EQ(p.settings().emojiRecents.back(), "\u2192");

  // A new symbols tab lists what the other tabs picked under Recent.
  closeEmojiPanel();
  p.f().settle();
  p.open();
  p.click(QStringLiteral("character-tab-symbols"));
  p.click(QStringLiteral("symbols-group-recent"));
  auto* recent = p.inPanel<CharacterGrid>("symbols-grid");
  ASSERT_NE(recent, nullptr);
  EXPECT_GE(recent->indexOf(face), 0) << "the kaomoji shows under the symbols' Recent";
  EXPECT_EQ(recent->cells().size(), 4u);
}

TEST(EmojiPanel, TextStyleReplacesTheSelectedWordAndCountsPerNetwork) {
  Panel p;
  QTextEdit* text = p.text();
  p.setPostText("Hello world");
  text->setFocus();
  QTextCursor cursor = text->textCursor();
  cursor.setPosition(6);
  cursor.setPosition(11, QTextCursor::KeepAnchor);
  text->setTextCursor(cursor);
  p.f().settle();
  p.open();
  p.click(QStringLiteral("character-tab-textStyles"));
  auto* header = p.inPanel<QLabel>("text-styles-selection");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->property("fullText").toString(),
            QStringLiteral("Styles your selection: \"world\""));
  p.click(QStringLiteral("text-style-bold"));
  const std::string bold = glyph(U"\U0001D430\U0001D428\U0001D42B\U0001D425\U0001D41D");
  EXPECT_EQ(p.f().composer().state().text, "Hello " + bold);
  EXPECT_EQ(text->textCursor().position(), 6 + 10) << "the cursor lands after the styled word";
  EXPECT_TRUE(p.settings().emojiRecents.empty()) << "styled text is not a recent";

  // Nothing selected and nothing typed: the rows show the placeholder and do nothing.
  p.f().settle();
  auto* input = p.inPanel<QLineEdit>("text-styles-input");
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->isVisible());
  p.click(QStringLiteral("text-style-italic"));
  EXPECT_EQ(p.f().composer().state().text, "Hello " + bold);

  // "bubble" is a search word of the two circled styles; each is listed when its letters
  // draw here (this machine's fonts lack the small circled letters).
  p.search(QStringLiteral("bubble"));
  const TextStyles& styles = p.f().services->composer()->characters()->catalog()->textStyles();
  std::vector<QString> expected;
  for (const TextStyleKind kind : {TextStyleKind::circled, TextStyleKind::circledNegative}) {
    const auto parts = drawnParts({QString::fromStdString(styles.apply("AaZz09", kind))});
    if (std::all_of(parts.begin(), parts.end(),
                    [](const QString& c) { return characterDraws(c, 16); }))
      expected.push_back(QStringLiteral("text-style-") + QString::fromUtf8(enumName(kind).data()));
  }
  const auto rows = [&] {
    std::vector<QString> out;
    for (auto* row : p.panel()->findChildren<QAbstractButton*>())
      if (row->objectName().startsWith("text-style-") && row->isVisibleTo(p.panel()))
        out.push_back(row->objectName());
    return out;
  };
  waitUntil([&] { return rows() == expected; });
  EXPECT_EQ(rows(), expected);
  if (expected.empty()) {
    auto* empty = p.inPanel<QLabel>("character-empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), QStringLiteral("No styles found"));
  }
}

TEST(TextStyles, CutsLongSelectionsToFortyCharacters) {
  QString long41;
  for (int i = 0; i < 41; ++i) long41 += QStringLiteral("\U0001F44D\U0001F3FD");
  const QString cut = cutToCharacters(long41);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("\u2026")));
  EXPECT_EQ(cut.size(), 40 * 4 + 1);
  EXPECT_EQ(cutToCharacters(QStringLiteral("short")), QStringLiteral("short"));
}

TargetPreview limited(const std::string& id, const std::string& name,
                      std::optional<std::string> shortName, int max, CountingRule counting,
                      const std::string& text, std::vector<std::string> parts = {}) {
  TargetPreview preview;
  preview.account.id = id;
  preview.descriptor.displayName = name;
  preview.descriptor.shortName = std::move(shortName);
  preview.descriptor.text.maxLength = max;
  preview.descriptor.text.counting = counting;
  preview.variant.text = text;
  preview.variant.threadParts = std::move(parts);
  return preview;
}

TEST(CharacterBudget, ThreadsFirstThenLeastRoomAndOneCostPerWayOfCounting) {
  const std::string words(20, 'a');
  std::vector<TargetPreview> previews{
      limited("m", "Mastodon", std::nullopt, 500, CountingRule::graphemes, words),
      limited("b", "Bluesky", std::nullopt, 8, CountingRule::graphemes, words),
      limited("x", "X (Twitter)", "X", 10, CountingRule::weightedX, words, {"a", "b", "c"}),
      limited("t", "Threads", std::nullopt, 100, CountingRule::graphemes, words),
      limited("l", "Lemmy", std::nullopt, 50, CountingRule::utf16, words),
  };
  TargetPreview unlimited;
  unlimited.descriptor.displayName = "Blog";
  previews.insert(previews.begin() + 1, unlimited);
  BudgetCounter counter;
  const auto items = budgetItems(previews, counter);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(budgetItemText(items[0]), QStringLiteral("X 3-part thread"));
  EXPECT_EQ(budgetItemText(items[1]), QStringLiteral("Bluesky 12 over"));
  EXPECT_EQ(budgetItemText(items[2]), QStringLiteral("Lemmy 30 left"));
  EXPECT_EQ(budgetItemText(items[3]), QStringLiteral("Threads 80 left"));

  const auto rules = distinctRules(previews);
  ASSERT_EQ(rules.size(), 3u) << "Mastodon, Bluesky and Threads count alike";
  EXPECT_EQ(rules[0].label, QStringLiteral("Mastodon"));
  EXPECT_EQ(rules[1].label, QStringLiteral("X"));
  EXPECT_EQ(rules[2].label, QStringLiteral("Lemmy"));
}

TEST(CharacterBudget, StripUnderThePanelFollowsTheTyping) {
  Panel p;
  p.open();
  auto* strip = p.inPanel<CharacterBudgetStrip>("character-budget");
  ASSERT_NE(strip, nullptr) << "the editor card's panel carries the strip";
  waitUntil([&] { return !strip->items().empty(); });
  const int before = strip->items().front().remaining;
  p.f().composer().setText("Twelve chars");
  waitUntil([&] { return !strip->items().empty() && strip->items().front().remaining != before; });
  EXPECT_EQ(strip->items().front().remaining, before - 12);
  EXPECT_TRUE(strip->text().contains(QStringLiteral(" left")));
  EXPECT_LE(strip->text().count(QStringLiteral("  \u00B7  ")), 3) << "four items at most";
}

// ---- Keyboard and screen readers -------------------------------------------------------------

// The visible grid named `name` in the open panel.
CharacterGrid* shownGrid(Panel& p, const QString& name) {
  return p.inPanel<CharacterGrid>(name);
}

int columnsOf(const CharacterGrid* grid) {
  int columns = 0;
  while (columns < static_cast<int>(grid->cells().size()) && grid->cellRect(columns).y() == 0)
    ++columns;
  return columns;
}

// Whether two colours are the same but for anti-aliasing.
bool sameColour(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <=
         24;
}

// Presses `key` where the focus is, as a keyboard does.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr);
  QTest::keyClick(focused, key, modifiers);
  QApplication::processEvents();
}

TEST(EmojiGridKeys, TabAndArrowsReachACellAndReturnInsertsIt) {
  Panel p;
  p.setPostText("Hi ");
  p.putCursorIn(p.text(), 3);
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  p.click(QStringLiteral("emoji-category-smileysAndEmotion"));
  CharacterGrid* grid = shownGrid(p, "emoji-grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->focusPolicy() & Qt::TabFocus, Qt::TabFocus);

  // Tab from the last category button lands on the grid, not on the scroll area around it.
  auto* flags = p.inPanel<QAbstractButton>("emoji-category-flags");
  ASSERT_NE(flags, nullptr);
  flags->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), grid)
      << QApplication::focusWidget()->metaObject()->className();
  EXPECT_EQ(grid->current(), 0) << "the first cell in view becomes current";

  const int count = static_cast<int>(grid->cells().size());
  const int cols = columnsOf(grid);
  ASSERT_GT(cols, 2);
  const int page = std::max(1, grid->parentWidget()->parentWidget()->height() / 44) * cols;
  struct Step {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int expected;
  };
  const std::vector<Step> steps{
      {Qt::Key_Right, Qt::NoModifier, 1},
      {Qt::Key_Down, Qt::NoModifier, 1 + cols},
      {Qt::Key_Left, Qt::NoModifier, cols},
      {Qt::Key_Left, Qt::NoModifier, cols - 1},  // to the end of the row above
      {Qt::Key_Home, Qt::NoModifier, 0},
      {Qt::Key_Up, Qt::NoModifier, 0},  // nothing above the first row
      {Qt::Key_End, Qt::NoModifier, cols - 1},
      {Qt::Key_PageDown, Qt::NoModifier, cols - 1 + page},
      {Qt::Key_PageUp, Qt::NoModifier, cols - 1},
      {Qt::Key_End, Qt::ControlModifier, count - 1},
      {Qt::Key_Down, Qt::NoModifier, count - 1},
      {Qt::Key_Home, Qt::ControlModifier, 0},
      {Qt::Key_Right, Qt::NoModifier, 1},
      {Qt::Key_Right, Qt::NoModifier, 2},
  };
  for (const auto& step : steps) {
    press(step.key, step.modifiers);
    EXPECT_EQ(grid->current(), step.expected)
        << QKeySequence(step.key | step.modifiers).toString().toStdString();
  }
  EXPECT_TRUE(grid->hasFocus());

  // The current cell carries the focus ring, drawn only while the grid has the focus.
  const QRect cell = grid->cellRect(2);
  const QPoint onRing(cell.left() + 1, cell.center().y());
  const QColor accent = currentTheme().tl.accent;
  const auto ringPixel = [&] {
    return grid->grab().toImage().pixelColor(onRing * grid->devicePixelRatioF());
  };
  EXPECT_TRUE(sameColour(ringPixel(), accent));
  p.inPanel<QLineEdit>("emoji-search")->setFocus(Qt::BacktabFocusReason);
  p.f().settle();
  EXPECT_FALSE(sameColour(ringPixel(), accent)) << "no ring without the focus";
  grid->setFocus(Qt::TabFocusReason);
  p.f().settle();
  EXPECT_EQ(grid->current(), 2) << "the grid keeps its cell while the focus is away";

  const QString third = grid->cells()[2].text;
  press(Qt::Key_Return);
  p.f().settle();
  EXPECT_EQ(QString::fromStdString(p.f().composer().state().text), QStringLiteral("Hi ") + third);
  EXPECT_TRUE(p.text()->hasFocus()) << "as after a click, the text gets the focus back";
  ASSERT_TRUE(waitUntil([&] { return !p.settings().emojiRecents.empty(); }));
  EXPECT_EQ(QString::fromStdString(p.settings().emojiRecents.front()), third);

  // Down from the search field goes straight to the results; Space picks too.
  p.search(QStringLiteral("grinning face"));
  press(Qt::Key_Down);
  CharacterGrid* results = shownGrid(p, "emoji-grid");
  ASSERT_NE(results, nullptr);
  ASSERT_TRUE(results->hasFocus());
  EXPECT_EQ(results->cells()[0].identity, QStringLiteral("1F600"));
  press(Qt::Key_Space);
  p.f().settle();
  EXPECT_EQ(QString::fromStdString(p.f().composer().state().text),
            QStringLiteral("Hi ") + third + QStringLiteral("\U0001F600"));
}

TEST(EmojiGridKeys, ShiftF10AndTheMenuKeyToggleTheFavouriteAndKeepTheFocus) {
  Panel p;
  p.putCursorIn(p.text(), 0);
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  p.click(QStringLiteral("emoji-category-animalsAndNature"));
  const auto* dog = emojiByGlyph("\U0001F436");
  ASSERT_NE(dog, nullptr);
  const QString identity = QString::fromStdString(dog->unified);
  CharacterGrid* grid = shownGrid(p, "emoji-grid");
  ASSERT_NE(grid, nullptr);
  grid->setFocus(Qt::TabFocusReason);
  grid->setCurrent(grid->indexOf(identity));
  p.f().settle();

  press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return !p.settings().characterFavourites.empty(); }));
  EXPECT_EQ(p.settings().characterFavourites, (std::vector<std::string>{"\U0001F436"}));
  EXPECT_TRUE(p.f().composer().state().text.empty()) << "the toggle inserts nothing";

  // The grid is built anew with the badge; the focus stays on the same cell.
  CharacterGrid* rebuilt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    rebuilt = shownGrid(p, "emoji-grid");
    return rebuilt && rebuilt != grid && rebuilt->hasFocus();
  }));
  EXPECT_EQ(rebuilt->current(), rebuilt->indexOf(identity));
  EXPECT_TRUE(rebuilt->cells()[static_cast<std::size_t>(rebuilt->current())].favourite);

  press(Qt::Key_Menu);
  ASSERT_TRUE(waitUntil([&] { return p.settings().characterFavourites.empty(); }));
  ASSERT_TRUE(waitUntil([&] {
    auto* again = shownGrid(p, "emoji-grid");
    return again && again != rebuilt && again->hasFocus();
  }));
  EXPECT_EQ(shownGrid(p, "emoji-grid")->current(), shownGrid(p, "emoji-grid")->indexOf(identity));
}

TEST(EmojiGridAccessibility, OneNamedItemPerCellWithPressAndFavouriteActions) {
  Panel p;
  p.putCursorIn(p.text(), 0);
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  p.click(QStringLiteral("emoji-category-smileysAndEmotion"));
  CharacterGrid* grid = shownGrid(p, "emoji-grid");
  ASSERT_NE(grid, nullptr);
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::List);
  EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Smileys & Emotion emoji"));
  ASSERT_EQ(list->childCount(), static_cast<int>(grid->cells().size()));
  for (const int i : {0, 1, list->childCount() - 1}) {
    QAccessibleInterface* item = list->child(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    EXPECT_EQ(item->text(QAccessible::Name), grid->cells()[static_cast<std::size_t>(i)].label);
    EXPECT_EQ(item->parent(), list);
    EXPECT_EQ(list->indexOfChild(item), i);
    EXPECT_EQ(list->child(i), item) << "the same item each time it is asked for";
    EXPECT_EQ(item->rect().size(), grid->cellRect(i).size());
  }
  EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("grinning face"));
  QAccessibleActionInterface* actions = list->child(1)->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::pressAction(),
                                                 QStringLiteral("Add to favourites")}));

  // Moving the current cell moves the focus a screen reader reads among the items. (The event
  // that tells it so reaches no listener on the offscreen platform, which has no bridge.)
  grid->setFocus(Qt::TabFocusReason);
  p.f().settle();
  EXPECT_EQ(list->focusChild(), list->child(0));
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  EXPECT_EQ(list->focusChild(), list->child(2));
  EXPECT_TRUE(list->child(2)->state().focused);
  EXPECT_FALSE(list->child(1)->state().focused);

  // The favourite action stores it; the rebuilt grid's item offers to take it out again.
  const std::string second = grid->cells()[1].text.toStdString();
  actions->doAction(QStringLiteral("Add to favourites"));
  ASSERT_TRUE(waitUntil([&] { return !p.settings().characterFavourites.empty(); }));
  EXPECT_EQ(p.settings().characterFavourites, (std::vector<std::string>{second}));
  CharacterGrid* rebuilt = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    rebuilt = shownGrid(p, "emoji-grid");
    return rebuilt && rebuilt != grid;
  }));
  QAccessibleInterface* again = QAccessible::queryAccessibleInterface(rebuilt);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->child(1)->actionInterface()->actionNames().value(1),
            QStringLiteral("Remove from favourites"));

  // Press inserts the cell as a click does.
  again->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  p.f().settle();
  EXPECT_EQ(p.f().composer().state().text, "\U0001F600");

  // A kaomoji cell has the same favourite action, and the menu key toggles it too.
  p.click(QStringLiteral("character-tab-kaomoji"));
  p.click(QStringLiteral("kaomoji-group-kaomoji:joy"));
  TextCell* face = nullptr;
  for (auto* cell : p.panel()->findChildren<TextCell*>())
    if (!face && cell->isVisibleTo(p.panel())) face = cell;
  ASSERT_NE(face, nullptr);
  QAccessibleInterface* button = QAccessible::queryAccessibleInterface(face);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->actionInterface()->actionNames().value(1), QStringLiteral("Add to favourites"));
  const std::string faceText =
      face->objectName().mid(QStringLiteral("text-cell-").size()).toStdString();
  face->setFocus(Qt::TabFocusReason);
  press(Qt::Key_Menu);
  ASSERT_TRUE(waitUntil([&] { return p.settings().characterFavourites.size() == 2; }));
  EXPECT_EQ(p.settings().characterFavourites.front(), faceText);
}

TEST(SymbolsGridKeys, TheDetailsBarFollowsTheKeyboard) {
  Panel p;
  p.putCursorIn(p.text(), 0);
  p.open();
  p.click(QStringLiteral("character-tab-symbols"));
  p.click(QStringLiteral("symbols-group-arrows"));
  CharacterGrid* grid = shownGrid(p, "symbols-grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(grid)->text(QAccessible::Name),
            QStringLiteral("Arrows"));
  const auto detailsName = [&] {
    auto* label = p.inPanel<QLabel>("symbols-details-name");
    return label ? label->text() : QString();
  };
  EXPECT_EQ(detailsName(), QString()) << "nothing shown before pointing or focusing";
  grid->setFocus(Qt::TabFocusReason);
  p.f().settle();
  EXPECT_EQ(detailsName(), grid->cells()[0].label);
  press(Qt::Key_Right);
  p.f().settle();
  EXPECT_EQ(detailsName(), grid->cells()[1].label);
  auto* codes = p.inPanel<QLabel>("symbols-details-codes");
  ASSERT_NE(codes, nullptr);
  EXPECT_TRUE(codes->text().startsWith(QStringLiteral("U+"))) << codes->text().toStdString();

  // Shift+F10 stores the symbol and the details bar's star says so.
  const QString symbol = grid->cells()[1].text;
  press(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_TRUE(waitUntil([&] { return !p.settings().characterFavourites.empty(); }));
  EXPECT_EQ(QString::fromStdString(p.settings().characterFavourites.front()), symbol);
  ASSERT_TRUE(waitUntil([&] {
    auto* star = p.inPanel<QAbstractButton>("symbols-details-star");
    return star && star->toolTip() == QStringLiteral("Remove from favourites");
  }));
  ASSERT_TRUE(waitUntil([&] {
    auto* g = shownGrid(p, "symbols-grid");
    return g && g->hasFocus();
  }));
  press(Qt::Key_Return);
  p.f().settle();
  EXPECT_EQ(QString::fromStdString(p.f().composer().state().text), symbol);
}

// A block shows a grid per section; Down from the last row goes on into the next section's grid
// in the same column, and Up comes back.
TEST(SymbolsGridKeys, DownAndUpCrossFromSectionToSection) {
  Panel p;
  p.putCursorIn(p.text(), 0);
  p.open();
  p.click(QStringLiteral("character-tab-symbols"));
  auto* menu = p.inPanel<AnchoredMenuButton>("symbols-groups");
  ASSERT_NE(menu, nullptr);
  Q_EMIT menu->picked(QStringLiteral("block:Arrows"));
  p.f().settle();
  std::vector<CharacterGrid*> grids;
  for (auto* g : p.panel()->findChildren<CharacterGrid*>("symbols-grid"))
    if (g->isVisibleTo(p.panel())) grids.push_back(g);
  ASSERT_GE(grids.size(), 2u);
  CharacterGrid* first = grids[0];
  CharacterGrid* second = grids[1];
  ASSERT_LT(first->y(), second->y());
  EXPECT_EQ(QAccessible::queryAccessibleInterface(first)->text(QAccessible::Name),
            QStringLiteral("Simple arrows"));
  const int cols = columnsOf(first);
  const int count = static_cast<int>(first->cells().size());
  ASSERT_GT(count, cols) << "the first section takes more than one row";
  const int lastRowStart = (count - 1) / cols * cols;

  // Down from the last cell lands in its column of the next grid's first row.
  first->setFocus(Qt::TabFocusReason);
  p.f().settle();
  first->setCurrent(count - 1);
  press(Qt::Key_Down);
  ASSERT_TRUE(second->hasFocus());
  EXPECT_EQ(second->current(), (count - 1) % cols);
  auto* name = p.inPanel<QLabel>("symbols-details-name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), second->cells()[static_cast<std::size_t>(second->current())].label);

  // Up from the fourth column goes to that column of the last row above, or the row's last cell
  // when the row is shorter.
  second->setCurrent(3);
  press(Qt::Key_Up);
  ASSERT_TRUE(first->hasFocus());
  EXPECT_EQ(first->current(), std::min(count - 1, lastRowStart + 3));
}

// The chosen swatch's ring and the keyboard's focus ring are both seen, with a gap between.
TEST(EmojiPanel, ToneSwatchFocusRingStaysApartFromTheChosenRing) {
  Panel p;
  p.putCursorIn(p.text(), 0);
  p.open();
  p.click(QStringLiteral("character-tab-emoji"));
  auto* chosen = p.inPanel<QAbstractButton>("emoji-tone-0");
  ASSERT_NE(chosen, nullptr);
  ASSERT_TRUE(chosen->isChecked());
  chosen->setFocus(Qt::TabFocusReason);
  p.f().settle();
  ASSERT_TRUE(chosen->hasFocus());
  const QImage image = chosen->grab().toImage();
  const double ratio = chosen->devicePixelRatioF();
  const int middle = chosen->height() / 2;
  const QColor accent = currentTheme().tl.accent;
  const auto at = [&](int x) { return image.pixelColor(QPoint(x, middle) * ratio); };
  EXPECT_TRUE(sameColour(at(1), accent)) << "the focus ring";
  EXPECT_FALSE(sameColour(at(3), accent)) << "the gap";
  EXPECT_TRUE(sameColour(at(5), accent)) << "the chosen ring";
  EXPECT_TRUE(sameColour(at(chosen->width() - 2), accent));
  EXPECT_FALSE(sameColour(at(chosen->width() - 4), accent));
}

TEST(EmojiPanel, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    Panel p(width, 900);
    p.setPostText("Hello world, this is a post with a few words in it.");
    p.open();
    for (const CharacterTab tab : {CharacterTab::emoji, CharacterTab::symbols,
                                   CharacterTab::kaomoji, CharacterTab::textStyles}) {
      p.panel()->setTab(tab);
      p.f().settle();
      if (tab == CharacterTab::symbols) p.click(QStringLiteral("symbols-group-popular"));
      if (tab == CharacterTab::kaomoji) p.click(QStringLiteral("kaomoji-group-kaomoji:joy"));
      if (auto* input = p.inPanel<QLineEdit>("text-styles-input"))
        input->setText(QStringLiteral("Sunday"));
      p.f().settle();
      // The grids are shown as the keyboard leaves them: a cell of the second row current.
      CharacterGrid* grid =
          p.inPanel<CharacterGrid>(tab == CharacterTab::emoji ? QStringLiteral("emoji-grid")
                                                              : QStringLiteral("symbols-grid"));
      if (tab == CharacterTab::emoji || tab == CharacterTab::symbols) {
        ASSERT_NE(grid, nullptr);
        grid->setFocus(Qt::TabFocusReason);
        p.f().settle();
        press(Qt::Key_Down);
        press(Qt::Key_Right);
        p.f().settle();
        // Drawn at the window's own size first, where the cell is.
        const QImage plain = renderZoomed(&p.f().window, QSize(width, 900), 1.0);
        const QRect cell = grid->cellRect(grid->current());
        const QPoint onRing =
            grid->mapTo(&p.f().window, QPoint(cell.left() + 1, cell.center().y()));
        EXPECT_TRUE(sameColour(plain.pixelColor(onRing), currentTheme().tl.accent))
            << "the focused cell's ring shows in the picture at " << width << " wide";
      }
      const QImage shot = renderZoomed(&p.f().window, QSize(width, 900), setting.zoom);
      testing_support::saveScreenshot(
          shot, QStringLiteral("emoji-panel-") + QString::fromUtf8(enumName(tab).data()), setting);
      testing_support::expectThemeBrightness(shot, setting.dark);
      ASSERT_NE(p.panel(), nullptr);
      EXPECT_TRUE(p.f().window.rect().contains(p.panel()->geometry()))
          << "the panel lies inside the window";
      EXPECT_EQ(p.panel()->tab(), tab);
    }
  });
}

// Keyboard users see which of the panel's painted buttons holds the focus, and the search field
// is named for the tab it searches.
TEST(EmojiPanel, PaintedButtonsShowTheKeyboardFocusAndTheSearchIsNamed) {
  Panel p;
  p.putCursorIn(p.text(), 0);
  p.open();
  const auto startsWith = [](const char* prefix) {
    return [prefix](QWidget* w) { return w->objectName().startsWith(QLatin1String(prefix)); };
  };
  struct Case {
    const char* what;
    QString tab;
    QString search;  // typed first, where the button shows only with results
    std::function<bool(QWidget*)> matches;
    QString searchName;
  };
  const std::vector<Case> cases{
      {"tab button", "character-tab-emoji", {}, startsWith("character-tab-"), "Search emoji"},
      {"category button", "character-tab-emoji", {}, startsWith("emoji-category-"), "Search emoji"},
      {"tone swatch", "character-tab-emoji", "thumbs up", startsWith("emoji-tone-"),
       "Search emoji"},
      {"group chip",
       "character-tab-symbols",
       {},
       [](QWidget* w) { return qobject_cast<GroupChip*>(w) != nullptr; },
       "Search symbols"},
      {"text cell",
       "character-tab-kaomoji",
       {},
       [](QWidget* w) { return qobject_cast<TextCell*>(w) != nullptr; },
       "Search kaomoji"},
      {"style row", "character-tab-textStyles", {}, startsWith("text-style-"), "Search styles"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p.click(c.tab);
    // The kaomoji tab opens on the group last shown, which an earlier test may have left on
    // "Build your own", where there are no cells.
    if (c.tab == QStringLiteral("character-tab-kaomoji"))
      p.click(QStringLiteral("kaomoji-group-kaomoji:joy"));
    p.search(c.search);
    auto* search = p.inPanel<QLineEdit>("emoji-search");
    ASSERT_NE(search, nullptr);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(search);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), c.searchName);

    QWidget* button = nullptr;
    for (auto* w : p.panel()->findChildren<QAbstractButton*>())
      if (!button && c.matches(w) && w->isVisibleTo(p.panel()) && w->focusPolicy() & Qt::TabFocus)
        button = w;
    ASSERT_NE(button, nullptr);
    search->setFocus(Qt::TabFocusReason);
    p.f().settle();
    const QImage before = button->grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    p.f().settle();
    ASSERT_TRUE(button->hasFocus());
    EXPECT_NE(button->grab().toImage(), before) << button->objectName().toStdString();
  }
}

}  // namespace
}  // namespace tolvara
