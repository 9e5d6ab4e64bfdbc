// A hand-off through the real application services: "Hand off now" on a stored post runs the
// publish engine, which asks the screens through the UI bridge; the sheet copies the text,
// saves the media into a temporary Downloads folder, and "I posted it" marks the target
// handed off in the stored post.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QTest>

#include <filesystem>

#include "post_screens_fixture.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/post_actions.h"
#include "storage/post_repository.h"
#include "support/mastodon_workspace.h"
#include "ui/handoff/handoff_ui_bridge.h"

namespace tolvara {
namespace {

using testing_support::PostScreensFixture;
using testing_support::waitUntil;

TEST(HandoffEndToEnd, CopySaveAndIPostedItMarkTheTargetHandedOff) {
  testing::FakeMastodonServer server;
  PostScreensFixture f(WorkspaceMode::real);
  testing_support::addFakeMastodonAccount(*f.services, server);
  // Kept after it is complete, so the stored post can be read afterwards.
  AppSettings keep = f.services->settings();
  keep.publishedPostRetention = PublishedPostRetention::retainIndefinitely;
  bool settingsSaved = false;
  f.services->saveSettings(keep, [&](const std::optional<QString>&) { settingsSaved = true; });
  ASSERT_TRUE(waitUntil([&] { return settingsSaved; }));

  Post post;
  post.id = "handoff-post";
  post.text = "Harbour lights at dusk https://example.com/photos";
  post.media = {f.importPhoto("harbour.png", QColor("#1677FF"))};
  post.status = PostStatus::partial;
  post.targets = {PostTarget{.accountId = "m", .status = TargetStatus::awaitingHandoff}};
  f.services->postRepository()->upsert(post);
  f.services->posts()->reload();
  ASSERT_TRUE(waitUntil([&] { return f.services->posts()->byId(post.id).has_value(); }));

  QTemporaryDir downloads;
  HandoffSheetHooks hooks;
  hooks.exportOptions.downloads = std::filesystem::path(downloads.path().toStdString());
  hooks.exportOptions.reveal = [](const std::filesystem::path&) { return true; };
  hooks.openPage = [](const QString&) { return true; };
  installHandoffUiBridge(&f.window, *f.services, hooks);

  std::optional<Post> ran;
  f.services->composer()->actions()->runHandoff(
      post.id, "m", [&](std::optional<Post> stored, std::exception_ptr error) {
        EXPECT_FALSE(error);
        ran = stored ? stored : std::optional<Post>(Post{});
      });

  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    dialog = f.window.findChild<QDialog*>("handoff-dialog");
    return dialog != nullptr && dialog->isVisible();
  }));
  auto* copy = dialog->findChild<QAbstractButton*>("handoff-copy-text");
  ASSERT_NE(copy, nullptr);
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith("Harbour lights at dusk"));

  QTest::mouseClick(dialog->findChild<QAbstractButton*>("handoff-save-media"), Qt::LeftButton);
  const std::filesystem::path tolvara =
      std::filesystem::path(downloads.path().toStdString()) / "TOLVARA";
  // The button tells when every file is written.
  ASSERT_TRUE(waitUntil([&] {
    return dialog->findChild<QAbstractButton*>("handoff-save-media")->text() == "Saved: open again";
  }));
  std::filesystem::path saved;
  ASSERT_TRUE(waitUntil([&] {
    if (!std::filesystem::exists(tolvara)) return false;
    for (const auto& folder : std::filesystem::directory_iterator(tolvara)) {
      if (std::filesystem::exists(folder.path() / "1 - harbour.png")) saved = folder.path();
    }
    return !saved.empty();
  }));
  EXPECT_TRUE(saved.filename().string().ends_with(" - Harbour lights at dusk")) << saved;
  EXPECT_EQ(std::filesystem::file_size(saved / "1 - harbour.png"),
            static_cast<std::uintmax_t>(post.media[0].sizeBytes));

  QTest::mouseClick(dialog->findChild<QAbstractButton*>("handoff-posted"), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return ran.has_value(); }));
  const auto stored = f.services->postRepository()->get(post.id);
  ASSERT_TRUE(stored.has_value());
  ASSERT_TRUE(stored->targetFor("m").has_value());
  EXPECT_EQ(stored->targetFor("m")->status, TargetStatus::handedOff);
  UiBridge::reset();
}

}  // namespace
}  // namespace tolvara
