// The customize sheet's own controls for a YouTube video: the thumbnail chosen from the post or
// from a file and told about by YouTube's checks, and "Keep these for every …", which stores the
// account's defaults before the post lets go of its own values.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "adapters/adapter_registry.h"
#include "adapters/builtin/builtin_adapters.h"
#include "adapters/youtube/youtube_adapter.h"
#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "state/app_services_core.h"
#include "storage/account_repository.h"
#include "support/screenshots.h"
#include "ui/compose/customize_sheet.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::importPicture;
using testing_support::waitUntil;

// Saves fail while `failing` is set; everything else goes to the real repository.
class FlakyAccounts : public AccountRepository {
 public:
  explicit FlakyAccounts(std::shared_ptr<AccountRepository> real) : real_(std::move(real)) {}
  std::vector<ConnectedAccount> all() override { return real_->all(); }
  std::optional<ConnectedAccount> get(const std::string& id) override { return real_->get(id); }
  void upsert(const ConnectedAccount& account) override {
    if (failing) throw std::runtime_error("the disk is full");
    real_->upsert(account);
  }
  void delete_(const std::string& id) override { real_->delete_(id); }
  ChangeNotifier& changes() override { return real_->changes(); }
  std::atomic<bool> failing{false};

 private:
  std::shared_ptr<AccountRepository> real_;
};

struct YouTubeSheet {
  YouTubeSheet(int width = 1180) : f({}, width) {
    f.composer().setText("A video about trains.");
    photo = importPicture(*f.services, "station.png", {480, 270});
    f.composer().addMedia({photo});
    f.settle();
    target.account.id = "yt";
    target.account.platformId = "youtube";
    target.account.tier = PlatformTier::byokApi;
    target.account.displayName = "Rin Builds";
    target.account.handle = "@rinbuilds";
    target.descriptor = *f.services->registry()->descriptor("youtube");
    target.target.accountId = "yt";
    target.variant.text = "A video about trains.";
  }
  CustomizeSheet* open() {
    delete sheet;
    sheet = new CustomizeSheet(*f.services, target, &f.window);
    sheet->setWindowFlag(Qt::Window);
    sheet->resize(620, 820);
    QObject::connect(sheet, &CustomizeSheet::closeRequested, [this] { closed = true; });
    closed = false;
    sheet->show();
    f.settle();
    return sheet;
  }
  template <typename T = QWidget>
  T* find(const QString& name) {
    return sheet->findChild<T*>(name);
  }
  void click(const QString& name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, 8));
    f.settle();
  }
  std::optional<PostOverrides> overrides() {
    const auto& all = f.composer().state().overrides;
    const auto found = all.find("yt");
    if (found == all.end()) return std::nullopt;
    return found->second;
  }
  QStringList issues() {
    QStringList out;
    for (auto* label : sheet->findChildren<QLabel*>("youtube-thumbnail-issue"))
      out << label->text();
    return out;
  }

  ComposeFixture f;
  MediaAttachment photo;
  TargetPreview target;
  CustomizeSheet* sheet = nullptr;
  bool closed = false;
};

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size,
                     const char* format) {
  QImage picture(size, QImage::Format_RGB32);
  picture.fill(QColor("#2E7D32"));
  const QString path = dir.filePath(name);
  EXPECT_TRUE(picture.save(path, format));
  return path;
}

TEST(CustomizeThumbnail, APictureFromThePostIsStoredWhereYouTubeReadsItAndChecked) {
  YouTubeSheet s;
  // The demo's networks keep account notes to themselves; the checks here are YouTube's own.
  s.f.services->core()->registry = builtinRegistry();
  s.open();
  // The thumbnail has its own section, never a generic text row.
  EXPECT_EQ(s.find("option-thumbnail"), nullptr);
  EXPECT_EQ(s.find("text-thumbnail"), nullptr);
  EXPECT_EQ(s.find<QPushButton>("youtube-thumbnail")->text(), "Choose thumbnail");
  EXPECT_EQ(s.find("youtube-thumbnail-preview"), nullptr);

  s.click("youtube-thumbnail-from-" + QString::fromStdString(s.photo.id));
  ASSERT_TRUE(s.sheet->thumbnail());
  EXPECT_EQ(s.sheet->thumbnail()->path, s.photo.path);
  ASSERT_NE(s.find("youtube-thumbnail-preview"), nullptr);
  EXPECT_TRUE(s.find<QLabel>("youtube-thumbnail-about")->text().startsWith("station.png"));
  EXPECT_TRUE(s.find<QLabel>("youtube-thumbnail-about")->text().contains("480 x 270"));
  EXPECT_EQ(s.find<QPushButton>("youtube-thumbnail")->text(), "Change");
  EXPECT_EQ(s.issues(), QStringList{"The YouTube thumbnail is under 640 pixels wide; YouTube asks "
                                    "for 1280 x 720"});

  s.click("customize-save");
  EXPECT_TRUE(s.closed);
  const auto saved = s.overrides();
  ASSERT_TRUE(saved);
  PostVariant sent;
  sent.extra = saved->extra;
  const auto read = YouTubeAdapter::thumbnailOf(sent);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->path, s.photo.path);

  // Opened again it shows what was stored; Remove takes it out at the next Save.
  s.target.target.overrides = *saved;
  s.open();
  ASSERT_TRUE(s.sheet->thumbnail());
  s.click("youtube-thumbnail-remove");
  EXPECT_FALSE(s.sheet->thumbnail());
  s.click("customize-save");
  EXPECT_FALSE(s.overrides() && s.overrides()->extra.contains("thumbnail"));
}

TEST(CustomizeThumbnail, AFileFromTheDeviceIsImportedOnlyWhenItIsAJpegOrPng) {
  YouTubeSheet s;
  QTemporaryDir dir;
  std::optional<QString> next;
  std::vector<QString> titles;
  s.open();
  s.sheet->setFilePicker([&](QWidget*, const QString& title, const QStringList& extensions) {
    titles.push_back(title);
    EXPECT_EQ(extensions, (QStringList{"jpg", "jpeg", "png"}));
    return next;
  });

  // A GIF named like a PNG is refused by what its first bytes say.
  {
    QFile gif(dir.filePath("disguised.png"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write(QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13));
    next = gif.fileName();
  }
  s.click("youtube-thumbnail");
  ASSERT_TRUE(waitUntil([&] { return s.f.toasts->showing(); }));
  EXPECT_EQ(s.f.toasts->message(), "YouTube takes a JPEG or PNG thumbnail");
  EXPECT_FALSE(s.sheet->thumbnail());

  next = dir.filePath("gone.jpg");
  s.click("youtube-thumbnail");
  ASSERT_TRUE(
      waitUntil([&] { return s.f.toasts->message().startsWith("Could not open the picture: "); }));
  EXPECT_FALSE(s.sheet->thumbnail());

  next = writePicture(dir, "cover.jpg", {1280, 720}, "JPEG");
  s.click("youtube-thumbnail");
  ASSERT_TRUE(waitUntil([&] { return s.sheet->thumbnail().has_value(); }));
  EXPECT_EQ(titles.back(), "Choose the video's thumbnail");
  const MediaAttachment chosen = *s.sheet->thumbnail();
  EXPECT_EQ(chosen.mimeType, "image/jpeg");
  EXPECT_NE(chosen.path, next->toStdString()) << "kept in the media library, not where it was";
  EXPECT_TRUE(QFile::exists(QString::fromStdString(chosen.path)));
  EXPECT_EQ(s.issues(), QStringList{}) << "1280 x 720 and small: nothing to say";
}

// "Keep these for every …": the account is saved first. When that fails the sheet stays open and
// says why, and the post keeps its value; once it works the post follows the account.
TEST(CustomizeThumbnail, KeepingDefaultsSavesTheAccountBeforeThePostLetsGo) {
  YouTubeSheet s;
  auto flaky = std::make_shared<FlakyAccounts>(s.f.services->core()->accounts);
  s.f.services->core()->accounts = flaky;
  flaky->failing = true;
  s.open();
  auto* notify = s.find<TlSwitchField>("toggle-notifySubscribers");
  ASSERT_NE(notify, nullptr);
  EXPECT_TRUE(notify->value());
  QTest::mouseClick(notify, Qt::LeftButton, {}, QPoint(10, notify->height() / 2));
  EXPECT_FALSE(notify->value());
  s.click("remember-options");
  s.click("customize-save");
  auto* error = s.find<QLabel>("customize-save-error");
  ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
  EXPECT_EQ(error->text(), "Could not save the account's defaults: the disk is full");
  EXPECT_FALSE(s.closed);
  EXPECT_TRUE(s.sheet->isVisible());
  EXPECT_FALSE(s.overrides()) << "nothing stored while the account holds nothing";
  EXPECT_FALSE(flaky->get("yt"));
  // The sheet was built in the light theme: its picture is taken in that one.
  testing_support::saveScreenshot(s.sheet->grab().toImage(), "customize-keep-failed",
                                  {.dark = false, .width = 1180, .zoom = 1.0});

  flaky->failing = false;
  s.click("customize-save");
  ASSERT_TRUE(waitUntil([&] { return s.closed; }));
  const auto stored = flaky->get("yt");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->config.value("postDefaults", Json()), (Json{{"notifySubscribers", false}}));
  EXPECT_FALSE(s.overrides()) << "the post follows the account's default now";
}

TEST(CustomizeThumbnail, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& at) {
    if (at.zoom != 1.0) return;
    YouTubeSheet s(at.width);
    s.open();
    s.click("youtube-thumbnail-from-" + QString::fromStdString(s.photo.id));
    auto* section = s.find("youtube-thumbnail-section");
    ASSERT_NE(section, nullptr);
    s.sheet->findChild<QScrollArea*>()->ensureWidgetVisible(section, 0, 0);
    s.f.settle();
    // The preview, its line and its buttons are inside the sheet.
    for (const char* name : {"youtube-thumbnail-preview", "youtube-thumbnail", "customize-save"}) {
      auto* w = s.find(name);
      ASSERT_NE(w, nullptr) << name;
      EXPECT_TRUE(s.sheet->rect().contains(QRect(w->mapTo(s.sheet, QPoint(0, 0)), w->size())))
          << name;
    }
    testing_support::saveScreenshot(s.sheet->grab().toImage(), "customize-youtube-thumbnail", at);
  });
}

}  // namespace
}  // namespace tolvara
