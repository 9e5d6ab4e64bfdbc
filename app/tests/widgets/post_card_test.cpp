// Post cards and what they are made of: the schedule summary, the card's texts, initials and the
// network stack, the actions menu, opening, and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "state/app_settings.h"
#include "support/wait_until.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/account_avatar.h"
#include "widgets/media_thumb.h"
#include "widgets/post_card.h"
#include "widgets/schedule_summary.h"
#include "widgets/status_pill.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

Timestamp utc(int y, int mo, int d, int h, int mi) {
  const QDateTime t(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
  return Timestamp(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

const QDateTime kNow(QDate(2026, 6, 10), QTime(7, 30), Qt::UTC);

TimeFormatting utcClock() {
  return TimeFormatting(false, true, QTimeZone::utc());
}

PostTarget targetOf(const std::string& account, TargetStatus status = TargetStatus::pending,
                    std::optional<Timestamp> own = std::nullopt) {
  PostTarget t;
  t.accountId = account;
  t.status = status;
  t.overrides.scheduledAt = own;
  return t;
}

ConnectedAccount accountOf(const std::string& id, const std::string& platform,
                           const std::string& name) {
  ConnectedAccount a;
  a.id = id;
  a.platformId = platform;
  a.displayName = name;
  return a;
}

std::optional<QString> namesOf(const std::string& id) {
  static const std::map<std::string, QString> names = {
      {"a", "Ada"}, {"b", "Bea"}, {"c", "Cy"}, {"d", "Dee"}, {"e", "Eve"}};
  const auto found = names.find(id);
  if (found == names.end()) return std::nullopt;
  return found->second;
}

TEST(ScheduleSummary, Cases) {
  const auto nine = utc(2026, 6, 10, 9, 0);
  const auto noon = utc(2026, 6, 10, 12, 0);
  const auto tomorrow = utc(2026, 6, 11, 9, 0);
  struct Case {
    const char* name;
    PostStatus status;
    std::optional<Timestamp> postAt;
    std::vector<PostTarget> targets;
    std::optional<QString> summary;
  };
  const std::vector<Case> cases = {
      {"not scheduled",
       PostStatus::published,
       nine,
       {targetOf("a", TargetStatus::pending, nine)},
       std::nullopt},
      {"one time for all, nothing out yet",
       PostStatus::scheduled,
       nine,
       {targetOf("a"), targetOf("b")},
       std::nullopt},
      {"two first, three later",
       PostStatus::scheduled,
       std::nullopt,
       {targetOf("a", TargetStatus::pending, nine), targetOf("c", TargetStatus::pending, noon),
        targetOf("b", TargetStatus::pending, nine), targetOf("d", TargetStatus::pending, tomorrow),
        targetOf("e", TargetStatus::pending, noon)},
       QString("Ada, Bea at 09:00 · 3 more later")},
      {"some out already, the rest at the post's time",
       PostStatus::scheduled,
       tomorrow,
       {targetOf("a", TargetStatus::published), targetOf("b", TargetStatus::handedOff),
        targetOf("c")},
       QString("2 published · Cy at Tomorrow, 09:00")},
      {"a removed account",
       PostStatus::scheduled,
       std::nullopt,
       {targetOf("gone", TargetStatus::pending, nine), targetOf("a", TargetStatus::pending, noon)},
       QString("A removed account at 09:00 · 1 more later")},
      {"everything out",
       PostStatus::scheduled,
       std::nullopt,
       {targetOf("a", TargetStatus::published), targetOf("b", TargetStatus::published)},
       QString("2 published")},
      {"targets without any time are left out",
       PostStatus::scheduled,
       std::nullopt,
       {targetOf("a", TargetStatus::published), targetOf("b")},
       QString("1 published")},
      {"failed and skipped targets are not pending",
       PostStatus::scheduled,
       std::nullopt,
       {targetOf("a", TargetStatus::failed, nine), targetOf("b", TargetStatus::skipped, nine),
        targetOf("c", TargetStatus::pending, noon)},
       QString("Cy at 12:00")},
  };
  for (const auto& c : cases) {
    Post post;
    post.status = c.status;
    post.scheduledAt = c.postAt;
    post.targets = c.targets;
    EXPECT_EQ(scheduleSummary(post, utcClock(), namesOf, kNow), c.summary) << c.name;
  }
}

TEST(PostCard, BodyTexts) {
  MediaAttachment photo;
  photo.mimeType = "image/png";
  struct Case {
    std::string text;
    int media;
    QString body;
  };
  const std::vector<Case> cases = {
      {"", 2, "2 attachments"},
      {"", 1, "1 attachment"},
      {"", 0, "(empty)"},
      {"  \n\n ", 0, "(empty)"},
      {"First\n\n\n \n\nSecond\nThird", 0, "First\nSecond\nThird"},
      {"Words", 3, "Words"},
  };
  for (const auto& c : cases) {
    Post post;
    post.text = c.text;
    post.media.assign(static_cast<std::size_t>(c.media), photo);
    EXPECT_EQ(postCardBody(post), c.body) << c.text;
  }
}

TEST(PostCard, InitialsAndStacks) {
  const std::vector<std::pair<QString, QString>> initials = {
      {"Marianne (work)", "Ma"},
      {"Ada Lovelace", "AL"},
      {"ada.lovelace_99", "al"},
      {"@ada@example.social", "ae"},
      {"._- @ ()", "?"},
      {"", "?"},
      {"Zoë", "Zo"},
      {"👩‍💻 Dev", "👩‍💻D"},
      {"  Ada   (she/her)  ", "Ad"},
  };
  for (const auto& [name, expected] : initials) EXPECT_EQ(accountInitials(name), expected) << name.toStdString();

  PlatformStack eight(
      {"mastodon", "bluesky", "x", "threads", "reddit", "tumblr", "lemmy", "misskey"}, 22, 5);
  EXPECT_EQ(eight.shownTiles(), 5);
  EXPECT_EQ(eight.moreLabel(), "+3");
  PlatformStack none(QStringList{"mastodon", "bluesky"}, 22, 0);
  EXPECT_EQ(none.shownTiles(), 0);
  EXPECT_EQ(none.moreLabel(), "+2");
  EXPECT_GT(none.sizeHint().width(), 0);
  EXPECT_FALSE(none.grab().isNull());

  const std::vector<ConnectedAccount> accounts = {accountOf("a", "mastodon", "Ada"),
                                                  accountOf("b", "bluesky", "Bea"),
                                                  accountOf("c", "tumblr", "Cy")};
  const auto entries = platformStackEntries(
      {targetOf("a", TargetStatus::failed), targetOf("gone"),
       targetOf("b", TargetStatus::awaitingHandoff), targetOf("c", TargetStatus::published)},
      accounts);
  ASSERT_EQ(entries.size(), 3u);  // the removed account's target has no tile
  EXPECT_EQ(entries[0].ring, Tone::danger);
  EXPECT_EQ(entries[1].ring, Tone::warning);
  EXPECT_EQ(entries[2].ring, std::nullopt);
}

// A small window with a toast host, so failures of menu actions have somewhere to show.
struct CardWindow {
  QWidget window;
  QVBoxLayout* layout = new QVBoxLayout(&window);
  ToastHost* toasts = new ToastHost(&window);
  CardWindow() { window.resize(560, 700); }
};

Post samplePost() {
  Post post;
  post.id = "p1";
  post.title = "Spring release";
  post.text = "Threads, scheduling and per-network versions.\n\n\nRead more on the blog.";
  post.status = PostStatus::scheduled;
  post.updatedAt = utc(2026, 6, 9, 18, 0);
  post.targets = {targetOf("c", TargetStatus::pending, utc(2026, 6, 10, 12, 0)),
                  targetOf("a", TargetStatus::pending, utc(2026, 6, 10, 9, 0)),
                  targetOf("b", TargetStatus::pending, utc(2026, 6, 10, 9, 0))};
  post.scheduledAt = utc(2026, 6, 10, 9, 0);
  return post;
}

PostCardOptions sampleOptions() {
  PostCardOptions options;
  options.accounts = {accountOf("a", "mastodon", "Ada"), accountOf("b", "bluesky", "Bea"),
                      accountOf("c", "tumblr", "Cy")};
  options.publishingOrder = {"b", "a", "c"};
  options.time = utcClock();
  options.now = kNow;
  return options;
}

TEST(PostCard, ShowsStatusNetworksTextAndWhen) {
  MediaThumb::clearPictureCache();
  Post post = samplePost();
  MediaAttachment photo;
  photo.mimeType = "image/png";
  photo.path = "/nonexistent/p.png";
  for (int i = 0; i < 6; ++i) {
    photo.id = "m" + std::to_string(i);
    post.media.push_back(photo);
  }
  PostCard card(post, sampleOptions());
  EXPECT_EQ(card.objectName(), "post-card-p1");
  EXPECT_EQ(card.findChild<StatusPill*>("post-status-p1")->label(), "Scheduled");
  auto* stack = card.findChild<PlatformStack*>("post-networks-p1");
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->entries().size(), 3u);  // in the publishing order b, a, c
  EXPECT_EQ(stack->entries()[0].platformId, "bluesky");
  EXPECT_EQ(stack->entries()[1].platformId, "mastodon");
  EXPECT_EQ(stack->entries()[2].platformId, "tumblr");
  EXPECT_EQ(card.findChild<QWidget*>("post-text-p1")->accessibleName(),
            "Threads, scheduling and per-network versions.\nRead more on the blog.");
  EXPECT_NE(card.findChild<QWidget*>("post-title-p1"), nullptr);
  EXPECT_EQ(card.findChild<QLabel*>("post-when-p1")->text(),
            "Today, 09:00 · Ada, Bea at 09:00 · 1 more later");
  // No menu entries, no menu button.
  EXPECT_EQ(card.findChild<QToolButton*>("post-actions-p1"), nullptr);

  const auto thumbs = card.findChildren<MediaThumb*>();
  ASSERT_EQ(thumbs.size(), 4);
  EXPECT_EQ(thumbs[3]->moreCount(), 2);
  EXPECT_EQ(thumbs[0]->moreCount(), 0);

  Post draft;
  draft.id = "p2";
  draft.updatedAt = utc(2026, 6, 10, 7, 25);
  PostCard empty(draft, sampleOptions());
  EXPECT_EQ(empty.findChild<QLabel*>("post-when-p2")->text(), "5 min ago");
  EXPECT_EQ(empty.findChild<QWidget*>("post-text-p2")->accessibleName(), "(empty)");
  EXPECT_EQ(empty.findChild<QWidget*>("post-title-p2"), nullptr);
}

TEST(PostCard, OpensAndRunsMenuActions) {
  CardWindow w;
  int opened = 0;
  std::vector<QString> heard;
  int ranDuplicate = 0;
  PostCardOptions options = sampleOptions();
  options.onOpen = [&] { ++opened; };
  options.onMenuAction = [&](const QString& value) { heard.push_back(value); };
  options.menuActions = {
      {"duplicate", "Duplicate", TlIcon::compose, false, [&] { ++ranDuplicate; }},
      {"broken", "Reschedule", TlIcon::schedule, false,
       [] { throw std::runtime_error("disk full"); }},
      {"delete", "Delete", TlIcon::clear, true, {}},
  };
  auto* card = new PostCard(samplePost(), options, &w.window);
  w.layout->addWidget(card);
  w.window.show();
  QApplication::processEvents();

  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() - 8));
  EXPECT_EQ(opened, 1);

  auto* button = card->findChild<QToolButton*>("post-actions-p1");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->toolTip(), "Actions");
  QMenu* menu = button->menu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 3);
  for (auto* action : menu->actions()) {
    auto* row = static_cast<QWidgetAction*>(action)->defaultWidget();
    EXPECT_EQ(row->height(), 48);
  }
  auto* duplicateRow = static_cast<QWidgetAction*>(menu->actions()[0])->defaultWidget();
  EXPECT_EQ(duplicateRow->objectName(), "post-menu-duplicate");
  QTest::mouseClick(duplicateRow, Qt::LeftButton, {}, QPoint(20, 24));
  EXPECT_EQ(ranDuplicate, 1);
  menu->actions()[2]->trigger();
  EXPECT_EQ(heard, (std::vector<QString>{"duplicate", "delete"}));
  EXPECT_EQ(opened, 1);  // the menu is not a tap on the card

  // A failing action is told, and the handler does not hear it as done.
  menu->actions()[1]->trigger();
  EXPECT_EQ(heard.size(), 2u);
  EXPECT_TRUE(
      waitUntil([&] { return w.toasts->message().contains("Could not reschedule: disk full"); }));
}

// Cards of every kind, light and dark, at both breakpoints' card widths.
TEST(PostCard, Screenshots) {
  MediaThumb::clearPictureCache();
  QTemporaryDir dir;
  const auto picture = [&](const QString& name, const QColor& a, const QColor& b) {
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 640, 480);
    fill.setColorAt(0, a);
    fill.setColorAt(1, b);
    painter.fillRect(image.rect(), fill);
    painter.end();
    const QString path = dir.filePath(name);
    image.save(path);
    return path.toStdString();
  };
  std::vector<MediaAttachment> media;
  const std::vector<std::pair<QColor, QColor>> colours = {
      {"#7D00FF", "#FFB02E"}, {"#0F9F6E", "#1677FF"}, {"#F2542D", "#16062F"},
      {"#D6338A", "#FFFF00"}, {"#1677FF", "#0D0916"}, {"#C77800", "#F6F4FA"}};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    MediaAttachment m;
    m.id = "m" + std::to_string(i);
    m.mimeType = i == 2 ? "image/gif" : "image/png";
    m.path = picture(QString("p%1.png").arg(i), colours[i].first, colours[i].second);
    m.sizeBytes = 380'000 * static_cast<std::int64_t>(i + 1);
    media.push_back(m);
  }
  PostCardOptions options = sampleOptions();
  options.accounts.push_back(accountOf("d", "threads", "Dee"));
  options.accounts.push_back(accountOf("e", "reddit", "Eve"));
  options.menuActions = {{"delete", "Delete", TlIcon::clear, true, {}}};
  options.onOpen = [] {};

  Post scheduled = samplePost();
  scheduled.media = media;
  Post published;
  published.id = "p3";
  published.text =
      "We moved the studio! New address, same coffee. Drop by on Friday for the opening, "
      "there will be prints, music and far too many plants. #studio #opening";
  published.status = PostStatus::partial;
  published.updatedAt = utc(2026, 6, 10, 6, 10);
  published.targets = {targetOf("a", TargetStatus::published), targetOf("b", TargetStatus::failed),
                       targetOf("c", TargetStatus::awaitingHandoff),
                       targetOf("d", TargetStatus::published), targetOf("e")};
  published.media = {media[1]};
  Post draft;
  draft.id = "p4";
  draft.updatedAt = utc(2026, 6, 8, 10, 0);
  draft.media = {media[3], media[4]};

  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const bool dark : {false, true}) {
    AppSettings settings;
    settings.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(settings);
    for (const int width : {360, 560}) {
      QWidget page;
      page.setAutoFillBackground(true);
      auto* column = new QVBoxLayout(&page);
      column->setContentsMargins(16, 16, 16, 16);
      column->setSpacing(12);
      for (const Post* post : {&scheduled, &published, &draft})
        column->addWidget(new PostCard(*post, options, &page));
      column->addStretch(1);
      page.resize(width, page.sizeHint().height() + 40);
      page.show();
      ASSERT_TRUE(waitUntil([&] {
        for (auto* thumb : page.findChildren<MediaThumb*>())
          if (!thumb->hasPicture()) return false;
        return true;
      }));
      page.resize(width, page.layout()->heightForWidth(width) + 0);
      QApplication::processEvents();
      const QString name =
          QString("%1/post-cards-%2-%3.png").arg(folder, dark ? "dark" : "light").arg(width);
      EXPECT_TRUE(page.grab().save(name)) << name.toStdString();
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
