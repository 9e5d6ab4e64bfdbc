// The article editor on the real compose screen, driven as a user would: switching the post into
// an article, typing blocks with markup, adding headings, lists and photos, moving blocks by keys
// and by dragging, removing them, the block bodies and the post's files, and switching back
// without losing a word. Every step is checked on the composer's article document.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <map>

#include "article/article_text.h"
#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "compose/thread_from_fixture.h"
#include "state/app_services.h"
#include "state/composer/composer_previews.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "support/layout_requests.h"
#include "support/open_guide.h"
#include "support/readable_in_theme.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "ui/compose/article_block_row.h"
#include "ui/compose/article_editor.h"
#include "ui/compose/article_fields.h"
#include "ui/compose/article_markup.h"
#include "ui/compose/article_preview.h"
#include "ui/compose/editor_card.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::waitUntil;
using testing_support::whenModal;

struct Article {
  explicit Article(int width = 1180, int height = 900, ComposeScreenHooks hooks = {})
      : f(hooksFor(std::move(hooks)), width, height) {}
  // The screen asks for the article widgets while the fixture is being built, once its
  // services exist.
  ComposeScreenHooks hooksFor(ComposeScreenHooks hooks = {}) {
    installArticleSheets(hooks.sheets, *this);
    return hooks;
  }
  static void installArticleSheets(ComposerSheetHooks& sheets, Article& a) {
    sheets.articlePreview = [&a](QWidget* parent, const std::string& accountId) -> QWidget* {
      return new ArticlePreviewSection(*a.f.services, accountId, parent);
    };
    sheets.articleModeSwitch = [&a](QWidget* parent) -> QWidget* {
      return new ArticleModeSwitch(*a.f.services, false, parent);
    };
    sheets.articleEditor = [&a](QWidget* parent, const ComposerSheetHooks& hooks,
                                MediaFilePicker pick) -> QWidget* {
      return new ArticleEditor(*a.f.services, std::move(pick), hooks, parent);
    };
  }
  ComposeFixture f;

  void settle() {
    f.settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.settle();
  }
  ArticleEditor* editor() { return f.find<ArticleEditor>("article-editor"); }
  const ArticleDocument& doc() {
    static const ArticleDocument none;
    const auto& article = f.composer().state().article;
    return article ? *article : none;
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& b : doc().blocks) out.push_back(b.id());
    return out;
  }
  std::vector<ArticleBlockType> types() {
    std::vector<ArticleBlockType> out;
    for (const auto& b : doc().blocks) out.push_back(b.type());
    return out;
  }
  std::string markup(std::size_t i) { return articleBlockMarkup(doc().blocks.at(i)).value_or(""); }
  ArticleTextField* text(const std::string& id) {
    return f.find<ArticleTextField>(QString("article-text-") + QString::fromStdString(id));
  }
  void click(const QString& name) {
    auto* b = f.find<QAbstractButton>(name);
    ASSERT_NE(b, nullptr) << name.toStdString();
    ASSERT_TRUE(b->isVisible()) << name.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  // Opens a menu by its button and picks the entry named `entry`.
  void menu(const QString& button, const QString& entry) {
    click(button);
    QMenu* open = nullptr;
    for (auto* m : f.window.findChildren<QMenu*>())
      if (m->isVisible()) open = m;
    ASSERT_NE(open, nullptr) << button.toStdString();
    QAction* chosen = nullptr;
    for (auto* a : open->actions())
      if (a->objectName() == entry) chosen = a;
    ASSERT_NE(chosen, nullptr) << entry.toStdString();
    open->close();
    chosen->trigger();
    settle();
  }
  void typeInto(const std::string& id, const QString& keys) {
    auto* field = text(id);
    ASSERT_NE(field, nullptr) << id;
    field->setFocus();
    QTest::keyClicks(field, keys);
    settle();
  }
  void key(const std::string& id, Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    auto* field = text(id);
    ASSERT_NE(field, nullptr) << id;
    field->setFocus();
    QTest::keyClick(field, k, mods);
    settle();
  }
  void enterArticle() {
    auto* toArticle = f.find<QAbstractButton>("article-mode-article");
    ASSERT_NE(toArticle, nullptr);
    if (toArticle->isVisible()) {
      QTest::mouseClick(toArticle, Qt::LeftButton);
    } else {
      f.composer().enterArticleMode();  // no chosen network takes articles in this setup
    }
    settle();
    ASSERT_TRUE(f.composer().state().article.has_value());
  }
};

// The article editor is made when the post first becomes an article, in its place under the
// plain editor and holding what was written; a screen opened on an article shows it at once.
TEST(ArticleEditor, MadeWhenThePostFirstBecomesAnArticle) {
  Article a;
  a.f.composer().setText("Hello there");
  a.settle();
  EXPECT_EQ(a.editor(), nullptr) << "a plain post needs no article editor";
  a.enterArticle();
  ArticleEditor* made = a.editor();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->isVisible());
  QWidget* plain = a.f.screen->editor();
  ASSERT_NE(plain->parentWidget(), nullptr);
  auto* column = qobject_cast<QBoxLayout*>(plain->parentWidget()->layout());
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->indexOf(made), column->indexOf(plain) + 1);
  ASSERT_EQ(a.doc().blocks.size(), 1u);
  ASSERT_NE(a.text(a.ids()[0]), nullptr);
  EXPECT_EQ(a.text(a.ids()[0])->text(), QString("Hello there"));

  a.click("article-mode-post");
  a.enterArticle();
  EXPECT_EQ(a.editor(), made) << "the editor made once is kept";

  QWidget other;
  auto* layout = new QVBoxLayout(&other);
  auto* second = new ComposeScreen(*a.f.services, std::nullopt, a.hooksFor(), &other);
  layout->addWidget(second);
  other.resize(1180, 900);
  other.show();
  a.settle();
  auto* shown = second->findChild<ArticleEditor*>("article-editor");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_FALSE(second->editor()->isVisible());
}

TEST(ArticleEditor, WritingAnArticleBlockByBlockKeepsTheDocumentInStep) {
  Article a;
  a.f.composer().setText("Hello");
  a.settle();
  a.enterArticle();
  ASSERT_NE(a.editor(), nullptr);
  EXPECT_TRUE(a.editor()->isVisible());
  EXPECT_FALSE(a.f.screen->editor()->isVisible());
  ASSERT_EQ(a.doc().blocks.size(), 1u);
  const std::string first = a.ids()[0];

  // Markup typed at the end of the first paragraph.
  a.text(first)->moveCursor(QTextCursor::End);
  a.typeInto(first, " **world**");
  EXPECT_EQ(a.markup(0), "Hello **world**");
  const auto* p = a.doc().blocks[0].as<ArticleParagraph>();
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->spans.size(), 2u);
  EXPECT_TRUE(p->spans[1].bold());
  EXPECT_EQ(p->spans[1].text, "world");

  // Return splits the paragraph; the new one takes the focus.
  a.key(first, Qt::Key_Return);
  ASSERT_EQ(a.doc().blocks.size(), 2u);
  const std::string second = a.ids()[1];
  EXPECT_EQ(a.editor()->currentBlock(), second);
  ASSERT_TRUE(waitUntil([&] { return a.text(second) && a.text(second)->hasFocus(); }));
  QTest::keyClicks(a.text(second), "Second *part*");
  a.settle();
  EXPECT_EQ(a.markup(1), "Second *part*");

  // A heading from the format bar's add menu lands after the current block.
  a.menu("article-add-block-bar", "article-add-heading-bar");
  ASSERT_EQ(a.types(), (std::vector{ArticleBlockType::paragraph, ArticleBlockType::paragraph,
                                    ArticleBlockType::heading}));
  const std::string heading = a.ids()[2];
  ASSERT_TRUE(waitUntil([&] { return a.text(heading) && a.text(heading)->hasFocus(); }));
  QTest::keyClicks(a.text(heading), "Chapter one");
  a.settle();
  EXPECT_EQ(a.markup(2), "Chapter one");
  EXPECT_EQ(a.doc().blocks[2].as<ArticleHeading>()->level, 2);

  // A list from the card's add button: Return makes items, Return on an empty last line ends it.
  a.menu("article-add-block", "article-add-list");
  const std::string list = a.ids().back();
  ASSERT_EQ(a.doc().blockById(list)->type(), ArticleBlockType::list);
  a.typeInto(list, "eggs");
  a.key(list, Qt::Key_Return);
  QTest::keyClicks(a.text(list), "milk");
  a.key(list, Qt::Key_Return);
  ASSERT_EQ(a.doc().blockById(list)->as<ArticleList>()->items.size(), 3u);
  a.key(list, Qt::Key_Return);
  EXPECT_EQ(a.doc().blockById(list)->as<ArticleList>()->items.size(), 2u);
  EXPECT_EQ(a.doc().blocks.back().type(), ArticleBlockType::paragraph);
  EXPECT_EQ(a.editor()->currentBlock(), a.ids().back());

  // Switching back to a plain post keeps every word, and coming back restores the blocks.
  const ArticleDocument written = a.doc();
  a.click("article-mode-post");
  ASSERT_FALSE(a.f.composer().state().article.has_value());
  EXPECT_TRUE(a.f.screen->editor()->isVisible());
  EXPECT_FALSE(a.editor()->isVisible());
  const std::string plain = a.f.composer().state().text;
  for (const char* word : {"Hello", "world", "Second", "Chapter one", "eggs", "milk"})
    EXPECT_NE(plain.find(word), std::string::npos) << word;
  a.enterArticle();
  EXPECT_EQ(a.doc().blocks, written.blocks);
  EXPECT_EQ(a.text(heading)->text(), QString("Chapter one"));
}

TEST(ArticleEditor, AKeyPressLeavesTheNetworksPreviewsToTheEventLoop) {
  // Every network's version of a long article takes far longer to build than a key press may
  // take, so nothing on the screen (mode switch, versions panel, sign-in warning) reads the
  // previews while the key is handled; they catch up in the next turn of the event loop.
  Article a;
  a.f.composer().setText("Hello");
  a.settle();
  a.enterArticle();
  const std::string first = a.ids()[0];
  auto* field = a.text(first);
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  a.settle();
  ASSERT_TRUE(a.f.previews().current());
  QTest::keyClick(field, Qt::Key_X);
  EXPECT_EQ(a.markup(0), "Hellox");
  EXPECT_FALSE(a.f.previews().current());
  // The key waits for the typing pause.
  ASSERT_TRUE(waitUntil([&] { return a.f.previews().current(); }));
}

// Words typed into an article's blocks and fields reach the previews once typing pauses, as the
// short post's do, so a key does not build every network's version of the article again; what
// changes the article's shape (a block split, moved or removed, a mark set by its keys) shows at
// once. The composer holds every key at once either way.
TEST(ArticleEditor, TypedWordsWaitForThePauseAndChangesOfShapeShowAtOnce) {
  Article a;
  a.f.composer().setText("Hello\n\nThere");
  a.settle();
  a.enterArticle();
  ASSERT_EQ(a.ids().size(), 2u);
  const std::string first = a.ids()[0];
  a.editor()->addBlock(ArticleNewBlock::embed);
  a.settle();
  ASSERT_EQ(a.types().back(), ArticleBlockType::embed);
  const std::string embed = a.ids().back();
  ComposerPreviews& previews = a.f.previews();
  const auto typeInto = [&](const char* name, const QString& keys) {
    auto* field = a.f.find<QWidget>(name);
    ASSERT_NE(field, nullptr) << name;
    field->setFocus();
    QTest::keyClicks(field, keys);
  };
  const auto atEndOf = [&](const std::string& id) {
    a.text(id)->setFocus();
    a.text(id)->moveCursor(QTextCursor::End);
  };
  struct Case {
    const char* name;
    bool waits;  // for the typing pause
    std::function<void()> act;
    std::function<bool()> done;  // the composer holds the change
  };
  const Case cases[] = {
      {"Return splits a paragraph", false,
       [&] {
         atEndOf(first);
         QTest::keyClick(a.text(first), Qt::Key_Return);
       },
       [&] { return a.ids().size() == 4u; }},
      {"a key in a paragraph", true,
       [&] {
         atEndOf(first);
         QTest::keyClick(a.text(first), Qt::Key_X);
       },
       [&] { return a.markup(0) == "Hellox"; }},
      {"a mark by its keys", false,
       [&] {
         atEndOf(first);
         a.text(first)->setSelectionRange(0, 5);
         QTest::keyClick(a.text(first), Qt::Key_B, Qt::ControlModifier);
       },
       [&] { return a.markup(0) == "**Hello**x"; }},
      {"a block moved by its keys", false,
       [&] {
         atEndOf(a.ids()[1]);
         QTest::keyClick(a.text(a.ids()[1]), Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
       },
       [&] { return a.ids()[0] != first; }},
      {"an empty block removed by Backspace", false,
       [&] {
         atEndOf(a.ids()[0]);
         QTest::keyClick(a.text(a.ids()[0]), Qt::Key_Backspace);
       },
       [&] { return a.ids().size() == 3u; }},
      {"an embed's address", true, [&] { typeInto(("article-url-" + embed).c_str(), "h"); },
       [&] { return a.doc().blockById(embed)->as<ArticleEmbed>()->url == "h"; }},
      {"the title", true, [&] { typeInto("article-title", "T"); },
       [&] { return a.f.composer().state().title == "T"; }},
      {"the subtitle", true, [&] { typeInto("article-subtitle", "S"); },
       [&] { return a.doc().subtitle == "S"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts once the keys before it have been shown and typing has paused.
    ASSERT_TRUE(waitUntil([&] { return previews.current() && !previews.typing(); }));
    a.settle();
    ASSERT_TRUE(previews.current());
    int signals = 0;
    qint64 firstAt = -1;
    QElapsedTimer since;
    const auto counting = QObject::connect(&previews, &ComposerPreviews::changed, [&] {
      if (signals++ == 0) firstAt = since.elapsed();
    });
    since.start();
    c.act();
    EXPECT_TRUE(c.done()) << "the composer does not hold the change";
    if (c.waits) {
      EXPECT_GT(previews.untilQuietFor(60000), 0) << "not counted as typed";
      bool early = previews.current();  // built before the pause, by a read
      ASSERT_TRUE(waitUntil([&] {
        early = early || (signals == 0 && previews.current());
        return signals > 0;
      }));
      EXPECT_FALSE(early) << "the previews were built before the pause";
      // The pause is timed from the key, and never ends early.
      EXPECT_GE(firstAt, ComposerPreviews::kTypingPauseMs) << "the previews did not wait";
    } else {
      QCoreApplication::processEvents();
      EXPECT_EQ(signals, 1) << "the previews waited";
      EXPECT_TRUE(previews.current());
    }
    QObject::disconnect(counting);
  }
}

TEST(ArticleEditor, AfterTypingThePreviewsAreWhatABuildFromScratchMakes) {
  // Keys reuse what the keys before them worked out (paragraphs of the article already read,
  // networks that can show no card): once the event loop is idle, nothing shown may differ
  // from previews built afresh from the same state.
  Article a;
  a.f.services->settingsNotifier()->update([](const AppSettings& settings) {
    AppSettings next = settings;
    next.textCards = true;
    return next;
  });
  a.f.composer().setText("Intro with **bold** words\n\nA *second* paragraph\n\nThe end");
  a.settle();
  a.enterArticle();
  ASSERT_GE(a.ids().size(), 3u);
  auto* field = a.text(a.ids()[1]);
  ASSERT_NE(field, nullptr);
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  for (const QString& typed : {QString(" and **more"), QString("** then *it*"), QString("!")}) {
    QTest::keyClicks(field, typed);
    // Typed keys reach the previews once typing pauses.
    ASSERT_TRUE(waitUntil([&] { return a.f.previews().current(); }));
    a.settle();
    AppServices& s = *a.f.services;
    const auto registry = s.registry();
    const ComposerPreviewContext context{&s.accounts()->items(),   &s.settings(),
                                         registry.get(),           s.isDemo(),
                                         s.mediaHost() != nullptr, systemClock()};
    const auto fresh = composerPreviews(a.f.composer().state(), context);
    const auto& shown = a.f.previews().previews();
    ASSERT_EQ(shown.size(), fresh.size());
    ASSERT_FALSE(shown.empty());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      SCOPED_TRACE(shown[i].account.id);
      EXPECT_EQ(shown[i].variant, fresh[i].variant);
      EXPECT_EQ(shown[i].issues, fresh[i].issues);
    }
  }
  EXPECT_EQ(a.markup(1), "A *second* paragraph and **more** then *it*!");
}

TEST(ArticleEditor, BlankLinesAndBackspaceSplitAndRemoveParagraphs) {
  Article a;
  a.enterArticle();
  a.editor()->addBlock(ArticleNewBlock::paragraph);
  a.settle();
  const std::string first = a.ids()[0];
  // A paste with blank lines between three stretches gives three paragraphs with their own ids.
  a.text(first)->setFocus();
  a.text(first)->insertPlainText("one\n\ntwo\n\n\nthree");
  a.settle();
  ASSERT_EQ(a.doc().blocks.size(), 3u);
  EXPECT_EQ(a.markup(0), "one");
  EXPECT_EQ(a.markup(1), "two");
  EXPECT_EQ(a.markup(2), "three");
  const auto ids = a.ids();
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_EQ(a.editor()->currentBlock(), ids[2]);

  // Shift+Return is a line break inside the paragraph, not a new block.
  a.text(ids[1])->moveCursor(QTextCursor::End);
  a.key(ids[1], Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(a.doc().blocks.size(), 3u);

  // Splitting a heading with Return keeps the text before the cursor in it.
  a.editor()->convertBlock(ids[2], ArticleBlockType::heading);
  a.settle();
  a.text(ids[2])->setSelectionRange(2, 2);
  a.key(ids[2], Qt::Key_Return);
  ASSERT_EQ(a.doc().blocks.size(), 4u);
  EXPECT_EQ(a.markup(2), "th");
  EXPECT_EQ(a.doc().blocks[2].type(), ArticleBlockType::heading);
  EXPECT_EQ(a.markup(3), "ree");
  EXPECT_EQ(a.doc().blocks[3].type(), ArticleBlockType::paragraph);

  // Backspace in an emptied block removes it; the cursor goes to the end of the block before.
  const std::string last = a.ids()[3];
  a.text(last)->selectAll();
  a.key(last, Qt::Key_Delete);
  a.key(last, Qt::Key_Backspace);
  ASSERT_EQ(a.doc().blocks.size(), 3u);
  EXPECT_EQ(a.editor()->currentBlock(), ids[2]);
  ASSERT_TRUE(waitUntil([&] { return a.text(ids[2])->hasFocus(); }));
  EXPECT_EQ(a.text(ids[2])->selectionStart(), 2);

  // In the only block of the article Backspace does nothing.
  a.editor()->removeBlock(ids[1]);
  a.editor()->removeBlock(ids[2]);
  a.settle();
  ASSERT_EQ(a.doc().blocks.size(), 1u);
  a.text(ids[0])->selectAll();
  a.key(ids[0], Qt::Key_Delete);
  a.key(ids[0], Qt::Key_Backspace);
  EXPECT_EQ(a.doc().blocks.size(), 1u);
  EXPECT_EQ(a.text(ids[0])->placeholderText(), QString("Start writing your article…"));
}

TEST(ArticleEditor, BlocksMoveByKeysMenusAndDragging) {
  Article a;
  a.enterArticle();
  auto* e = a.editor();
  e->addBlock(ArticleNewBlock::paragraph);
  e->addBlock(ArticleNewBlock::heading);
  e->addBlock(ArticleNewBlock::quote);
  a.settle();
  std::vector<std::string> ids = a.ids();
  ASSERT_EQ(ids.size(), 3u);

  // Alt+Shift+Up moves the current block up; on the first block it does nothing.
  a.key(ids[2], Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(a.ids(), (std::vector{ids[0], ids[2], ids[1]}));
  a.key(ids[0], Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(a.ids(), (std::vector{ids[0], ids[2], ids[1]}));

  // The menu offers no "Move up" on the first block and no "Move down" on the last.
  const auto values = [&](const std::string& id) {
    std::vector<QString> out;
    for (const auto& [value, label] : e->blockMenuEntries(id)) out.push_back(value);
    return out;
  };
  const auto has = [](const std::vector<QString>& v, const char* value) {
    return std::find(v.begin(), v.end(), QString(value)) != v.end();
  };
  EXPECT_FALSE(has(values(ids[0]), "up"));
  EXPECT_TRUE(has(values(ids[0]), "down"));
  EXPECT_FALSE(has(values(ids[1]), "down"));
  a.menu(QString("article-block-menu-") + QString::fromStdString(ids[0]), "down");
  EXPECT_EQ(a.ids(), (std::vector{ids[2], ids[0], ids[1]}));

  // Dragging the first row's handle below the last row puts it at the end.
  a.settle();
  auto* handle =
      a.f.find<QWidget>(QString("article-block-handle-") + QString::fromStdString(ids[2]));
  auto* lastRow = a.f.find<QWidget>(QString("article-block-") + QString::fromStdString(ids[1]));
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(lastRow, nullptr);
  const QPoint start = handle->rect().center();
  const QPoint end = handle->mapFromGlobal(lastRow->mapToGlobal(QPoint(10, lastRow->height() - 2)));
  QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, start);
  QTest::mouseMove(handle, start + QPoint(0, 12));
  QTest::mouseMove(handle, end);
  EXPECT_TRUE(a.f.find<QWidget>("article-drop-line")->isVisible());
  QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, end);
  a.settle();
  EXPECT_EQ(a.ids(), (std::vector{ids[0], ids[1], ids[2]}));

  // Converting through the menu keeps the id; a bulleted list offers numbers.
  a.menu(QString("article-block-menu-") + QString::fromStdString(ids[0]), "into:list");
  EXPECT_EQ(a.doc().blockById(ids[0])->type(), ArticleBlockType::list);
  EXPECT_TRUE(has(values(ids[0]), "numbered"));
  a.menu(QString("article-block-menu-") + QString::fromStdString(ids[0]), "numbered");
  EXPECT_TRUE(a.doc().blockById(ids[0])->as<ArticleList>()->ordered);
  a.click(QString("article-list-kind-") + QString::fromStdString(ids[0]));
  EXPECT_FALSE(a.doc().blockById(ids[0])->as<ArticleList>()->ordered);

  // Removing the current block makes the one before it current.
  a.text(ids[2])->setFocus();
  a.settle();
  const ArticleBlock removed = *a.doc().blockById(ids[2]);
  a.menu(QString("article-block-menu-") + QString::fromStdString(ids[2]), "remove");
  EXPECT_EQ(a.ids(), (std::vector{ids[0], ids[1]}));
  EXPECT_EQ(e->currentBlock(), ids[1]);
  // "Undo" brings it back in its place with what it held, until the next edit withdraws it.
  EXPECT_EQ(a.f.toasts->message(), "Block removed");
  QTest::mouseClick(a.f.toasts->actionButton(), Qt::LeftButton);
  a.settle();
  EXPECT_EQ(a.ids(), (std::vector{ids[0], ids[1], ids[2]}));
  EXPECT_EQ(*a.doc().blockById(ids[2]), removed);
  a.menu(QString("article-block-menu-") + QString::fromStdString(ids[2]), "remove");
  EXPECT_TRUE(a.f.toasts->showing());
  a.typeInto(ids[1], "x");
  EXPECT_FALSE(a.f.toasts->showing());
  EXPECT_EQ(a.ids(), (std::vector{ids[0], ids[1]}));
}

TEST(ArticleEditor, FormattingActsOnTheCurrentBlock) {
  Article a;
  a.enterArticle();
  a.editor()->addBlock(ArticleNewBlock::paragraph);
  a.settle();
  const std::string id = a.ids()[0];
  a.typeInto(id, "make this bold");
  a.text(id)->setSelectionRange(10, 14);
  a.click("article-bold");
  EXPECT_EQ(a.markup(0), "make this **bold**");
  EXPECT_EQ(a.text(id)->selectionStart(), 12);
  EXPECT_EQ(a.text(id)->selectionEnd(), 16);
  a.key(id, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(a.markup(0), "make this bold");

  // A link over the selected word, through the dialog; a bare address gets "https://".
  a.text(id)->setSelectionRange(5, 9);
  whenModal<QDialog>([](QDialog* dialog) {
    auto* url = dialog->findChild<QLineEdit*>("article-link-url");
    QTest::keyClicks(url, "example.com");
    QTest::mouseClick(dialog->findChild<QPushButton*>("article-link-done"), Qt::LeftButton);
  });
  a.click("article-link");
  EXPECT_EQ(a.markup(0), "make [this](https://example.com) bold");

  // Code blocks take no marks.
  a.editor()->convertBlock(id, ArticleBlockType::code);
  a.settle();
  a.text(id)->setFocus();
  a.text(id)->selectAll();
  a.click("article-italic");
  EXPECT_EQ(a.doc().blocks[0].as<ArticleCode>()->code, "make [this](https://example.com) bold");
}

// The format bar from the keyboard alone: Shift+Tab from the text reaches each button, which
// shows its focus, is named for screen readers and answers Space, Return and Enter.
TEST(ArticleEditor, FormatBarButtonsWorkFromTheKeyboard) {
  Article a;
  a.enterArticle();
  a.editor()->addBlock(ArticleNewBlock::paragraph);
  a.settle();
  QApplication::setActiveWindow(&a.f.window);
  ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &a.f.window; }));
  const std::string id = a.ids()[0];
  a.typeInto(id, "make this bold");
  ArticleTextField* field = a.text(id);
  ASSERT_NE(field, nullptr);

  struct Case {
    const char* button;
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* after;
  };
  const Case cases[] = {
      {"article-bold", "Bold", Qt::Key_Space, Qt::NoModifier, "make this **bold**"},
      {"article-bold", "Bold", Qt::Key_Return, Qt::NoModifier, "make this bold"},
      {"article-italic", "Italic", Qt::Key_Enter, Qt::KeypadModifier, "make this *bold*"},
      {"article-italic", "Italic", Qt::Key_Space, Qt::NoModifier, "make this bold"},
      {"article-code", "Code", Qt::Key_Return, Qt::NoModifier, "make this `bold`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + QKeySequence(c.key).toString().toStdString());
    field = a.text(id);
    ASSERT_NE(field, nullptr);
    const int word = field->text().indexOf(QStringLiteral("bold"));
    field->setFocus(Qt::MouseFocusReason);
    field->setSelectionRange(word, word + 4);
    a.settle();
    auto* button = a.f.find<QAbstractButton>(c.button);
    ASSERT_NE(button, nullptr);
    const QImage unfocused = button->grab().toImage();
    // Back from the text, stop by stop, to the button; never stuck on a stop.
    for (int stops = 0; stops < 40 && QApplication::focusWidget() != button; ++stops) {
      QWidget* before = QApplication::focusWidget();
      QTest::keyClick(before, Qt::Key_Backtab, Qt::ShiftModifier);
      a.settle();
      ASSERT_NE(QApplication::focusWidget(), before);
    }
    ASSERT_EQ(QApplication::focusWidget(), button) << "Shift+Tab reaches the button";
    EXPECT_NE(button->grab().toImage(), unfocused) << "the focus shows";
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QString::fromLatin1(c.name));
    EXPECT_EQ(face->role(), QAccessible::Button);
    QTest::keyClick(button, c.key, c.modifiers);
    a.settle();
    EXPECT_EQ(a.markup(0), c.after);
    EXPECT_TRUE(a.text(id)->hasFocus()) << "the text gets the focus back";
  }

  // The link button opens the address question from the keyboard too.
  field = a.text(id);
  const int word = field->text().indexOf(QStringLiteral("this"));
  field->setSelectionRange(word, word + 4);
  auto* link = a.f.find<QAbstractButton>("article-link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(link)->text(QAccessible::Name),
            QStringLiteral("Link"));
  EXPECT_TRUE(link->focusPolicy() & Qt::TabFocus);
  link->setFocus(Qt::BacktabFocusReason);
  whenModal<QDialog>([](QDialog* dialog) {
    auto* url = dialog->findChild<QLineEdit*>("article-link-url");
    QTest::keyClicks(url, "example.com");
    QTest::keyClick(url, Qt::Key_Return);
  });
  QTest::keyClick(link, Qt::Key_Return);
  a.settle();
  EXPECT_EQ(a.markup(0), "make [this](https://example.com) `bold`");
}

TEST(ArticleEditor, PhotoBlocksComeFromThePostsMediaAndTheFilesSectionSaysWhereTheyGo) {
  Article a;
  const MediaAttachment beach = importPicture(*a.f.services, "beach.png");
  const MediaAttachment hills = importPicture(*a.f.services, "hills.png");
  const MediaAttachment lake = importPicture(*a.f.services, "lake.png");
  a.f.composer().addMedia({beach, hills, lake});
  a.enterArticle();
  // Entering puts the post's photos in the article; start from text alone.
  ArticleDocument start;
  start.blocks.push_back(plainParagraph("p0", "Intro"));
  a.f.composer().setArticle(start);
  a.settle();
  auto* note = a.f.find<QLabel>("article-files-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(),
            QString("3 files are not in the article: the blogs leave them out, the social "
                    "networks get them."));

  // Adding a photo and cancelling the chooser changes nothing.
  whenModal<QDialog>([](QDialog* dialog) { dialog->reject(); });
  a.menu("article-add-block", "article-add-image");
  EXPECT_EQ(a.doc(), start);

  // Choosing a photo by its tile adds a photo block after the current block.
  whenModal<QDialog>([&](QDialog* dialog) {
    auto* tile = dialog->findChild<QPushButton*>(QString("article-media-choice-") +
                                                 QString::fromStdString(hills.id));
    ASSERT_NE(tile, nullptr);
    QTest::mouseClick(tile, Qt::LeftButton);
  });
  a.menu("article-add-block", "article-add-image");
  ASSERT_EQ(a.doc().blocks.size(), 2u);
  const auto* photo = a.doc().blocks[1].as<ArticleImage>();
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->media, (ArticleMediaRef{hills.id, {}, {}, {}}));
  EXPECT_EQ(note->text(),
            QString("2 files are not in the article: the blogs leave them out, the social "
                    "networks get them."));
  const auto place = [&](const MediaAttachment& m) {
    a.settle();
    auto* cell = a.f.find<QWidget>(QString("article-file-") + QString::fromStdString(m.id));
    auto* label = cell ? cell->findChild<QLabel*>("article-file-place") : nullptr;
    return label ? label->text() : QString();
  };
  EXPECT_EQ(place(hills), QString("In the article"));
  EXPECT_EQ(place(lake), QString("Social only"));

  // Its caption is stored as typed; cleared, it is absent.
  const std::string photoId = a.ids()[1];
  auto* caption =
      a.f.find<QLineEdit>(QString("article-caption-") + QString::fromStdString(photoId));
  ASSERT_NE(caption, nullptr);
  QTest::keyClicks(caption, "Green");
  a.settle();
  EXPECT_EQ(a.doc().blocks[1].as<ArticleImage>()->media.caption, "Green");
  caption->selectAll();
  QTest::keyClick(caption, Qt::Key_Delete);
  a.settle();
  EXPECT_EQ(a.doc().blocks[1].as<ArticleImage>()->media.caption, std::nullopt);

  // A gallery of two photos in the order tapped; "Use" says how many.
  whenModal<QDialog>([&](QDialog* dialog) {
    auto* use = dialog->findChild<QPushButton*>("article-media-use");
    ASSERT_NE(use, nullptr);
    EXPECT_FALSE(use->isEnabled());
    for (const auto* m : {&lake, &beach}) {
      QTest::mouseClick(dialog->findChild<QPushButton*>(QString("article-media-choice-") +
                                                        QString::fromStdString(m->id)),
                        Qt::LeftButton);
      QApplication::processEvents();
    }
    EXPECT_EQ(use->text(), QString("Use 2"));
    QTest::mouseClick(use, Qt::LeftButton);
  });
  a.menu(QString("article-block-menu-") + QString::fromStdString(photoId), "add:gallery");
  ASSERT_EQ(a.doc().blocks.size(), 3u);
  const auto* gallery = a.doc().blocks[2].as<ArticleGallery>();
  ASSERT_NE(gallery, nullptr);
  ASSERT_EQ(gallery->items.size(), 2u);
  EXPECT_EQ(gallery->items[0].mediaId, lake.id);
  EXPECT_EQ(gallery->items[1].mediaId, beach.id);
  EXPECT_EQ(note->text(), QString("Every file is in the article. The social networks get them "
                                  "with the short version."));

  // Taking both photos out of the gallery removes the block.
  const std::string galleryId = a.ids()[2];
  for (const auto* m : {&lake, &beach})
    a.click(QString("article-gallery-remove-") + QString::fromStdString(galleryId) + "-" +
            QString::fromStdString(m->id));
  EXPECT_EQ(a.ids().size(), 2u);

  // Removing the photo block keeps the file on the post, now for the social networks only.
  a.editor()->removeBlock(photoId);
  a.settle();
  EXPECT_EQ(a.f.composer().state().media.size(), 3u);
  EXPECT_EQ(place(hills), QString("Social only"));
  EXPECT_EQ(note->text(),
            QString("3 files are not in the article: the blogs leave them out, the social "
                    "networks get them."));
}

TEST(ArticleEditor, ChangesFromElsewhereReachTheFieldsWithoutDisturbingTyping) {
  Article a;
  a.enterArticle();
  ArticleDocument doc;
  doc.blocks.push_back(plainParagraph("p0", "one"));
  doc.blocks.push_back(ArticleQuote{"q1", {}, "Ann"});
  doc.blocks.push_back(ArticleEmbed{"e2", "https://a.b", std::nullopt});
  a.f.composer().setArticle(doc);
  a.settle();
  EXPECT_EQ(a.text("p0")->text(), QString("one"));
  auto* citation = a.f.find<QLineEdit>("article-citation-q1");
  ASSERT_NE(citation, nullptr);
  EXPECT_EQ(citation->text(), QString("Ann"));
  auto* url = a.f.find<QLineEdit>("article-url-e2");
  ASSERT_NE(url, nullptr);

  // An outside change (an undo, another panel) replaces the texts shown.
  doc.blocks[0] = plainParagraph("p0", "two");
  doc.blocks[1] = ArticleQuote{"q1", {}, std::nullopt};
  a.f.composer().setArticle(doc);
  a.settle();
  EXPECT_EQ(a.text("p0")->text(), QString("two"));
  EXPECT_EQ(citation->text(), QString());

  // Typing an address with spaces around it stores it trimmed and leaves the field as typed.
  url->setFocus();
  url->selectAll();
  QTest::keyClicks(url, " https://c.d ");
  a.settle();
  EXPECT_EQ(a.doc().blocks[2].as<ArticleEmbed>()->url, "https://c.d");
  EXPECT_EQ(url->text(), QString(" https://c.d "));
}

TEST(ArticleEditor, RowsFollowTheirPlaceWhenOtherBlocksComeAndGo) {
  Article a;
  a.enterArticle();
  ArticleDocument doc;
  doc.blocks.push_back(plainParagraph("p0", "one"));
  a.f.composer().setArticle(doc);
  a.settle();
  const auto handleName = [&](const std::string& id) {
    auto* handle = a.f.find<QWidget>(QString("article-block-handle-") + QString::fromStdString(id));
    return handle ? handle->accessibleName() : QString("(no row)");
  };
  EXPECT_EQ(handleName("p0"), QString("Paragraph 1 of 1. Drag to move."));
  EXPECT_EQ(a.text("p0")->placeholderText(), QString("Start writing your article…"));

  // Blocks arriving before and after an unchanged block (the same block, shared by the new
  // document) move it and change the count: its row says so.
  doc.blocks.insert(doc.blocks.begin(), ArticleBlock(ArticleHeading{"h1", {}, 2}));
  doc.blocks.push_back(plainParagraph("p2", "three"));
  a.f.composer().setArticle(doc);
  a.settle();
  EXPECT_EQ(handleName("h1"), QString("Heading 1 of 3. Drag to move."));
  EXPECT_EQ(handleName("p0"), QString("Paragraph 2 of 3. Drag to move."));
  EXPECT_EQ(handleName("p2"), QString("Paragraph 3 of 3. Drag to move."));
  EXPECT_EQ(a.text("p0")->placeholderText(), QString("Paragraph"));

  // Typing into one block leaves the others as they were; removing the first moves them up.
  a.typeInto("p2", " more");
  EXPECT_EQ(a.markup(2), "three more");
  EXPECT_EQ(a.text("p0")->text(), QString("one"));
  EXPECT_EQ(handleName("p0"), QString("Paragraph 2 of 3. Drag to move."));
  a.editor()->removeBlock("h1", false);
  a.settle();
  EXPECT_EQ(handleName("p0"), QString("Paragraph 1 of 2. Drag to move."));
  EXPECT_EQ(handleName("p2"), QString("Paragraph 2 of 2. Drag to move."));
  EXPECT_EQ(a.text("p2")->text(), QString("three more"));
}

TEST(ArticleEditor, RestylingAFieldIsNoEdit) {
  Article a;
  a.enterArticle();
  ArticleDocument doc;
  doc.blocks.push_back(articleBlockWithMarkup(ArticleHeading{"h0", {}, 2}, "Day **one**"));
  doc.blocks.push_back(ArticleQuote{"q1", plainParagraph("x", "Go").spans, std::nullopt});
  a.f.composer().setArticle(doc);
  a.settle();
  // A new level rebuilds the heading's field in its new style, once.
  a.menu("article-level-h0", "article-level-3");
  EXPECT_EQ(a.doc().blocks[0].as<ArticleHeading>()->level, 3);
  EXPECT_EQ(a.text("h0")->text(), QString("Day **one**"));
  const ArticleDocument before = a.doc();
  AppSettings dark;
  dark.themeMode = ThemeModeSetting::dark;
  TolvaraApp::applyTheme(dark);
  a.settle();
  TolvaraApp::applyTheme(AppSettings{});
  a.settle();
  EXPECT_EQ(a.doc(), before);
  EXPECT_EQ(a.text("q1")->text(), QString("Go"));
}

TEST(ArticleModeSwitch, HowArticlesWorkOpensTheArticlesGuide) {
  Article a;
  a.enterArticle();
  auto* guide = a.f.find<QPushButton>("article-guide");
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->text(), "How articles work");
  a.click("article-guide");
  GuideSheet* sheet = testing_support::openGuideSheet();
  EXPECT_TRUE(testing_support::showsGuide(sheet, "articles.md"));
  if (sheet) sheet->close();
}

// A thread made from a document on the real screen, as a user makes one: the document button's
// import dialog reads a file LibreOffice wrote and "Make a thread" fills the composer. A Ghost
// account takes articles, so the switch shows.
struct DocumentArticle {
  explicit DocumentArticle(int width) : a(width, 1400) {
    const ConnectedAccount blog = testing_support::ghostBlogAccount();
    EXPECT_TRUE(a.f.addAccounts({blog}));
    a.f.composer().selectAccounts({blog.id});
    a.settle();
  }
  void importThread(const char* file) {
    ASSERT_TRUE(testing_support::makeThreadFromFixture(a.f.screen, *a.f.services, file, [&] {
      return !a.f.composer().state().additionalParts.empty();
    }));
    a.settle();
  }
  // Through the switch the user sees, not the composer.
  void switchTo(const char* mode) {
    auto* button = a.f.find<QAbstractButton>(QString("article-mode-") + mode);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible()) << "a chosen network takes articles";
    QTest::mouseClick(button, Qt::LeftButton);
    a.settle();
    // Long fields are laid out in later turns of the event loop, as the window does.
    QTest::qWait(100);
    a.settle();
  }
  Article a;
};

// Why a block's field does not show its whole text, or empty when it does: its text laid out at
// the width it is shown at, none of it scrolled out of the frame, the frame as tall as the text.
std::string hiddenText(ArticleTextField* field) {
  const int width = field->viewport()->width();
  const double laidOut = field->document()->textWidth();
  const double textHeight = field->document()->size().height();
  const int shown = field->viewport()->height();
  const int scrolled = field->verticalScrollBar()->value();
  if (laidOut == width && scrolled == 0 && textHeight <= shown) return {};
  return field->objectName().toStdString() + ": laid out at " + std::to_string(laidOut) +
         " for a width of " + std::to_string(width) + ", " + std::to_string(textHeight) +
         " high in a frame of " + std::to_string(shown) + ", scrolled by " +
         std::to_string(scrolled);
}

std::string articleShape(const ArticleDocument& doc) {
  std::string out;
  for (const auto& block : doc.blocks) {
    if (const auto* h = block.as<ArticleHeading>())
      out += "H" + std::to_string(h->level) + " " + articleSpansText(h->spans);
    else if (const auto* list = block.as<ArticleList>())
      out += std::string(list->ordered ? "OL " : "UL ") + std::to_string(list->items.size());
    else if (const auto* p = block.as<ArticleParagraph>())
      out += "P " + articleSpansText(p->spans).substr(0, 12);
    else
      out += articleBlockDisplayName(block.type()).toStdString();
    out += " | ";
  }
  return out;
}

// Switching a thread made from a document to an article keeps what its parts carry: the
// document's title becomes the article's title, its headings stay headings at their levels and
// its lists lists, and every block shows all its words in its frame at once (its paragraphs wrap
// over several lines), in a wide and in a narrow window, from a Word file and from a PDF. Back to
// a post, the thread comes back as it was, without the title.
TEST(ArticleModeSwitch, AThreadFromADocumentKeepsItsTitleHeadingsAndLists) {
  struct Case {
    const char* file;
    int width;
    std::string shape;  // of the whole article, or of its start for the PDF
  };
  const std::string docx =
      "H1 Before we start | P The orchard  | H2 What to bring | UL 3 | H2 How the day runs | "
      "OL 3 | P After lunch  | P Thank you fo | ";
  // LibreOffice's PDF gives its title and headings 1 and 2 the sizes of three levels. What the
  // PDF reader makes of the words after a list is its own tests' business.
  const std::string pdf =
      "H2 Before we start | P The orchard  | H3 What to bring | UL 3 | H3 How the day runs | "
      "OL 3 | ";
  const Case cases[] = {
      {"harvest.docx", 1180, docx}, {"harvest.docx", 720, docx}, {"harvest.pdf", 720, pdf}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.width));
    DocumentArticle d(c.width);
    Article& a = d.a;
    ASSERT_NO_FATAL_FAILURE(d.importThread(c.file));
    const ComposerState thread = a.f.composer().state();
    EXPECT_EQ(thread.text, "Harvest day");
    EXPECT_FALSE(thread.title.has_value());
    ASSERT_NO_FATAL_FAILURE(d.switchTo("article"));
    ASSERT_TRUE(a.f.composer().state().article.has_value());

    EXPECT_EQ(a.f.composer().state().title, "Harvest day");
    auto* title = a.f.find<QLineEdit>("article-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Harvest day");
    EXPECT_EQ(articleShape(a.doc()).substr(0, c.shape.size()), c.shape)
        << ::testing::PrintToString(thread.additionalParts);
    ASSERT_GE(a.doc().blocks.size(), 4u);
    const auto* bring = a.doc().blocks[3].as<ArticleList>();
    ASSERT_NE(bring, nullptr);
    EXPECT_EQ(articleSpansText(bring->items.at(0)), "Gloves that fit");
    EXPECT_EQ(a.ids().at(0), "b1") << "the title's heading is not repeated as a block";

    // The blocks are what this is about: fold the details away and bring them into view.
    if (a.f.find<QWidget>("article-details")->isVisible()) a.click("article-details-toggle");
    std::vector<std::string> hidden;
    for (const auto& id : a.ids()) {
      ArticleTextField* field = a.text(id);
      ASSERT_NE(field, nullptr) << id;
      EXPECT_TRUE(field->isVisible()) << id;
      if (auto why = hiddenText(field); !why.empty()) hidden.push_back(why);
    }
    EXPECT_TRUE(hidden.empty()) << ::testing::PrintToString(hidden);
    QWidget* editor = a.editor();
    ASSERT_NE(editor, nullptr);
    const QString folder = QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(editor->grab().save(
        folder + QString("/composer-article-from-%1-%2.png").arg(c.file).arg(c.width)));

    // Unchanged in article mode: the thread comes back whole, and the title goes back into it.
    ASSERT_NO_FATAL_FAILURE(d.switchTo("post"));
    const ComposerState back = a.f.composer().state();
    EXPECT_EQ(back.text, thread.text);
    EXPECT_EQ(back.additionalParts, thread.additionalParts);
    EXPECT_FALSE(back.title.has_value());
    ASSERT_NO_FATAL_FAILURE(d.switchTo("article"));
    EXPECT_EQ(a.f.composer().state().title, "Harvest day");
    EXPECT_EQ(articleShape(a.doc()).substr(0, c.shape.size()), c.shape);
  }
}

// A title the user gave the post stays, and the document's title is then the article's first
// heading.
TEST(ArticleModeSwitch, ATitleOfTheUsersOwnStaysOverTheDocumentsTitle) {
  DocumentArticle d(1180);
  Article& a = d.a;
  ASSERT_NO_FATAL_FAILURE(d.importThread("harvest.docx"));
  a.f.composer().setTitle("Saturday in the orchard");
  ASSERT_NO_FATAL_FAILURE(d.switchTo("article"));
  EXPECT_EQ(a.f.composer().state().title, "Saturday in the orchard");
  ASSERT_FALSE(a.doc().blocks.empty());
  const auto* first = a.doc().blocks.front().as<ArticleHeading>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(articleSpansText(first->spans), "Harvest day");
  EXPECT_EQ(first->level, 1);
}

TEST(ArticleFieldsPanel, TagsStatusAndAddressEnding) {
  Article a;
  a.enterArticle();
  auto* input = a.f.find<QLineEdit>("article-tag-input");
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->isVisible());  // wide window: details start unfolded
  QTest::keyClicks(input, "#travel, photo,");
  a.settle();
  EXPECT_EQ(a.f.composer().state().tags, (std::vector<std::string>{"travel", "photo"}));
  QTest::keyClicks(input, "travel");
  QTest::keyClick(input, Qt::Key_Return);
  a.settle();
  EXPECT_EQ(a.f.composer().state().tags, (std::vector<std::string>{"travel", "photo"}));
  EXPECT_TRUE(input->text().isEmpty());
  a.click("article-tag-remove-travel");
  EXPECT_EQ(a.f.composer().state().tags, (std::vector<std::string>{"photo"}));

  a.click("article-status-draft");
  EXPECT_EQ(a.doc().status, ArticleStatus::draft);
  EXPECT_TRUE(a.f.find<QLabel>("article-details-summary")->text().contains("draft"));
  a.click("article-status-asSet");
  EXPECT_EQ(a.doc().status, std::nullopt);
  EXPECT_FALSE(a.f.find<QLabel>("article-details-summary")->text().contains("draft"));

  // A title of punctuation alone makes no address.
  QTest::keyClicks(a.f.find<QLineEdit>("article-title"), "!!!");
  a.settle();
  EXPECT_EQ(a.f.composer().state().title, "!!!");
  EXPECT_EQ(a.f.find<QLineEdit>("article-slug")->placeholderText(), QString("made from the title"));
  EXPECT_EQ(a.f.find<QLabel>("article-slug-help")->text(), QString("Empty: made from the title"));
  EXPECT_FALSE(a.f.find<QWidget>("article-slug-fill")->isVisible());
  a.f.find<QLineEdit>("article-title")->clear();
  QTest::keyClicks(a.f.find<QLineEdit>("article-title"), "Hello World");
  a.settle();
  a.click("article-slug-fill");
  EXPECT_EQ(a.doc().slug, "hello-world");

  // The subtitle clears when blanked.
  auto* subtitle = a.f.find<QLineEdit>("article-subtitle");
  QTest::keyClicks(subtitle, "Sub");
  a.settle();
  EXPECT_EQ(a.doc().subtitle, "Sub");
  subtitle->selectAll();
  QTest::keyClick(subtitle, Qt::Key_Delete);
  a.settle();
  EXPECT_EQ(a.doc().subtitle, std::nullopt);
}

TEST(ArticleFieldsPanel, DetailsStartFoldedOnCompactWindowsUntilToggled) {
  Article a(640, 900);
  a.enterArticle();
  auto* details = a.f.find<QWidget>("article-details");
  EXPECT_FALSE(details->isVisible());
  a.click("article-details-toggle");
  EXPECT_TRUE(details->isVisible());
  a.f.window.resize(1200, 900);
  a.settle();
  EXPECT_TRUE(details->isVisible());
}

// A keystroke in a block that keeps its lines lays out none of the editor: the fields panel's
// fold drew its chevron again on every change of the composer, and with it the whole editor, all
// its blocks, was laid out again. Opening the details turns the chevron, and is laid out.
TEST(ArticleFieldsPanel, AKeystrokeThatKeepsTheLinesLaysOutNoneOfTheEditor) {
  Article a;
  a.f.composer().setText("Hello");
  a.settle();
  a.enterArticle();
  const std::string first = a.ids()[0];
  a.typeInto(first, " there");
  auto* fold = a.f.find<QLabel>("article-details-fold");
  ASSERT_NE(fold, nullptr);
  const qint64 chevron = fold->pixmap().cacheKey();
  testing_support::LayoutRequests watch;
  a.editor()->installEventFilter(&watch);
  a.typeInto(first, "x");
  ASSERT_EQ(a.markup(0), "Hello therex");
  EXPECT_EQ(watch.layouts, 0) << "a keystroke laid out the whole editor";
  EXPECT_EQ(fold->pixmap().cacheKey(), chevron);

  const bool open = a.f.find<QWidget>("article-details")->isVisible();
  a.click("article-details-toggle");
  EXPECT_NE(a.f.find<QWidget>("article-details")->isVisible(), open);
  EXPECT_GT(watch.layouts, 0);
  EXPECT_NE(fold->pixmap().cacheKey(), chevron) << "the chevron did not turn";
}

TEST(ArticlePreview, ShortVersionNotesSayWhyANetworkGetsNoArticle) {
  TargetPreview x;
  x.descriptor.displayName = "X";
  x.descriptor.articleFormat = ArticleFormat::xArticle;
  x.descriptor.articleOptionId = "xArticle";
  PostOption option;
  option.id = "xArticle";
  option.label = "Post as an article";
  x.descriptor.options.push_back(option);
  EXPECT_EQ(articleShortVersionNote(x, false), std::nullopt);
  EXPECT_EQ(articleShortVersionNote(x, true),
            QString("X gets the short version. To send the whole article, turn on “Post as an "
                    "article” in Customize."));
  TargetPreview noLabel = x;
  noLabel.descriptor.options.clear();
  EXPECT_EQ(articleShortVersionNote(noLabel, true),
            QString("X gets the short version. To send the whole article, turn on “its article "
                    "option” in Customize."));
  TargetPreview handoff = x;
  handoff.account.tier = PlatformTier::handoff;
  EXPECT_EQ(articleShortVersionNote(handoff, true),
            QString("X gets the short version: the article's words and files as one post."));
  TargetPreview ownText = x;
  ownText.target.overrides.text = "Mine";
  EXPECT_EQ(articleShortVersionNote(ownText, true),
            QString("X gets the words you wrote for it, not the article."));
  TargetPreview carries = x;
  carries.variant.article = ArticleDocument{};
  EXPECT_EQ(articleShortVersionNote(carries, true), std::nullopt);
}

TEST(ArticlePreview, BlocksLeftOutOfOneNetworkAndBroughtBack) {
  Article a;
  ConnectedAccount dev;
  dev.id = "dev-1";
  dev.platformId = "devto";
  dev.tier = PlatformTier::openApi;
  dev.displayName = "Dev writer";
  a.f.services->accountRepository()->upsert(dev);
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& acc : a.f.services->accounts()->state().items)
      if (acc.id == "dev-1") return true;
    return false;
  }));
  a.f.composer().selectAccounts({"dev-1"});
  a.settle();
  auto* note = a.f.find<QLabel>("article-mode-note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), QString("Write an article for DEV Community: headings, photos between "
                                  "paragraphs, a cover and more."));
  a.enterArticle();
  EXPECT_EQ(note->text(),
            QString("DEV Community gets the article. The other networks get its short version."));
  ArticleDocument doc;
  doc.blocks.push_back(plainParagraph("p0", "One"));
  doc.blocks.push_back(plainParagraph("p1", "Two"));
  a.f.composer().setArticle(doc);
  a.settle();
  ASSERT_TRUE(waitUntil([&] {
    a.settle();
    auto* header = a.f.find<QLabel>("article-preview-header-dev-1");
    return header && header->text() == QString("Article · 2 of 2 blocks");
  }));
  // Typing changes nothing the closed preview shows: it keeps its widgets.
  const QPointer<QLabel> header = a.f.find<QLabel>("article-preview-header-dev-1");
  a.typeInto("p0", " more");
  a.settle();
  EXPECT_FALSE(header.isNull());
  a.click("article-choose-dev-1");
  // The open chooser follows what is typed into a block's label.
  auto* first = a.f.find<QCheckBox>("article-include-dev-1-p0");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->text().contains("One more")) << first->text().toStdString();
  EXPECT_FALSE(first->icon().isNull());  // the paragraph's type
  a.typeInto("p0", " words");
  ASSERT_TRUE(waitUntil([&] {
    a.settle();
    auto* box = a.f.find<QCheckBox>("article-include-dev-1-p0");
    return box && box->text().contains("One more words");
  }));
  auto* second = a.f.find<QCheckBox>("article-include-dev-1-p1");
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(second->isChecked());
  QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, QPoint(6, second->height() / 2));
  a.settle();
  ASSERT_TRUE(a.f.composer().state().overrides.contains("dev-1"));
  EXPECT_EQ(a.f.composer().state().overrides.at("dev-1").excludedBlockIds,
            std::vector<std::string>{"p1"});
  ASSERT_TRUE(waitUntil([&] {
    a.settle();
    return a.f.find<QLabel>("article-preview-header-dev-1")->text() ==
           QString("Article · 1 of 2 blocks");
  }));
  a.click("article-include-all-dev-1");
  const auto& overrides = a.f.composer().state().overrides;
  EXPECT_TRUE(!overrides.contains("dev-1") || overrides.at("dev-1").excludedBlockIds.empty());
}

// Each item of a list shows its own marker at the start of its line, a bullet or its number;
// other blocks show none. Read from the pixels beside each line of three empty items.
TEST(ArticleEditor, EveryListItemShowsItsOwnMarker) {
  struct Case {
    const char* name;
    ArticleBlock block;
    bool marked;
  };
  const std::vector<Case> cases{
      {"quote", ArticleQuote{"q0", {}, std::nullopt}, false},
      {"bulleted list", ArticleList{"l0", {{}, {}, {}}, false, 1, "-"}, true},
      {"numbered list", ArticleList{"l0", {{}, {}, {}}, true, 1, "-"}, true},
  };
  Article a;
  a.enterArticle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArticleDocument doc = a.doc();
    doc.blocks = {c.block};
    a.f.composer().setArticle(doc);
    a.settle();
    ArticleTextField* field = a.text(c.block.id());
    ASSERT_NE(field, nullptr);
    if (!c.block.is<ArticleList>()) field->setTextQuietly("\n\n");
    a.settle();
    ASSERT_EQ(field->document()->blockCount(), 3);
    const QImage shot = field->grab().toImage();
    const QColor ground = shot.pixelColor(shot.width() - 2, shot.height() / 2);
    // The ink of each line's band, left of where its text starts, as an image of its own.
    std::vector<QImage> marks;
    const int textLeft = field->viewport()->geometry().left();
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
      const QRectF line = field->document()->documentLayout()->blockBoundingRect(b);
      const int top = field->viewport()->geometry().top() + static_cast<int>(line.top());
      const QRect band(0, top, std::max(textLeft, 1), static_cast<int>(line.height()));
      QImage mark = shot.copy(
          QTransform::fromScale(shot.devicePixelRatio(), shot.devicePixelRatio()).mapRect(band));
      int ink = 0;
      for (int y = 0; y < mark.height(); ++y)
        for (int x = 0; x < mark.width(); ++x) {
          const QColor p = mark.pixelColor(x, y);
          ink += std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) +
                     std::abs(p.blue() - ground.blue()) >
                 120;
        }
      EXPECT_EQ(ink > 0, c.marked) << "line " << marks.size() + 1;
      marks.push_back(mark);
    }
    if (c.marked) {
      const bool numbered = c.block.as<ArticleList>()->ordered;
      // Bullets are alike; numbers differ from line to line.
      EXPECT_EQ(marks[0] == marks[1], !numbered);
      EXPECT_EQ(marks[1] == marks[2], !numbered);
    }
    testing_support::saveScreenshot(a.editor()->grab().toImage(),
                                    QString("article-list-marks-") + c.name, {false, 1180, 1.0});
  }
}

// The ink beside one line of a list, left of where its text starts, cut into marks: pixels far from
// the band's own ground, joined when they lie within 3 px across (a glyph's parts, an icon's dots
// and bars) or touch up and down. The boxes of the marks, left to right.
std::vector<QRect> marksInBand(const QImage& shot, const QRect& band) {
  const QImage part = shot.copy(band);
  std::map<QRgb, int> counts;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x) ++counts[part.pixel(x, y)];
  const QColor ground = QColor::fromRgb(
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first);
  const auto ink = [&](int x, int y) {
    const QColor p = part.pixelColor(x, y);
    return std::abs(p.red() - ground.red()) + std::abs(p.green() - ground.green()) +
               std::abs(p.blue() - ground.blue()) >
           120;
  };
  std::vector<std::vector<bool>> seen(part.width(), std::vector<bool>(part.height()));
  std::vector<QRect> marks;
  for (int x = 0; x < part.width(); ++x)
    for (int y = 0; y < part.height(); ++y) {
      if (seen[x][y] || !ink(x, y)) continue;
      QRect box(x, y, 1, 1);
      std::vector<QPoint> todo{{x, y}};
      seen[x][y] = true;
      while (!todo.empty()) {
        const QPoint at = todo.back();
        todo.pop_back();
        box = box.united(QRect(at, QSize(1, 1)));
        for (int dx = -3; dx <= 3; ++dx)
          for (int dy = -1; dy <= 1; ++dy) {
            const int nx = at.x() + dx, ny = at.y() + dy;
            if (nx < 0 || ny < 0 || nx >= part.width() || ny >= part.height() || seen[nx][ny] ||
                !ink(nx, ny))
              continue;
            seen[nx][ny] = true;
            todo.push_back({nx, ny});
          }
      }
      marks.push_back(box);
    }
  std::sort(marks.begin(), marks.end(),
            [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
  return marks;
}

// Beside each item's line stands one marker, the item's own: the list's kind button beside the
// first item shows the list's icon, which reads as a control and not as a second bullet or number
// (a mark about the marker's size). The button is named for a screen reader, Tab reaches it and
// its focus shows.
TEST(ArticleEditor, AListsKindButtonIsNoSecondMarker) {
  Article a;
  a.enterArticle();
  for (const bool numbered : {false, true}) {
    SCOPED_TRACE(numbered ? "numbered" : "bulleted");
    ArticleDocument doc = a.doc();
    doc.blocks = {ArticleList{"l0", {{}, {}, {}}, numbered, 1, "-"}};
    a.f.composer().setArticle(doc);
    a.settle();
    ArticleTextField* field = a.text("l0");
    auto* kind = a.f.find<QAbstractButton>("article-list-kind-l0");
    ASSERT_TRUE(field && kind);
    ASSERT_EQ(field->document()->blockCount(), 3);
    QWidget* body = kind->parentWidget();
    ASSERT_TRUE(body->isAncestorOf(field));
    const QImage shot = body->grab().toImage();
    const QTransform toPixels =
        QTransform::fromScale(shot.devicePixelRatio(), shot.devicePixelRatio());
    const QPoint textAt = field->viewport()->mapTo(body, QPoint(0, 0));
    int line = 0;
    for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next(), ++line) {
      SCOPED_TRACE("line " + std::to_string(line + 1));
      const QRectF laid = field->document()->documentLayout()->blockBoundingRect(b);
      const QRect band(0, textAt.y() + static_cast<int>(laid.top()), textAt.x(),
                       static_cast<int>(laid.height()));
      if (line == 0) {
        ASSERT_TRUE(QRect(kind->mapTo(body, QPoint(0, 0)), kind->size()).intersects(band))
            << "the kind button stands beside the first item";
      }
      const std::vector<QRect> marks = marksInBand(shot, toPixels.mapRect(band));
      ASSERT_FALSE(marks.empty()) << "the item's own marker";
      const QRect own = marks.back();  // the one nearest the item's text
      // A mark of about the marker's size reads as another marker; an icon's bars do not.
      const auto alike = [](int a, int b) { return a >= b * 0.7 && a <= b * 1.35; };
      for (std::size_t i = 0; i + 1 < marks.size(); ++i)
        EXPECT_FALSE(alike(marks[i].width(), own.width()) && alike(marks[i].height(), own.height()))
            << "a second marker, " << marks[i].width() << "x" << marks[i].height()
            << " px, beside the item's own, " << own.width() << "x" << own.height();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(kind)->role(), QAccessible::Button);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(kind)->text(QAccessible::Name),
              numbered ? "Numbered list (click for bullets)" : "Bulleted list (click for numbers)");
    EXPECT_TRUE(kind->focusPolicy() & Qt::TabFocus);
    const QImage unfocused = kind->grab().toImage();
    kind->setFocus(Qt::TabFocusReason);
    a.settle();
    EXPECT_NE(kind->grab().toImage(), unfocused) << "the focus shows";
    field->setFocus(Qt::OtherFocusReason);
    a.settle();
    testing_support::saveScreenshot(
        a.editor()->grab().toImage(),
        QString("article-list-kind-") + (numbered ? "numbered" : "bulleted"), {false, 1180, 1.0});
  }
}

// Ctrl+Enter in any text block posts, as from the post's text: it never splits the block or adds
// one. Plain Return in the paragraph still splits it, so the key reaches the block.
TEST(ArticleEditor, CtrlEnterPostsFromEveryTextBlock) {
  struct Case {
    const char* name;
    ArticleNewBlock kind;
  };
  for (const Case c :
       {Case{"paragraph", ArticleNewBlock::paragraph}, Case{"heading", ArticleNewBlock::heading},
        Case{"list", ArticleNewBlock::list}, Case{"quote", ArticleNewBlock::quote}}) {
    SCOPED_TRACE(c.name);
    int started = 0;
    ComposeScreenHooks hooks;
    hooks.publishNow = [&started](std::function<void(std::exception_ptr)>) { ++started; };
    hooks.showPublishProgress = [](QWidget*) {};
    Article a(1180, 900, std::move(hooks));
    const auto& accounts = a.f.services->accounts()->state().items;
    a.f.composer().selectAccounts({accounts.front().id});
    a.f.composer().setText("Opening words");
    a.settle();
    a.enterArticle();
    a.editor()->addBlock(c.kind);
    a.settle();
    const std::vector<std::string> ids = a.ids();
    a.typeInto(ids.back(), "more words");
    const auto before = a.doc().blocks;
    a.key(ids.back(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(started, 1) << "Ctrl+Enter posts";
    EXPECT_EQ(a.doc().blocks, before) << "and leaves the blocks as they were";
    if (c.kind == ArticleNewBlock::paragraph) {
      a.key(ids.back(), Qt::Key_Return);
      EXPECT_EQ(a.doc().blocks.size(), before.size() + 1) << "Return still splits";
    }
  }
}

// Each block's menu, and the add menus, open at their own button, far down the article too.
TEST(ArticleEditor, TheBlockMenuOpensAtItsBlock) {
  Article a(1180, 900);
  // Away from the screen's corner, where a desktop places a window: a menu placed in the window's
  // coordinates instead of the screen's would open off its button.
  const QRect screen = a.f.window.screen()->availableGeometry();
  a.f.window.setGeometry(screen.left() + 137, screen.top() + 61,
                         std::min(1180, screen.width() - 137), std::min(900, screen.height() - 61));
  a.settle();
  a.enterArticle();
  auto* e = a.editor();
  for (int i = 0; i < 6; ++i) e->addBlock(ArticleNewBlock::paragraph);
  a.settle();
  const auto menuOf = [&](std::size_t at) {
    return QString("article-block-menu-") + QString::fromStdString(a.ids()[at]);
  };
  // The add menus are opened twice, the page scrolled between: each time at the button.
  for (const QString& name :
       {menuOf(0), menuOf(3), menuOf(a.ids().size() - 1), QString("article-add-block"),
        QString("article-add-block-bar"), menuOf(1), QString("article-add-block"),
        QString("article-add-block-bar")}) {
    SCOPED_TRACE(name.toStdString());
    auto* button = a.f.find<QWidget>(name);
    ASSERT_NE(button, nullptr);
    // Scrolled into sight first, as a person reaches it.
    for (QWidget* up = button->parentWidget(); up; up = up->parentWidget())
      if (auto* page = qobject_cast<QScrollArea*>(up)) page->ensureWidgetVisible(button, 0, 40);
    a.settle();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(button), Qt::LeftButton);
    a.settle();
    QMenu* open = nullptr;
    for (auto* m : QApplication::topLevelWidgets())
      if (auto* menu = qobject_cast<QMenu*>(m); menu && menu->isVisible()) open = menu;
    ASSERT_NE(open, nullptr) << name.toStdString();
    const QRect at(button->mapToGlobal(QPoint(0, 0)), button->size());
    const QRect menu = open->geometry();
    // Under the button, or over it where the screen has no room below: touching it either way.
    const int gap = std::max(menu.top() - at.bottom(), at.top() - menu.bottom());
    EXPECT_LE(gap, 1) << "menu at " << menu.y() << ".." << menu.bottom() << ", its button at "
                      << at.y() << ".." << at.bottom();
    EXPECT_LE(std::abs(menu.left() - at.left()), open->width()) << "beside its button";
    if (!name.startsWith("article-block-menu-")) {
      open->close();
      a.settle();
      continue;
    }
    // Each kind named inside the entry's sentence, a name such as YouTube as it is written.
    std::map<QString, QString> labels;
    for (QAction* action : open->actions()) labels[action->objectName()] = action->text();
    for (const auto& [value, label] : std::vector<std::pair<QString, QString>>{
             {"add:paragraph", "Add paragraph below"},
             {"add:numbered", "Add numbered list below"},
             {"add:embed", "Add embed (YouTube, a post, a link) below"}})
      EXPECT_EQ(labels[value], label);
    open->close();
    a.settle();
  }
}

TEST(ArticleEditor, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    const int width = setting.width;
    const double zoom = setting.zoom;
    Article a(width, 2000);
    const MediaAttachment beach = importPicture(*a.f.services, "beach.png");
    a.f.composer().addMedia({beach});
    a.f.composer().setTitle("A week on the coast");
    a.enterArticle();
    ArticleDocument doc = a.doc();
    doc.blocks.clear();
    doc.blocks.push_back(articleBlockWithMarkup(ArticleHeading{"h0", {}, 2}, "Day **one**"));
    doc.blocks.push_back(articleBlockWithMarkup(
        ArticleParagraph{"p1", {}}, "We left at *dawn* and read [the guide](https://x.org)."));
    doc.blocks.push_back(ArticleImage{"m2", {beach.id, "The beach", {}, {}}});
    doc.blocks.push_back(
        articleBlockWithMarkup(ArticleList{"l3", {}, false, 1, "-"}, "sun cream\n`tent`"));
    doc.blocks.push_back(ArticleQuote{"q4", plainParagraph("x", "Go slow.").spans, "Ann"});
    doc.blocks.push_back(ArticleDivider{"d5"});
    doc.blocks.push_back(ArticleCode{"c6", "print('hi')\nprint('bye')", "python"});
    doc.blocks.push_back(ArticleEmbed{"e7", "https://youtube.com/watch?v=1", std::nullopt});
    doc.blocks.push_back(
        ArticleGallery{"g8", {{beach.id, {}, {}, {}}, {"gone", {}, {}, {}}}, "Two"});
    a.f.composer().setArticle(doc);
    a.settle();
    // The blocks are what these pictures are for: fold the details away.
    if (a.f.find<QWidget>("article-details")->isVisible()) a.click("article-details-toggle");
    // The format bar as the keyboard leaves it, its bold button focused.
    QApplication::setActiveWindow(&a.f.window);
    waitUntil([&] { return QApplication::activeWindow() == &a.f.window; });
    auto* bold = a.f.find<QWidget>("article-bold");
    bold->setFocus(Qt::TabFocusReason);
    QTest::qWait(50);
    a.settle();
    EXPECT_TRUE(bold->hasFocus());
    const QImage shot = renderZoomed(&a.f.window, QSize(width, 2000), zoom);
    testing_support::saveScreenshot(shot, "article", setting);
    testing_support::expectThemeBrightness(shot, setting.dark);
    for (const char* words : {"A week on the coast", "sun cream", "print('hi')", "Go slow."})
      testing_support::expectShowsText(&a.f.window, QString::fromUtf8(words));
  });
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

QColor pixelAt(QWidget* widget, QPoint at) {
  return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// A theme change made while the article is open restyles what is shown: no white segment stays
// on the dark page, and the texts read at 4.5:1 on their surface.
TEST(ArticleEditor, FollowsAThemeChangeWhileShown) {
  AppSettings light;
  light.themeMode = ThemeModeSetting::light;
  TolvaraApp::applyTheme(light);
  {
    Article a;
    a.f.composer().enterArticleMode();
    a.settle();
    auto* post = a.f.find<QPushButton>("article-mode-post");
    auto* article = a.f.find<QPushButton>("article-mode-article");
    ASSERT_NE(post, nullptr);
    ASSERT_NE(article, nullptr);
    ASSERT_TRUE(article->isVisible());
    ASSERT_TRUE(article->isChecked());
    EXPECT_LE(distance(pixelAt(post, QPoint(4, post->height() / 2)), currentTheme().tl.surface), 6);

    AppSettings dark;
    dark.themeMode = ThemeModeSetting::dark;
    TolvaraApp::applyTheme(dark);
    a.settle();
    const TlColors& tl = currentTheme().tl;
    ASSERT_TRUE(tl.isDark);
    const QColor postGround = pixelAt(post, QPoint(4, post->height() / 2));
    EXPECT_LE(distance(postGround, tl.surface), 6) << hexColor(postGround).toStdString();
    const QColor articleGround = pixelAt(article, QPoint(4, article->height() / 2));
    EXPECT_LE(distance(articleGround, tl.selectedFill()), 6)
        << hexColor(articleGround).toStdString();
    EXPECT_GE(contrastRatio(post->palette().color(QPalette::ButtonText), tl.surface), 4.5);
    for (const char* name : {"article-mode-note", "article-details-summary"}) {
      auto* label = a.f.find<QLabel>(name);
      ASSERT_NE(label, nullptr) << name;
      EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), tl.surface), 4.5)
          << name;
    }
    auto* title = a.f.find<QLineEdit>("article-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::Text).rgb(), tl.text.rgb());
    const QString folder = QDir::currentPath() + "/screenshots";
    QDir().mkpath(folder);
    EXPECT_TRUE(renderZoomed(&a.f.window, QSize(1180, 900), 1.0)
                    .save(folder + "/composer-article-after-switch-dark-1180.png"));
    TolvaraApp::applyTheme(light);
    a.settle();
    EXPECT_TRUE(renderZoomed(&a.f.window, QSize(1180, 900), 1.0)
                    .save(folder + "/composer-article-after-switch-light-1180.png"));
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// The editor's notes (an empty article's, and the files' heading and note below the blocks) take
// the ink of a theme switched to while the editor is open: read from what is drawn, each against
// what lies behind it, as in every other part of the editor.
TEST(ArticleEditor, ItsNotesFollowAThemeChangeWhileShown) {
  testing_support::applyLightOrDark(false);
  {
    Article a(1180, 1600);
    a.enterArticle();
    ArticleDocument empty = a.doc();
    empty.blocks.clear();
    a.f.composer().setArticle(empty);
    a.settle();
    ArticleEditor* editor = a.editor();
    ASSERT_NE(editor, nullptr);
    auto* files = a.f.find<QWidget>("article-files");
    ASSERT_NE(files, nullptr);
    QLabel* heading = nullptr;
    for (auto* label : files->findChildren<QLabel*>())
      if (label->text() == "Files in this post") heading = label;
    const std::vector<std::pair<const char*, QLabel*>> notes{
        {"the empty article's note", a.f.find<QLabel>("article-empty")},
        {"the files' heading", heading},
        {"the files' note", a.f.find<QLabel>("article-files-note")}};
    for (bool dark : {true, false}) {
      SCOPED_TRACE(dark ? "switched to dark" : "and back to light");
      testing_support::applyLightOrDark(dark);
      a.settle();
      ASSERT_EQ(currentTheme().tl.isDark, dark);
      // Each note is shown whole, so what is read of the editor reads it.
      for (const auto& [what, note] : notes) {
        ASSERT_NE(note, nullptr) << what;
        EXPECT_TRUE(note->isVisible()) << what;
        EXPECT_EQ(note->visibleRegion().boundingRect(), note->rect()) << what;
      }
      testing_support::expectReadableInTheme(editor, dark ? "dark" : "light");
      // The empty article's words stand inside the card, clear of its edge and of the format bar.
      auto* card = a.f.find<QWidget>("article-block-card");
      ASSERT_NE(card, nullptr);
      const QImage shot = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
      const QRect words(notes[0].second->mapTo(card, QPoint(0, 0)), notes[0].second->size());
      const QColor ground = testing_support::mostPixels(shot.copy(words));
      int left = words.right();
      int top = words.bottom();
      for (int y = words.top(); y <= words.bottom(); ++y)
        for (int x = words.left(); x <= words.right(); ++x)
          if (contrastRatio(shot.pixelColor(x, y), ground) >= 2.0) {
            left = std::min(left, x);
            top = std::min(top, y);
          }
      EXPECT_GE(left, 16) << "the note's words start at the card's edge";
      EXPECT_GE(top - words.top(), 12) << "the note's words touch the format bar's rule";
      testing_support::saveScreenshot(a.f.window.grab().toImage(), "article-notes-after-switch",
                                      {dark, 1180, 1.0});
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// The blocks' own controls and marks (a heading's level, a list's kind, a divider's line and word,
// a photo's "Alt text", a removed file's tile and its close button) take the theme switched to
// while the editor is open, as the texts in them do.
TEST(ArticleEditor, ItsBlocksFollowAThemeChangeWhileShown) {
  testing_support::applyLightOrDark(false);
  {
    Article a(1180, 2000);
    const MediaAttachment beach = importPicture(*a.f.services, "beach.png");
    a.f.composer().addMedia({beach});
    a.enterArticle();
    ArticleDocument doc = a.doc();
    doc.blocks.clear();
    doc.blocks.push_back(articleBlockWithMarkup(ArticleHeading{"h0", {}, 2}, "Day one"));
    doc.blocks.push_back(articleBlockWithMarkup(ArticleList{"l1", {}, false, 1, "-"}, "sun cream"));
    doc.blocks.push_back(ArticleDivider{"d2"});
    doc.blocks.push_back(ArticleImage{"m3", {beach.id, {}, {}, {}}});
    doc.blocks.push_back(ArticleGallery{"g4", {{beach.id, {}, {}, {}}, {"gone", {}, {}, {}}}, {}});
    a.f.composer().setArticle(doc);
    a.settle();
    // The blocks are what is read here: fold the details away.
    if (a.f.find<QWidget>("article-details")->isVisible()) a.click("article-details-toggle");
    a.settle();
    for (const char* shown :
         {"article-level-h0", "article-list-kind-l1", "article-alt-m3", "article-file-removed"})
      ASSERT_NE(a.f.find<QWidget>(shown), nullptr) << shown;
    for (bool dark : {true, false}) {
      SCOPED_TRACE(dark ? "switched to dark" : "and back to light");
      testing_support::applyLightOrDark(dark);
      a.settle();
      ASSERT_EQ(currentTheme().tl.isDark, dark);
      testing_support::expectReadableInTheme(a.f.find<QWidget>("article-blocks"),
                                             dark ? "dark" : "light");
      testing_support::saveScreenshot(a.f.window.grab().toImage(), "article-blocks-after-switch",
                                      {dark, 1180, 1.0});
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
