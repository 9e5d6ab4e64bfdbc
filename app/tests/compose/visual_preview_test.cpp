// The photo and video networks' previews as a person meets them: the caption style in force
// after a change in Settings, a video's picture under its caption band, the caption redrawn in
// its own font once that font is there, the title cut at two lines, and the pills under the
// frame (centred; what each offers for a photo, a GIF and a video; the media count).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <map>

#include "compose/compose_fixture.h"
#include "compose/media_fixture.h"
#include "fonts/caption_font_reference.h"
#include "media/caption_render.h"
#include "media/caption_style.h"
#include "media/font_references.h"
#include "media/font_registration.h"
#include "media/video_compositor_client.h"
#include "media/video_preview_frames.h"
#include "platform/platform_channel.h"
#include "support/screenshots.h"
#include "support/sfnt_builder.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/compose/preview_card.h"
#include "ui/compose/preview_pane.h"
#include "ui/compose/visual_preview.h"
#include "values/future_watch.h"

namespace tolvara {
namespace {

using testing_support::ComposeFixture;
using testing_support::waitUntil;

// The preview of the workspace's account on `platform`, alone in the pane.
struct VisualCard {
  ComposeFixture& f;
  std::string id;

  VisualCard(ComposeFixture& fixture, const std::string& platform)
      : f(fixture), id(fixture.accountOn(platform)) {
    f.composer().selectAccounts({id});
    f.openPreviews();
    EXPECT_TRUE(waitUntil([&] { return card() != nullptr; }));
  }
  PreviewCard* card() const { return f.screen->previewPane()->cardFor(id); }
  VisualPreviewBody* body() const {
    return card() ? card()->findChild<VisualPreviewBody*>() : nullptr;
  }
  // The control of that name the card shows now.
  template <typename T = QWidget>
  T* shown(const QString& name = {}) const {
    if (!card()) return nullptr;
    for (T* found : card()->findChildren<T*>(name))
      if (found->isVisibleTo(card())) return found;
    return nullptr;
  }
  void screenshot(const QString& name) const {
    f.settle();
    testing_support::saveScreenshot(card()->grab().toImage(), name, {false, 1280, 1.0});
  }
};

// A host whose video engine can caption videos.
struct VideoHost {
  PlatformChannels channels;
  VideoCompositor compositor{channels};
  VideoHost() {
    channels.installAsync(PlatformChannels::kVideo,
                          [](const QString& method, const QVariant&, ChannelAnswer answer) {
                            if (method == "isSupported") return answer(ChannelReply::of(true));
                            answer(ChannelReply::notImplemented());
                          });
  }
  std::function<void(AppServicesOptions&)> options() {
    return [this](AppServicesOptions& o) { o.videoCompositor = &compositor; };
  }
};

MediaAttachment videoClip(const std::string& path, int width = 1920, int height = 1080) {
  MediaAttachment video;
  video.id = "clip";
  video.path = path;
  video.mimeType = "video/mp4";
  video.width = width;
  video.height = height;
  return video;
}

int channelDistance(const QColor& a, const QColor& b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

// The post has no caption style of its own, so the one set in Settings is in force: changing it
// there changes the open draft's preview as it changes what is saved and published.
TEST(VisualPreview, ACaptionStyleChangedInSettingsReachesTheOpenDraft) {
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  VisualCard v(f, "instagram");
  f.composer().setText("Cold water, warm heart");
  f.composer().setCaptionOnPhoto("instagram", true);
  const MediaAttachment photo =
      testing_support::importPicture(*f.services, "wide.png", {1500, 500});
  f.composer().addMedia({photo});
  // The settings' style at first: the words on the photo.
  ASSERT_TRUE(waitUntil([&] { return v.shown("visual-caption") != nullptr; }));
  EXPECT_EQ(v.shown<CaptionBlockFrame>(), nullptr);
  ASSERT_FALSE(f.composer().state().captionStyle.has_value());

  f.services->settingsNotifier()->update([](const AppSettings& s) {
    return s.copyWith(
        {.captionStyle =
             CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove}).toJson()});
  });
  CaptionBlockFrame* block = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    block = v.shown<CaptionBlockFrame>();
    return block && v.body() && std::abs(v.body()->frameAspect() - 0.8) < 0.01;
  })) << "the preview kept the style it was built with";
  EXPECT_EQ(block->inputs().style.placement, CaptionPlacement::blockAbove);
  EXPECT_EQ(v.shown("visual-caption"), nullptr);
  const auto reading = CaptionPreviewPhoto::of(photo.path);
  ASSERT_TRUE(waitUntil([&] { return reading->done(); }));
  v.screenshot("visual-caption-style-from-settings");
}

// In band mode a video shows its own picture in its place, under the play mark, as the host's
// media engine reads it.
TEST(VisualPreview, AVideoUnderABandShowsItsPictureUnderThePlayMark) {
  const QColor orange("#FF9500");
  const std::string path = "/clips/harbour.mp4";
  installVideoFrameReader([&](const std::string& asked) -> std::optional<QImage> {
    if (asked != path) return std::nullopt;
    QImage still(640, 360, QImage::Format_RGB32);
    still.fill(orange);
    return still;
  });
  struct Uninstall {
    ~Uninstall() { installVideoFrameReader({}); }
  } uninstall;
  VideoHost host;
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900, host.options());
  VisualCard v(f, "instagram");
  f.composer().setText("Cold water, warm heart");
  f.composer().setCaptionOnPhoto("instagram", true);
  const CaptionStyle style = CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove});
  f.composer().setCaptionStyle(style.toJson());
  f.composer().addMedia({videoClip(path)});
  CaptionBlockFrame* block = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    block = v.shown<CaptionBlockFrame>();
    return block && v.body() && std::abs(v.body()->frameAspect() - 0.5625) < 0.01;
  }));
  // Where the video plays in the frame that goes out.
  const CaptionBlockOverlay overlay =
      renderCaptionBlockOverlay("instagram", style, block->inputs().words, 1920.0 / 1080.0, 0.5625);
  const double scale = static_cast<double>(block->width()) / overlay.width;
  const QRect playing =
      QRectF(overlay.videoRect.topLeft() * scale, overlay.videoRect.size() * scale).toAlignedRect();
  ASSERT_GT(playing.width(), 40);
  const QPoint aside(playing.left() + 8, playing.top() + 8);
  QImage seen;
  EXPECT_TRUE(waitUntil([&] {
    seen = block->grab().toImage();
    return channelDistance(seen.pixelColor(aside), orange) < 12;
  })) << "the video's place shows "
      << seen.pixelColor(aside).name().toStdString();
  // The play mark lies over the middle of it.
  EXPECT_GT(channelDistance(seen.pixelColor(playing.center()), orange), 40);
  v.screenshot("visual-band-video-picture");
}

// A caption font chosen for the post is asked for by the preview, and the words on the photo are
// drawn again in it once it is registered.
TEST(VisualPreview, TheCaptionOnThePhotoAsksForItsFontAndIsRedrawnInIt) {
  installCaptionFontResolver();
  struct Uninstall {
    ~Uninstall() { setCaptionFontResolver({}); }
  } uninstall;
  QTemporaryDir given;
  const std::filesystem::path file = std::filesystem::path(given.path().toStdString()) / "mono.ttf";
  const auto writeFont = [&] {
    QFile out(QString::fromStdString(file.string()));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    const std::string bytes = testing::fontFixture("fixture-regular.ttf");
    out.write(bytes.data(), static_cast<qint64>(bytes.size()));
  };
  const auto captionIn = [](ComposeFixture& f, const CaptionFontReference& font) {
    f.composer().setText("Cold water warm heart");
    f.composer().setCaptionOnPhoto("instagram", true);
    f.composer().setCaptionStyle(CaptionStyle{}.copyWith({.customFont = font.toJson()}).toJson());
    f.composer().addMedia({testing_support::importPicture(*f.services, "photo.png")});
  };

  {
    SCOPED_TRACE("the font is on this device");
    CaptionFonts::instance().forgetDownloadedFont(QStringLiteral("Fixture Mono"));
    writeFont();
    const CaptionFontReference font{"Fixture Mono", file.string(), std::nullopt, std::nullopt};
    ASSERT_FALSE(CaptionFonts::instance().registeredAlias(font));
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
    VisualCard v(f, "instagram");
    captionIn(f, font);
    ASSERT_TRUE(waitUntil([&] { return v.shown("visual-caption") != nullptr; }));
    EXPECT_TRUE(waitUntil([&] {
      return CaptionFonts::instance().registeredAlias(font).has_value();
    })) << "nothing asked for the caption's font";
  }

  SCOPED_TRACE("the font arrives while the preview shows");
  CaptionFonts::instance().forgetDownloadedFont(QStringLiteral("Fixture Mono"));
  std::filesystem::remove(file);
  const CaptionFontReference font{"Fixture Mono", file.string(), std::nullopt, std::nullopt};
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
  VisualCard v(f, "instagram");
  captionIn(f, font);
  QWidget* layer = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (layer = v.shown("visual-caption")) != nullptr; }));
  // Counts the layer's paints once the font is registered.
  struct Paints : QObject {
    bool counting = false;
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (counting && event->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  layer->installEventFilter(&paints);
  QObject::connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, &paints,
                   [&paints] { paints.counting = true; });
  f.settle();
  const QImage stand = layer->grab().toImage();
  // As a download ends: the file is there and the font is registered.
  writeFont();
  bool usable = false;
  whenFinished(CaptionFonts::instance().prepare(f.services->storage()->root(), font), &paints,
               [&usable](const QFuture<bool>& done) { usable = done.result(); });
  ASSERT_TRUE(waitUntil([&] { return usable; }));
  EXPECT_TRUE(waitUntil([&] { return paints.count > 0; })) << "the caption was not drawn again";
  EXPECT_NE(layer->grab().toImage(), stand) << "the words are drawn in their font";
  v.screenshot("visual-caption-in-its-font");
}

// The title stands above the caption in at most two lines, the second ending in "…" when the
// title is longer; the pills under the photo are centred under the frame.
TEST(VisualPreview, TheTitleIsCutAtTwoLinesAndThePillsAreCentred) {
  // Wide enough that a row of pills leaves room beside it: a full row cannot show that it is
  // centred.
  ComposeFixture f(ComposeScreenHooks{}, 1400, 900);
  ConnectedAccount pins;
  pins.id = "pins-1";
  pins.platformId = "pinterest";
  pins.tier = PlatformTier::byokApi;
  pins.displayName = "Rin's boards";
  ASSERT_TRUE(f.addAccounts({pins}));
  VisualCard v(f, "pinterest");
  f.composer().setText("A photo with words");
  const std::string title =
      "A title long enough to need more than two lines of the preview card, whatever width the "
      "card has, so that the third line and everything after it is left out of the preview";
  f.composer().setTitle(title);
  f.composer().addMedia({testing_support::importPicture(*f.services, "photo.png")});
  QLabel* shownTitle = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (shownTitle = v.shown<QLabel>("visual-title")) != nullptr; }));
  f.settle();
  // Read whole by a screen reader; shown in two lines, the second cut with "…".
  EXPECT_EQ(shownTitle->accessibleName(), QString::fromStdString(title));
  const QStringList lines = shownTitle->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << shownTitle->text().toStdString();
  EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
  const QFontMetrics metrics(shownTitle->font());
  for (const QString& line : lines)
    EXPECT_LE(metrics.horizontalAdvance(line), shownTitle->width()) << line.toStdString();
  EXPECT_GE(shownTitle->height(), 2 * metrics.lineSpacing()) << "a line is cut through";
  v.screenshot("visual-title");

  // Instagram offers three pills for a photo.
  VisualCard instagram(f, "instagram");

  std::vector<QAbstractButton*> pills;
  ASSERT_TRUE(waitUntil(
      [&] { return instagram.shown<QAbstractButton>("caption-on-photo-instagram") != nullptr; }));
  f.settle();
  for (auto* pill : instagram.card()->findChildren<QAbstractButton*>())
    if (pill->isVisibleTo(instagram.card()) &&
        (pill->objectName().endsWith("-instagram") &&
         (pill->objectName().startsWith("caption-on-photo") ||
          pill->objectName().startsWith("fill-frame") ||
          pill->objectName().startsWith("text-card-on-photo"))))
      pills.push_back(pill);
  ASSERT_GE(pills.size(), 2u);
  // Each row of pills is centred under the frame.
  QWidget* row = pills.front()->parentWidget();
  std::map<int, std::pair<int, int>> rows;  // top: left and right ends
  for (auto* pill : pills) {
    ASSERT_EQ(pill->parentWidget(), row);
    auto [at, added] = rows.try_emplace(pill->y(), pill->x(), pill->geometry().right() + 1);
    at->second.first = std::min(at->second.first, pill->x());
    at->second.second = std::max(at->second.second, pill->geometry().right() + 1);
  }
  for (const auto& [top, ends] : rows) {
    EXPECT_GT(ends.first, 8) << "a row starts at the left edge";
    EXPECT_LE(std::abs(ends.first - (row->width() - ends.second)), 1)
        << "the row at " << top << " is not centred";
  }
  instagram.screenshot("visual-photo-pills");
}

// What the pills under the first medium offer: a photo can become a text card, a GIF cannot;
// two or more media show "1/N" in the frame's top right corner, one shows none.
TEST(VisualPreview, TheTextCardPillAndTheMediaCount) {
  const auto gif = [](const std::string& id) {
    MediaAttachment m;
    m.id = id;
    m.path = "/pictures/" + id + ".gif";
    m.mimeType = "image/gif";
    m.width = 400;
    m.height = 400;
    return m;
  };
  const struct Case {
    const char* name;
    int photos;  // imported pictures; none: one GIF
    bool textCardOffered;
    QString count;
  } cases[] = {
      {"one photo", 1, true, {}},
      {"one GIF", 0, false, {}},
      {"two photos", 2, false, QStringLiteral("1/2")},
      {"three photos", 3, false, QStringLiteral("1/3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
    VisualCard v(f, "instagram");
    f.composer().setText("Words for a card");
    std::vector<MediaAttachment> media;
    for (int i = 0; i < c.photos; ++i)
      media.push_back(
          testing_support::importPicture(*f.services, "photo" + std::to_string(i) + ".png"));
    if (c.photos == 0) media.push_back(gif("loop"));
    f.composer().addMedia(media);
    ASSERT_TRUE(waitUntil([&] {
      return v.body() && v.body()->frame() && f.composer().state().media.size() == media.size();
    }));
    f.settle();
    EXPECT_EQ(v.shown<QAbstractButton>("text-card-on-photo-instagram") != nullptr,
              c.textCardOffered);
    auto* count = v.shown<QLabel>("visual-media-count");
    if (c.count.isEmpty()) {
      EXPECT_EQ(count, nullptr);
      continue;
    }
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(), c.count);
    QWidget* frame = v.body()->frame();
    EXPECT_EQ(count->parentWidget(), frame);
    EXPECT_EQ(count->geometry().top(), 8);
    EXPECT_EQ(frame->width() - (count->geometry().right() + 1), 8);
    if (c.photos == 2) v.screenshot("visual-media-count");
  }
}

// "Caption above video" shows for a video on TikTok only when the host can caption videos;
// turning it on writes the caption in a band above the video, remembers TikTok for the next
// posts and opens the caption editor.
TEST(VisualPreview, CaptionAboveVideoTurnsTheBandOn) {
  {
    SCOPED_TRACE("no video engine");
    ComposeFixture f(ComposeScreenHooks{}, 1280, 900);
    VisualCard v(f, "tiktok");
    f.composer().setText("Cold water, warm heart");
    f.composer().addMedia({videoClip("/clips/harbour.mp4", 1080, 1920)});
    ASSERT_TRUE(waitUntil([&] { return v.body() && v.body()->frame(); }));
    f.settle();
    EXPECT_EQ(v.shown<QAbstractButton>("caption-above-video-tiktok"), nullptr);
  }

  VideoHost host;
  ComposeFixture f(ComposeScreenHooks{}, 1280, 900, host.options());
  f.services->settingsNotifier()->update([](const AppSettings& s) {
    return s.copyWith({.captionPhotoPlatforms = std::vector<std::string>{}});
  });
  VisualCard v(f, "tiktok");
  f.composer().setText("Cold water, warm heart");
  f.composer().addMedia({videoClip("/clips/harbour.mp4", 1080, 1920)});
  QAbstractButton* pill = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (pill = v.shown<QAbstractButton>("caption-above-video-tiktok")) != nullptr; }));
  EXPECT_FALSE(pill->isChecked());
  EXPECT_EQ(pill->toolTip(),
            QStringLiteral("Put your caption in a block above the video, in TikTok's 9:16 frame"));
  EXPECT_EQ(v.shown<CaptionBlockFrame>(), nullptr);
  // Centred under the frame.
  QWidget* row = pill->parentWidget();
  EXPECT_LE(std::abs(pill->x() - (row->width() - pill->geometry().right() - 1)), 1);
  v.screenshot("visual-caption-above-video-off");

  bool edited = false;
  testing_support::whenModal<QDialog>([&](QDialog* dialog) {
    edited = true;
    QTest::mouseClick(dialog->findChild<QAbstractButton*>("caption-done"), Qt::LeftButton);
  });
  QTest::mouseClick(pill, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return edited; })) << "the caption editor opened";
  EXPECT_TRUE(f.composer().state().captionOnPhoto.at("tiktok"));
  ASSERT_TRUE(f.composer().state().captionStyle.has_value());
  EXPECT_EQ(CaptionStyle::fromJson(*f.composer().state().captionStyle).placement,
            CaptionPlacement::blockAbove);
  ASSERT_TRUE(waitUntil([&] {
    return f.services->settings().captionPhotoPlatforms == std::vector<std::string>{"tiktok"};
  }));
  ASSERT_TRUE(waitUntil([&] {
    auto* on = v.shown<QAbstractButton>("caption-above-video-tiktok");
    return on && on->isChecked() && v.shown<CaptionBlockFrame>() != nullptr;
  }));
  EXPECT_TRUE(v.shown<QAbstractButton>("caption-above-video-tiktok")
                  ->toolTip()
                  .startsWith(QStringLiteral("Your caption is in a block above the video")));
  f.settle();
  v.screenshot("visual-caption-above-video-on");
}

}  // namespace
}  // namespace tolvara
