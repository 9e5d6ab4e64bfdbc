// The whole application walked with the keyboard and a screen reader's eyes: every route, every
// settings section, the composer's tools and sheets, the card designer and the account and
// hand-off sheets, in the light and the dark theme. A screen is one row of the table below.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iostream>

#include "a11y/a11y_walk.h"
#include "compose/media_fixture.h"
#include "fonts/font_files.h"
#include "media/font_references.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "storage/account_repository.h"
#include "support/screenshots.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "ui/app_frame_fixture.h"
#include "ui/cards/caption_editor_sheet.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/cards/card_designer_sheet.h"
#include "ui/cards/font_picker_sheet.h"
#include "ui/cards/text_card_style_sheet.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/compose/customize_sheet.h"
#include "ui/compose/paragraph_media_editor.h"
#include "ui/compose/publishing_order_editor.h"
#include "ui/handoff/handoff_sheet.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/first_start_prompts.h"
#include "ui/shell/router.h"
#include "widgets/surfaces.h"

namespace tolvara {
namespace {

using testing_support::AppFrameFixture;
using testing_support::waitUntil;
using testing_support::WalkChecks;
using testing_support::WalkException;
using testing_support::WalkFinding;
using testing_support::WalkTotals;

// Findings the walk accepts, each with the reason why it cannot be mended here; everything else
// fails the walk, and an entry that no longer fires fails it too, so the list cannot rot.
const std::vector<WalkException>& sanctioned() {
  static const std::vector<WalkException> list{
      // An undescribed photo's ALT badge is drawn at 85 % until the pointer is over its tile, as
      // the design has it: its black words on the warning colour then read 3.8:1, and 4.5:1 and
      // more at full opacity.
      {QStringLiteral("Compose, a photo attached (light)"), QStringLiteral("media-alt-"),
       QStringLiteral("contrast"),
       QStringLiteral("the badge is drawn at 85 % until hovered, as designed")},
  };
  return list;
}

// More accounts than the composer's grid shows without a field to find them in.
constexpr int kManyAccounts = 25;

// Lets a screen just opened, themed or unfolded lay itself out before it is walked.
void settleScreen() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A window that never becomes active fails the walk by its title instead of holding it up.
bool waitActive(QWidget* window) {
  window->activateWindow();
  const bool active = waitUntil([window] {
    return QApplication::activeWindow() == window || QApplication::activePopupWidget() == window;
  });
  if (!active)
    ADD_FAILURE() << "the window \"" << window->windowTitle().toStdString()
                  << "\" never became active";
  return active;
}

// Saves a picture of the walked screen as a person sees it, the focus in its first text field
// where it has one (its frame shows then), under the screenshots' folder as walk-<screen>.png.
void saveShot(QWidget* top, QWidget* scope, const QString& label) {
  QPointer<QWidget> had(QApplication::focusWidget());
  for (QWidget* w : testing_support::interactiveControls(scope))
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
        qobject_cast<QTextEdit*>(w)) {
      w->setFocus(Qt::MouseFocusReason);
      break;
    }
  settleScreen();
  QString name = label.toLower();
  name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
  const QString path = testing_support::screenshotFolder() + QStringLiteral("/walk-") +
                       name.section(QLatin1Char('-'), 0, -1, QString::SectionSkipEmpty) +
                       QStringLiteral(".png");
  if (!top->grab().save(path)) ADD_FAILURE() << "could not save " << path.toStdString();
  if (had) had->setFocus(Qt::OtherFocusReason);
  settleScreen();
}

// Presses the shown button called `name` in `top`, the way the tool is used.
void press(QWidget* top, const char* name) {
  for (auto* b : top->findChildren<QAbstractButton*>(QString::fromLatin1(name)))
    if (b->isVisible() && b->isEnabled()) {
      b->click();
      return;
    }
  ADD_FAILURE() << "no button " << name << " to open the screen with";
}

// Opens a window with `open` from `top` (it may not return until that window is closed), hands
// it to `use` once it shows, then closes it.
void throughWindow(QWidget* top, const std::function<void(QWidget*)>& open,
                   const std::function<void(QWidget*)>& use) {
  QSet<QWidget*> before;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) before.insert(w);
  QObject context;
  bool done = false;
  auto* poll = new QTimer(&context);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, &context, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || before.contains(w) || w->windowType() == Qt::ToolTip ||
          qobject_cast<QMenu*>(w))
        continue;
      poll->stop();
      if (waitActive(w)) {
        settleScreen();
        use(w);
      }
      if (auto* dialog = qobject_cast<QDialog*>(w))
        dialog->done(QDialog::Rejected);
      else
        w->close();
      done = true;
      return;
    }
  });
  poll->start();
  open(top);
  // A window that does not open fails here by name; one that opened and is in use returns when
  // it is closed.
  if (!waitUntil([&] { return done; }))
    ADD_FAILURE() << "no window opened from " << top->objectName().toStdString();
  poll->stop();
  settleScreen();
}

struct Walk;

// One screen: where it lives, the windows opened on the way to it, and the part walked.
struct Screen {
  QString name;
  QString route;
  std::vector<std::function<void(Walk&, QWidget*)>> opens;
  std::function<QWidget*(Walk&, QWidget* top)> scope;
  // Puts back what the scope opened inside the window (a panel), after the walk.
  std::function<void(Walk&, QWidget* top)> after = {};
  // Object names of the columns the screen lays side by side, left to right.
  QStringList columns = {};
};

struct Walk {
  AppFrameFixture frame;
  std::vector<WalkFinding> findings;
  WalkTotals totals;

  Router* router() { return frame.app->router(); }
  AppServices& services() { return *frame.services; }

  void go(const QString& route) {
    router()->go(route);
    if (!waitUntil([&] { return router()->location() == route && router()->currentPage(); }))
      ADD_FAILURE() << "the page " << route.toStdString() << " did not open";
    settleScreen();
  }

  void visit(const Screen& screen, const WalkChecks& checks, const QString& theme) {
    SCOPED_TRACE(screen.name.toStdString());
    const QByteArray only = qgetenv("WALK_ONLY");
    if (!only.isEmpty() && !screen.name.contains(QString::fromUtf8(only))) return;
    std::cout << "walking " << screen.name.toStdString() << " (" << theme.toStdString() << ")"
              << std::endl;
    go(screen.route);
    if (!waitActive(frame.app)) return;
    const QString label = screen.name + QStringLiteral(" (") + theme + QLatin1Char(')');
    std::function<void(std::size_t, QWidget*)> step = [&](std::size_t i, QWidget* top) {
      if (i == screen.opens.size()) {
        QWidget* scope = screen.scope ? screen.scope(*this, top) : top;
        ASSERT_NE(scope, nullptr);
        WalkChecks withColumns = checks;
        for (const QString& name : screen.columns) {
          QWidget* column = nullptr;
          for (auto* w : scope->findChildren<QWidget*>(name))
            if (w->isVisible()) column = w;
          ASSERT_NE(column, nullptr) << "no column " << name.toStdString();
          withColumns.columns.push_back(column);
        }
        testing_support::walkScope(top, scope, label, withColumns, findings, totals);
        saveShot(top, scope, label);
        if (screen.after) screen.after(*this, top);
        return;
      }
      throughWindow(
          top, [&](QWidget* from) { screen.opens[i](*this, from); },
          [&](QWidget* opened) { step(i + 1, opened); });
    };
    step(0, frame.app);
  }

  void theme(ThemeModeSetting mode) {
    bool saved = false;
    services().settingsNotifier()->update(
        [mode](const AppSettings& s) {
          AppSettings next = s;
          next.themeMode = mode;
          return next;
        },
        [&](const std::optional<QString>&) { saved = true; });
    if (!waitUntil([&] { return saved; })) ADD_FAILURE() << "the theme setting was not saved";
    const bool dark = mode == ThemeModeSetting::dark;
    if (!waitUntil([&] {
          return (QApplication::palette().color(QPalette::Window).lightness() < 128) == dark;
        }))
      ADD_FAILURE() << "the window did not turn " << (dark ? "dark" : "light");
    settleScreen();
  }
};

QWidget* routePage(Walk& walk, QWidget*) {
  return walk.router()->currentPage();
}

std::vector<Screen> screens(Walk& walk) {
  std::vector<Screen> out;
  // The navigation is the window's first column, the page the second.
  const QStringList frameColumns{QStringLiteral("shell-sidebar"),
                                 QStringLiteral("shell-page-column")};
  const auto route = [&](const QString& name, const QString& location) {
    out.push_back({name, location, {}, {}, {}, frameColumns});
  };
  const auto page = [&](const QString& name, const QString& location) {
    out.push_back({name, location, {}, routePage});
  };
  const auto tool = [&](const QString& name, const char* button) {
    out.push_back({name,
                   QStringLiteral("/compose"),
                   {[button](Walk&, QWidget* top) { press(top, button); }},
                   {}});
  };
  const auto sheet = [&](const QString& name, const QString& location,
                         std::function<void(Walk&, QWidget*)> open) {
    out.push_back({name, location, {std::move(open)}, {}});
  };

  // The frame with each route's page: navigation and page together, as a person tabs them. The
  // composer writes the post in one column of its page and shows its previews in the next.
  out.push_back({QStringLiteral("Compose"),
                 QStringLiteral("/compose"),
                 {},
                 {},
                 {},
                 frameColumns + QStringList{QStringLiteral("compose-write-side"),
                                            QStringLiteral("compose-preview-panel")}});
  route(QStringLiteral("Queue"), QStringLiteral("/queue"));
  route(QStringLiteral("Activity"), QStringLiteral("/activity"));
  route(QStringLiteral("Accounts"), QStringLiteral("/accounts"));
  page(QStringLiteral("Add account"), QStringLiteral("/accounts/add"));
  page(QStringLiteral("Connect Mastodon"), QStringLiteral("/accounts/add?platform=mastodon"));
  page(QStringLiteral("Sign-ins"), QStringLiteral("/accounts/sign-ins"));
  // The sign-in forms: handles, app passwords, keys and site addresses.
  for (const char* platform : {"bluesky", "nostr", "ghost", "wordpress", "micropub"})
    page(QStringLiteral("Connect ") + QString::fromLatin1(platform),
         QStringLiteral("/accounts/add?step=connect&tier=openApi&platform=") +
             QString::fromLatin1(platform));
  for (const auto& post : walk.services().posts()->state().items)
    if (post.status == PostStatus::published) {
      page(QStringLiteral("Post details"),
           QStringLiteral("/activity/post/") + QString::fromStdString(post.id));
      break;
    }
  // Settings, section by section, every section unfolded.
  route(QStringLiteral("Settings"), QStringLiteral("/settings"));
  const QStringList sections{"Appearance",     "Posting", "Scheduling",
                             "Text cards",     "Artwork", "Activity and history",
                             "Media hosting",  "Desktop", "Browser extension",
                             "Notifications",  "Sync",    "Workspace",
                             "Data & privacy", "Updates", "About"};
  for (const QString& title : sections)
    out.push_back({QStringLiteral("Settings: ") + title,
                   QStringLiteral("/settings"),
                   {},
                   [title](Walk& w, QWidget*) -> QWidget* {
                     auto* screen = qobject_cast<SettingsScreen*>(w.router()->currentPage());
                     if (!screen) return nullptr;
                     auto* section = screen->section(title);
                     if (section) section->setFolded(false);
                     settleScreen();
                     return section;
                   }});
  // Media hosting with a host chosen: the host's fields, its secret among them.
  out.push_back({QStringLiteral("Settings: Media hosting, S3 chosen"),
                 QStringLiteral("/settings"),
                 {},
                 [](Walk& w, QWidget*) -> QWidget* {
                   auto* screen = qobject_cast<SettingsScreen*>(w.router()->currentPage());
                   auto* section =
                       screen ? screen->section(QStringLiteral("Media hosting")) : nullptr;
                   if (!section) return nullptr;
                   section->setFolded(false);
                   settleScreen();
                   auto* card = section->findChild<TlCard*>(QStringLiteral("media-host-s3"));
                   if (!card) {
                     ADD_FAILURE() << "no S3 card to choose";
                     return nullptr;
                   }
                   Q_EMIT card->tapped();
                   settleScreen();
                   if (!section->findChild<QWidget*>(QStringLiteral("media-host-field-bucket")))
                     ADD_FAILURE() << "choosing S3 showed none of its fields";
                   return section;
                 }});
  // The composer writing an article: its details and its blocks, in the columns of the post's.
  out.push_back({QStringLiteral("Compose, an article"),
                 QStringLiteral("/compose"),
                 {},
                 [](Walk& w, QWidget* top) -> QWidget* {
                   ComposerNotifier* composer = w.services().composer()->notifier();
                   composer->enterArticleMode();
                   if (!waitUntil([&] { return composer->state().article.has_value(); }))
                     ADD_FAILURE() << "the composer did not turn to an article";
                   settleScreen();
                   auto* details =
                       top->findChild<QAbstractButton*>(QStringLiteral("article-details-toggle"));
                   auto* slug = top->findChild<QWidget*>(QStringLiteral("article-slug"));
                   if (!details || !slug)
                     ADD_FAILURE() << "no article details";
                   else if (!slug->isVisible())
                     details->click();  // its fields are walked too
                   settleScreen();
                   return top;
                 },
                 [](Walk& w, QWidget*) {
                   w.services().composer()->notifier()->leaveArticleMode();
                   settleScreen();
                 },
                 frameColumns + QStringList{QStringLiteral("compose-write-side"),
                                            QStringLiteral("compose-preview-panel")}});
  // The composer with more accounts than its grid shows at once: the field that finds one, and
  // its icons.
  out.push_back({QStringLiteral("Compose, many accounts"),
                 QStringLiteral("/compose"),
                 {},
                 [](Walk& w, QWidget* top) -> QWidget* {
                   // The accounts are a grid, with its field, in a window too narrow for chips.
                   w.frame.app->resize(700, 800);
                   for (int i = 0; i < kManyAccounts; ++i) {
                     ConnectedAccount a;
                     a.id = "walk-many-" + std::to_string(i);
                     a.platformId = "mastodon";
                     a.displayName = "Team " + std::to_string(i);
                     a.handle = "@team" + std::to_string(i) + "@maker.social";
                     w.services().accountRepository()->upsert(a);
                   }
                   QLineEdit* filter = nullptr;
                   waitUntil([&] {
                     filter = top->findChild<QLineEdit*>(QStringLiteral("target-picker-filter"));
                     return filter && filter->isVisible();
                   });
                   if (!filter) ADD_FAILURE() << "no field to find an account in";
                   settleScreen();
                   return top->findChild<QWidget*>(QStringLiteral("target-picker"));
                 },
                 [](Walk& w, QWidget*) {
                   for (int i = 0; i < kManyAccounts; ++i)
                     w.services().accountRepository()->delete_("walk-many-" + std::to_string(i));
                   if (!waitUntil([&] {
                         return std::none_of(w.services().accounts()->items().begin(),
                                             w.services().accounts()->items().end(),
                                             [](const ConnectedAccount& a) {
                                               return a.id.starts_with("walk-many-");
                                             });
                       }))
                     ADD_FAILURE() << "the added accounts did not go";
                   w.frame.app->resize(1180, 800);
                   settleScreen();
                 }});
  // The composer with a photo in the post: the tile's buttons among the composer's stops.
  out.push_back({QStringLiteral("Compose, a photo attached"),
                 QStringLiteral("/compose"),
                 {},
                 [](Walk& w, QWidget* top) -> QWidget* {
                   ComposerNotifier* composer = w.services().composer()->notifier();
                   if (composer->state().media.empty())
                     composer->addMedia(
                         {testing_support::importPicture(w.services(), "walked.png")});
                   const QString tile = QStringLiteral("media-item-") +
                                        QString::fromStdString(composer->state().media.front().id);
                   if (!waitUntil([&] {
                         const auto tiles = top->findChildren<QWidget*>(tile);
                         return std::any_of(tiles.begin(), tiles.end(),
                                            [](QWidget* t) { return t->isVisible(); });
                       }))
                     ADD_FAILURE() << "the photo's tile did not show";
                   settleScreen();
                   return top;
                 },
                 {},
                 frameColumns + QStringList{QStringLiteral("compose-write-side"),
                                            QStringLiteral("compose-preview-panel")}});
  // The description of a photo in the post.
  sheet(QStringLiteral("Photo description"), QStringLiteral("/compose"), [](Walk& w, QWidget* top) {
    ComposerNotifier* composer = w.services().composer()->notifier();
    if (composer->state().media.empty())
      composer->addMedia({testing_support::importPicture(w.services(), "walked.png")});
    const QString alt =
        QStringLiteral("media-alt-") + QString::fromStdString(composer->state().media.front().id);
    waitUntil([&] {
      auto* button = top->findChild<QWidget*>(alt);
      return button && button->isVisible();
    });
    settleScreen();
    press(top, alt.toLatin1().constData());
  });
  // The photo goes again once its description was walked: the screens after it are walked as
  // they were.
  out.back().after = [](Walk& w, QWidget*) {
    ComposerNotifier* composer = w.services().composer()->notifier();
    const auto media = composer->state().media;
    for (const auto& attached : media) composer->removeMedia(attached.id);
  };
  // The composer's tools and sheets; the emoji panel lies over the window.
  out.push_back({QStringLiteral("Emoji and symbols"),
                 QStringLiteral("/compose"),
                 {},
                 [](Walk&, QWidget* top) -> QWidget* {
                   press(top, "emoji-button");
                   QWidget* shown = nullptr;
                   waitUntil([&] {
                     for (auto* panel : top->findChildren<EmojiPanel*>())
                       if (panel->isVisible()) shown = panel;
                     return shown != nullptr;
                   });
                   if (!shown) ADD_FAILURE() << "the emoji panel did not open";
                   return shown;
                 },
                 [](Walk&, QWidget* top) {
                   press(top, "emoji-button");
                   const auto shown = [top] {
                     for (auto* panel : top->findChildren<EmojiPanel*>())
                       if (panel->isVisible()) return true;
                     return false;
                   };
                   if (!waitUntil([&] { return !shown(); }))
                     ADD_FAILURE() << "the emoji panel did not close";
                 }});
  tool(QStringLiteral("Link"), "editor-link");
  tool(QStringLiteral("Hashtags"), "editor-hashtags");
  tool(QStringLiteral("Poll"), "editor-poll");
  tool(QStringLiteral("Schedule"), "composer-schedule");
  sheet(QStringLiteral("Publishing order"), QStringLiteral("/compose"),
        [](Walk& w, QWidget* top) { showComposerPublishingOrder(top, w.services()); });
  sheet(QStringLiteral("Customize"), QStringLiteral("/compose"), [](Walk& w, QWidget* top) {
    const auto& previews = w.services().composer()->previews()->previews();
    ASSERT_FALSE(previews.empty());
    showCustomizeSheet(top, w.services(), previews.front());
  });
  sheet(QStringLiteral("Paragraph links"), QStringLiteral("/compose"),
        [](Walk& w, QWidget* top) { showParagraphMediaSheet(top, w.services()); });
  sheet(QStringLiteral("Text card style"), QStringLiteral("/compose"), [](Walk& w, QWidget* top) {
    const auto& accounts = w.services().accounts()->state().items;
    ASSERT_FALSE(accounts.empty());
    showTextCardStyleSheet(top, w.services(), accounts.front().id);
  });
  // The designer shows its preview in a column left of its controls.
  out.push_back(
      {QStringLiteral("Card designer"),
       QStringLiteral("/compose"),
       {[](Walk& w, QWidget* top) { showCardDesignerSheet(top, w.services(), CardKind::text); }},
       {},
       {},
       {QStringLiteral("card-designer-preview-column"), QStringLiteral("card-designer-controls")}});
  sheet(QStringLiteral("Card background"), QStringLiteral("/compose"),
        [](Walk& w, QWidget* top) { showCardBackgroundSheet(top, w.services(), CardLook{}); });
  sheet(QStringLiteral("Caption style"), QStringLiteral("/settings"),
        [](Walk& w, QWidget* top) { showCaptionEditorSheet(top, w.services(), true, {}); });
  // The font picker, its own fonts listed with those on this computer, one of which shares the
  // bundled Inter's name (as Debian's fonts-inter does).
  out.push_back({QStringLiteral("Font picker"),
                 QStringLiteral("/compose"),
                 {[](Walk& w, QWidget* top) {
                   static testing::TempFolder installed;
                   const auto inter =
                       renameFontFamily(testing::fontFixture("fixture-regular.ttf"), "Inter");
                   if (!inter) ADD_FAILURE() << "no font could be named Inter";
                   std::ofstream(installed.path() / "Inter-Regular.ttf", std::ios::binary)
                       << inter.value_or(std::string());
                   std::ofstream(installed.path() / "fixture-bold.ttf", std::ios::binary)
                       << testing::fontFixture("fixture-bold.ttf");
                   CaptionFonts::instance().setInstalledFontDirectories({installed.path()});
                   showFontChoiceSheet(top, w.services(), FontChoice{});
                 }},
                 [](Walk&, QWidget* top) -> QWidget* {
                   if (!waitUntil([top] {
                         auto* looking = top->findChild<QWidget*>(QStringLiteral("font-looking"));
                         return looking && !looking->isVisible();
                       }))
                     ADD_FAILURE() << "the installed fonts were not listed";
                   settleScreen();
                   return top;
                 }});
  // The hand-off sheet for a network posted by hand.
  sheet(QStringLiteral("Hand-off"), QStringLiteral("/activity"), [](Walk& w, QWidget* top) {
    const auto& accounts = w.services().accounts()->state().items;
    ASSERT_FALSE(accounts.empty());
    HandoffPlan plan;
    plan.platformId = accounts.front().platformId;
    plan.text = "Spring release is out";
    plan.steps = "1. Paste the text.\n2. Press **Post**.";
    plan.webAddress = "https://example.com";
    HandoffSheetHooks hooks;
    hooks.openPage = [](const QString&) { return true; };
    showHandoffSheet(
        top, w.services(), accounts.front(), plan, Post{}, PostVariant{}, [](HandoffAnswer) {},
        hooks);
  });
  // The results that came in while the window was away.
  sheet(QStringLiteral("While you were away"), QStringLiteral("/activity"),
        [](Walk&, QWidget* top) {
          const std::vector<UnseenResult> results{
              {"p1", Timestamp{}, "Posted to 2 of 3", {"Bluesky: the server refused the picture"}},
              {"p2", Timestamp{}, "Posted everywhere", {}}};
          auto* dialog = new UnseenResultsDialog(top, results);
          dialog->setAttribute(Qt::WA_DeleteOnClose);
          dialog->open();
        });
  return out;
}

// The font picker's search field shows a search icon, which a screen reader reads as a button:
// it is named, as the field is.
TEST(KeyboardWalk, TheFontPickersSearchIconIsNamed) {
  Walk walk;
  walk.go(QStringLiteral("/compose"));
  ASSERT_TRUE(waitActive(walk.frame.app));
  bool seen = false;
  throughWindow(
      walk.frame.app,
      [&](QWidget* top) { showFontChoiceSheet(top, walk.services(), FontChoice{}); },
      [&](QWidget* sheet) {
        auto* field = sheet->findChild<QLineEdit*>(QStringLiteral("font-search"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(testing_support::accessibleName(field), "Search fonts");
        int icons = 0;
        for (auto* icon : field->findChildren<QAbstractButton*>()) {
          if (!icon->isVisible()) continue;
          ++icons;
          EXPECT_EQ(testing_support::accessibleName(icon), "Search");
        }
        EXPECT_EQ(icons, 1) << "the search icon, and no clear icon while the field is empty";
        seen = true;
      });
  EXPECT_TRUE(seen);
}

TEST(KeyboardWalk, EveryScreenIsNamedReachableFocusedAndReadable) {
  Walk walk;
  ASSERT_TRUE(waitUntil([&] { return walk.services().accounts()->state().loaded; }));
  waitUntil([&] { return !walk.services().posts()->state().items.empty(); });
  const auto table = screens(walk);
  walk.theme(ThemeModeSetting::light);
  for (const auto& screen : table) walk.visit(screen, WalkChecks{}, QStringLiteral("light"));
  // Dark: what the theme changes, the focus rings and the ink.
  walk.theme(ThemeModeSetting::dark);
  for (const auto& screen : table)
    walk.visit(screen, WalkChecks{.names = false, .tabbing = false}, QStringLiteral("dark"));
  walk.theme(ThemeModeSetting::light);

  const auto failing = testing_support::unexcused(walk.findings, sanctioned());
  std::cout << "The walk covered " << table.size() << " screens in two themes ("
            << walk.totals.screens << " visits), " << walk.totals.controls << " controls and "
            << walk.totals.labels << " labels, " << walk.totals.texts
            << " texts of buttons and fields; " << walk.findings.size() << " findings, "
            << failing.size() << " not sanctioned.\n";
  // What the exceptions excuse is listed too, so the list's cost stays in view.
  for (const auto& f : walk.findings)
    if (std::none_of(failing.begin(), failing.end(),
                     [&](const WalkFinding& u) { return u.line() == f.line(); }))
      std::cout << "excused: " << f.line().toStdString() << "\n";
  for (const auto& f : failing) ADD_FAILURE() << f.line().toStdString();
  // An exception whose fault is mended is struck out, so it cannot excuse the fault's return.
  for (const auto& e : testing_support::unusedExceptions(walk.findings, sanctioned()))
    ADD_FAILURE() << "exception no longer fires, strike it out: " << e.screen.toStdString() << " | "
                  << e.control.toStdString() << " | " << e.check.toStdString();
}

}  // namespace
}  // namespace tolvara
