// The card background sheet driven as a user would: choosing colour or photo, the photos on
// offer, placing, adjusting and overlaying the photo, the words over it, picking a file, and the
// preview against the card that goes out. Each step is checked in the composer's background.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "compose/media_fixture.h"
#include "media/photo_pixels.h"
#include "media/text_card_render.h"
#include "platform/app_storage.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "support/readable_in_theme.h"
#include "support/screen_workspace.h"
#include "support/screenshots.h"
#include "support/wait_until.h"
#include "ui/cards/card_background_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/color_swatch_field.h"
#include "widgets/media_thumb.h"
#include "widgets/selection_marks.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::importPicture;
using testing_support::ScreenWorkspace;
using testing_support::soundAttachment;
using testing_support::waitUntil;

// A picture of four coloured quarters, which tell every turn and mirror apart.
QByteArray lopsidedPng(QSize size = {640, 480}) {
  QImage picture(size, QImage::Format_RGB32);
  QPainter painter(&picture);
  const int w = size.width() / 2;
  const int h = size.height() / 2;
  painter.fillRect(QRect(0, 0, w, h), QColor("#D81B60"));
  painter.fillRect(QRect(w, 0, size.width() - w, h), QColor("#1E88E5"));
  painter.fillRect(QRect(0, h, w, size.height() - h), QColor("#FDD835"));
  painter.fillRect(QRect(w, h, size.width() - w, size.height() - h), QColor("#43A047"));
  painter.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return bytes;
}

CardLook mastodonLook(const QString& words = QStringLiteral("Words over a photo")) {
  CardLook look;
  look.descriptor.id = "mastodon";
  look.descriptor.displayName = "Mastodon";
  look.words = words;
  look.handle = QStringLiteral("@ada@example.social");
  return look;
}

class BackgroundSheetFixture : public ScreenWorkspace {
 public:
  explicit BackgroundSheetFixture(int width = 720) : ScreenWorkspace(WorkspaceMode::demo, width) {}
  ~BackgroundSheetFixture() override { close(); }

  ComposerNotifier& composer() { return *services->composer()->notifier(); }
  MediaAttachment attachPhoto(const std::string& name) {
    MediaAttachment photo = importPicture(*services, name, {400, 300});
    composer().addMedia({photo});
    return photo;
  }
  CardBackgroundSheet* open(CardLook look = mastodonLook()) {
    sheet = new CardBackgroundSheet(*services, std::move(look));
    sheet->setPhotoPicker([this](QWidget*) -> std::optional<QString> {
      ++picks;
      return pickAnswer;
    });
    show(sheet);
    return sheet;
  }
  template <typename T>
  T* shown(const QString& name) {
    settle();
    for (T* w : window.findChildren<T*>(name))
      if (w->isVisibleTo(&window)) return w;
    return nullptr;
  }
  void click(const QString& name) {
    auto* button = shown<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    settle();
  }
  QString textOf(const QString& name) {
    if (auto* button = shown<QAbstractButton>(name)) return button->text();
    if (auto* label = shown<QLabel>(name)) return label->text();
    return QStringLiteral("<missing>");
  }
  bool selected(const QString& name) {
    auto* button = shown<QAbstractButton>(name);
    return button && button->isChecked();
  }
  void slide(const QString& key, int position) {
    auto* slider = shown<QSlider>(key);
    ASSERT_NE(slider, nullptr) << key.toStdString();
    slider->setValue(position);
    settle();
  }
  TextCardBackground background() {
    auto b = sheet->background();
    EXPECT_TRUE(b.has_value());
    return b.value_or(TextCardBackground{});
  }
  void startWithPhoto() {
    attachPhoto("first.png");
    open();
    click("card-background-kind-photo");
  }

  CardBackgroundSheet* sheet = nullptr;
  std::optional<QString> pickAnswer;
  int picks = 0;
};

TEST(CardBackgroundSheet, ColourCardShowsOnlyTheNoteAndPhotoWithoutPhotosOpensThePicker) {
  BackgroundSheetFixture f;
  f.open();
  EXPECT_TRUE(f.selected("card-background-kind-colour"));
  EXPECT_EQ(f.textOf("card-background-colour-note"),
            "The card is white on black. Choose Photo to set your words over a photo.");
  EXPECT_EQ(f.shown<QWidget>("card-background-groups"), nullptr);
  EXPECT_EQ(f.shown<QWidget>("card-background-reset"), nullptr);

  // Nothing to choose from: the file picker opens at once; cancelling it changes nothing.
  f.click("card-background-kind-photo");
  EXPECT_EQ(f.picks, 1);
  EXPECT_FALSE(f.sheet->picking());
  EXPECT_FALSE(f.composer().state().textCardBackground.has_value());
  EXPECT_TRUE(f.selected("card-background-kind-colour"));
  EXPECT_NE(f.shown<QWidget>("card-background-colour-note"), nullptr);
}

TEST(CardBackgroundSheet, OffersOnlyStillPhotosAndStartsOnTheFirstWithDefaults) {
  BackgroundSheetFixture f;
  MediaAttachment gif = importPicture(*f.services, "moving.gif", {40, 40});
  gif.mimeType = "image/gif";
  MediaAttachment video = gif;
  video.id = "clip";
  video.mimeType = "video/mp4";
  f.composer().addMedia({gif, video, soundAttachment("song", false)});
  const MediaAttachment first = f.attachPhoto("first.png");
  const MediaAttachment second = f.attachPhoto("second.png");
  f.open();
  f.click("card-background-kind-photo");

  const TextCardBackground b = f.background();
  EXPECT_EQ(b.photo.id, first.id);
  EXPECT_EQ(b, newCardBackground(first));
  EXPECT_DOUBLE_EQ(b.blur, 12);
  EXPECT_DOUBLE_EQ(b.dimming, 0.35);
  EXPECT_EQ(b.tintColor, 0xFF7D00FFu);
  EXPECT_EQ(b.textPosition, TextCardTextPosition::center);

  const QString prefix = QStringLiteral("card-background-photo-");
  EXPECT_NE(f.shown<QWidget>(prefix + QString::fromStdString(first.id)), nullptr);
  EXPECT_NE(f.shown<QWidget>(prefix + QString::fromStdString(second.id)), nullptr);
  for (const auto& hidden : {gif.id, video.id, std::string("song")})
    EXPECT_EQ(f.shown<QWidget>(prefix + QString::fromStdString(hidden)), nullptr) << hidden;
  auto* chosen = f.shown<SelectionBadged>(prefix + QString::fromStdString(first.id));
  ASSERT_NE(chosen, nullptr);
  EXPECT_TRUE(chosen->selected());

  // Tapping the other photo keeps every setting and swaps the photo.
  QTest::mouseClick(f.shown<SelectionBadged>(prefix + QString::fromStdString(second.id))->child(),
                    Qt::LeftButton);
  f.settle();
  EXPECT_EQ(f.background(), newCardBackground(first).copyWith({.photo = second}));
  EXPECT_TRUE(f.shown<SelectionBadged>(prefix + QString::fromStdString(second.id))->selected());
  EXPECT_EQ(f.textOf("card-background-pick"), "Pick a photo");
}

TEST(CardBackgroundSheet, ColourThenPhotoRestoresTheWholeBackground) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  f.slide("card-background-zoom", 25);
  f.click("card-background-flip");
  f.click("card-background-groups-adjust");
  f.slide("card-background-blur", 3);
  f.slide("card-background-brightness", -20);
  const TextCardBackground edited = f.background();
  EXPECT_DOUBLE_EQ(edited.zoom, 2.5);
  EXPECT_TRUE(edited.flipHorizontal);
  EXPECT_DOUBLE_EQ(edited.blur, 3);
  EXPECT_DOUBLE_EQ(edited.brightness, -0.2);

  f.click("card-background-kind-colour");
  EXPECT_FALSE(f.composer().state().textCardBackground.has_value());
  EXPECT_NE(f.shown<QWidget>("card-background-colour-note"), nullptr);
  f.click("card-background-kind-photo");
  EXPECT_EQ(f.background(), edited);
  EXPECT_EQ(f.picks, 0);
}

TEST(CardBackgroundSheet, PlacingThePhoto) {
  BackgroundSheetFixture f;
  f.startWithPhoto();

  f.click("card-background-fit-contain");
  EXPECT_EQ(f.background().fit, TextCardBackgroundFit::contain);
  EXPECT_TRUE(f.selected("card-background-fit-contain"));
  EXPECT_FALSE(f.selected("card-background-fit-cover"));

  // Four turns come back round to the start.
  for (const char* label : {"Turned 90°", "Turned 180°", "Turned 270°", "Turn"}) {
    f.click("card-background-rotate");
    EXPECT_EQ(f.textOf("card-background-rotate"), QString::fromUtf8(label));
  }
  EXPECT_EQ(f.background().quarterTurns, 0);

  f.click("card-background-flip");
  EXPECT_TRUE(f.background().flipHorizontal);
  EXPECT_TRUE(f.selected("card-background-flip"));

  // "Centre" shows only while the photo is moved or zoomed, and puts both back in one change.
  EXPECT_EQ(f.shown<QWidget>("card-background-centre"), nullptr);
  f.slide("card-background-offset-y", 35);
  EXPECT_DOUBLE_EQ(f.background().offsetY, 0.35);
  EXPECT_EQ(f.textOf("card-background-offset-y-value"), "35");
  EXPECT_NE(f.shown<QWidget>("card-background-centre"), nullptr);
  f.slide("card-background-zoom", 20);
  EXPECT_EQ(f.textOf("card-background-zoom-value"), "2.0×");
  f.click("card-background-centre");
  const TextCardBackground centred = f.background();
  EXPECT_DOUBLE_EQ(centred.offsetX, 0);
  EXPECT_DOUBLE_EQ(centred.offsetY, 0);
  EXPECT_DOUBLE_EQ(centred.zoom, 1);
  EXPECT_EQ(f.shown<QWidget>("card-background-centre"), nullptr);
  EXPECT_EQ(f.shown<QSlider>("card-background-zoom")->value(), 10);
}

TEST(CardBackgroundSheet, DraggingThePreviewMovesThePhotoWithinItsRange) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  f.slide("card-background-zoom", 20);
  CardBackgroundPreview* preview = f.sheet->preview();
  const QPoint start(preview->width() / 2, preview->height() / 2);

  // At zoom 2, 100 pixels to the right, in small steps, lower the offset by exactly 0.5.
  QTest::mousePress(preview, Qt::LeftButton, {}, start);
  for (int step = 1; step <= 20; ++step) QTest::mouseMove(preview, start + QPoint(step * 5, 0));
  QTest::mouseRelease(preview, Qt::LeftButton, {}, start + QPoint(100, 0));
  f.settle();
  EXPECT_DOUBLE_EQ(f.background().offsetX, -0.5);
  EXPECT_DOUBLE_EQ(f.background().offsetY, 0);
  EXPECT_EQ(f.textOf("card-background-offset-x-value"), "-50");

  // Far past the edge the offset stops at -1; coming back moves it again at once.
  QTest::mousePress(preview, Qt::LeftButton, {}, start);
  QTest::mouseMove(preview, start + QPoint(400, 400));
  QTest::mouseMove(preview, start + QPoint(380, 400));
  QTest::mouseRelease(preview, Qt::LeftButton, {}, start + QPoint(380, 400));
  f.settle();
  EXPECT_DOUBLE_EQ(f.background().offsetX, -0.9);
  EXPECT_DOUBLE_EQ(f.background().offsetY, -1);
}

TEST(CardBackgroundSheet, AdjustingThePhoto) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  f.click("card-background-groups-adjust");
  EXPECT_EQ(f.sheet->group(), CardBackgroundSheet::Group::adjust);

  struct Case {
    const char* key;
    int position;
    double TextCardBackground::*field;
    double stored;
    const char* text;
  };
  const Case cases[] = {
      {"card-background-blur", 30, &TextCardBackground::blur, 30, "30"},
      {"card-background-dimming", 80, &TextCardBackground::dimming, 0.8, "80%"},
      {"card-background-brightness", 25, &TextCardBackground::brightness, 0.25, "+25"},
      {"card-background-contrast", -40, &TextCardBackground::contrast, -0.4, "-40"},
      {"card-background-saturation", 0, &TextCardBackground::saturation, 0, "0"},
  };
  for (const Case& c : cases) {
    f.slide(c.key, c.position);
    EXPECT_DOUBLE_EQ(f.background().*c.field, c.stored) << c.key;
    EXPECT_EQ(f.textOf(QString::fromLatin1(c.key) + "-value"), QString::fromUtf8(c.text)) << c.key;
  }

  f.click("card-background-black-and-white");
  EXPECT_TRUE(f.background().blackAndWhite);
  EXPECT_EQ(f.shown<QSlider>("card-background-saturation"), nullptr);
  f.click("card-background-black-and-white");
  EXPECT_NE(f.shown<QSlider>("card-background-saturation"), nullptr);
}

TEST(CardBackgroundSheet, OverlayColoursSwitchTheirStrengthOnOnlyWhenItIsOff) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  f.click("card-background-groups-overlay");
  const auto swatchIn = [&](const QString& field, quint32 argb) {
    auto* holder = f.shown<QWidget>(field);
    EXPECT_NE(holder, nullptr) << field.toStdString();
    return holder ? holder->findChild<QAbstractButton*>(ColorSwatchField::swatchKey(argb))
                  : nullptr;
  };
  const auto clickSwatch = [&](const QString& field, quint32 argb) {
    auto* swatch = swatchIn(field, argb);
    ASSERT_NE(swatch, nullptr);
    QTest::mouseClick(swatch, Qt::LeftButton);
    f.settle();
  };

  clickSwatch("card-background-tint-colour", 0xFFFF9500);
  EXPECT_EQ(f.background().tintColor, 0xFFFF9500u);
  EXPECT_DOUBLE_EQ(f.background().tintStrength, 0.4);
  EXPECT_EQ(f.textOf("card-background-tint-value"), "40%");
  f.slide("card-background-tint", 70);
  clickSwatch("card-background-tint-colour", 0xFF34C759);
  EXPECT_EQ(f.background().tintColor, 0xFF34C759u);
  EXPECT_DOUBLE_EQ(f.background().tintStrength, 0.7);

  clickSwatch("card-background-gradient-end", 0xFFFFFFFF);
  EXPECT_EQ(f.background().gradientEnd, 0xFFFFFFFFu);
  EXPECT_DOUBLE_EQ(f.background().gradientStrength, 0.6);
  f.slide("card-background-gradient", 20);
  clickSwatch("card-background-gradient-start", 0xFF0A84FF);
  EXPECT_EQ(f.background().gradientStart, 0xFF0A84FFu);
  EXPECT_DOUBLE_EQ(f.background().gradientStrength, 0.2);

  f.slide("card-background-gradient-angle", 135);
  EXPECT_DOUBLE_EQ(f.background().gradientAngle, 135);
  EXPECT_EQ(f.textOf("card-background-gradient-angle-value"), "135°");
  f.slide("card-background-vignette", 55);
  EXPECT_DOUBLE_EQ(f.background().vignette, 0.55);
}

TEST(CardBackgroundSheet, WordsPositionColourAndBox) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  f.click("card-background-groups-words");
  EXPECT_TRUE(f.selected("card-background-position-center"));
  EXPECT_TRUE(f.selected("card-background-text-automatic"));
  EXPECT_EQ(f.textOf("card-background-text-own"), "Other…");

  f.click("card-background-position-bottom");
  EXPECT_EQ(f.composer().state().textCardStyle.textPosition, TextCardTextPosition::bottom);
  EXPECT_TRUE(f.selected("card-background-position-bottom"));
  EXPECT_FALSE(f.selected("card-background-position-center"));

  f.click("card-background-text-black");
  EXPECT_EQ(f.background().textColor, TextCardTextColor::black);
  EXPECT_TRUE(f.selected("card-background-text-black"));
  EXPECT_FALSE(f.selected("card-background-text-automatic"));

  // An own colour set elsewhere shows on the last chip, and "White" takes over from it.
  f.composer().setTextCardWordsColour(0xFF3366CCu);
  EXPECT_EQ(f.textOf("card-background-text-own"), "Own #3366CC");
  EXPECT_TRUE(f.selected("card-background-text-own"));
  EXPECT_FALSE(f.selected("card-background-text-black"));
  f.click("card-background-text-white");
  EXPECT_EQ(f.background().textColor, TextCardTextColor::white);
  EXPECT_FALSE(f.composer().state().textCardStyle.textColor.has_value());
  EXPECT_TRUE(f.selected("card-background-text-white"));
  EXPECT_EQ(f.textOf("card-background-text-own"), "Other…");

  f.click("card-background-text-box");
  EXPECT_TRUE(f.background().textBox);
}

TEST(CardBackgroundSheet, OwnWordsColourComesFromTheColourDialog) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  f.click("card-background-groups-words");
  const auto answerDialog = [&](const QString& button, const QString& typed = {}) {
    testing_support::whenModal<QDialog>([button, typed](QDialog* dialog) {
      if (!typed.isEmpty()) {
        auto* hex = dialog->findChild<QLineEdit*>("card-colour-hex");
        ASSERT_NE(hex, nullptr);
        hex->selectAll();
        QTest::keyClicks(hex, typed);
      }
      if (button.isEmpty()) {
        dialog->reject();
        return;
      }
      auto* pressed = dialog->findChild<QAbstractButton*>(button);
      ASSERT_NE(pressed, nullptr) << button.toStdString();
      QTest::mouseClick(pressed, Qt::LeftButton);
    });
    f.click("card-background-text-own");
  };

  answerDialog(QString(), QStringLiteral("#112233"));
  EXPECT_FALSE(f.composer().state().textCardStyle.textColor.has_value()) << "cancelled";
  EXPECT_EQ(f.textOf("card-background-text-own"), "Other…");

  f.click("card-background-text-black");
  answerDialog(QStringLiteral("card-colour-use"), QStringLiteral("#3366CC"));
  EXPECT_EQ(f.composer().state().textCardStyle.textColor, std::optional<std::uint32_t>(0xFF3366CC));
  EXPECT_EQ(f.background().textColor, TextCardTextColor::automatic);
  EXPECT_EQ(f.textOf("card-background-text-own"), "Own #3366CC");
  EXPECT_TRUE(f.selected("card-background-text-own"));
  EXPECT_FALSE(f.selected("card-background-text-black"));
  EXPECT_FALSE(f.selected("card-background-text-automatic"));

  // With an own colour in force the dialog offers "Automatic", which clears it.
  answerDialog(QStringLiteral("card-colour-default"));
  EXPECT_FALSE(f.composer().state().textCardStyle.textColor.has_value());
  EXPECT_TRUE(f.selected("card-background-text-automatic"));
  EXPECT_EQ(f.textOf("card-background-text-own"), "Other…");
}

TEST(CardBackgroundSheet, ResetKeepsPhotoBlurDimmingWordsColourAndBox) {
  BackgroundSheetFixture f;
  f.startWithPhoto();
  const MediaAttachment photo = f.background().photo;
  f.slide("card-background-zoom", 30);
  f.click("card-background-rotate");
  f.click("card-background-groups-adjust");
  f.slide("card-background-blur", 20);
  f.slide("card-background-dimming", 10);
  f.slide("card-background-contrast", 50);
  f.click("card-background-groups-overlay");
  f.slide("card-background-vignette", 40);
  f.click("card-background-groups-words");
  f.click("card-background-text-white");
  f.click("card-background-text-box");
  // A position stored in the background itself (as older posts have it).
  TextCardBackground moved = f.background().copyWith({.textPosition = TextCardTextPosition::top});
  f.composer().setTextCardBackground(moved.toJson());
  f.settle();

  f.click("card-background-reset");
  TextCardBackground expected = newCardBackground(photo);
  expected.blur = 20;
  expected.dimming = 0.1;
  expected.textColor = TextCardTextColor::white;
  expected.textBox = true;
  EXPECT_EQ(f.background(), expected);
}

TEST(CardBackgroundSheet, PickingAFile) {
  BackgroundSheetFixture f;
  QTemporaryDir files;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return files.filePath(name);
  };
  f.open();
  const auto pickWith = [&](std::optional<QString> answer) {
    f.pickAnswer = std::move(answer);
    bool finished = false;
    const auto connection = QObject::connect(f.sheet, &CardBackgroundSheet::pickFinished,
                                             [&finished] { finished = true; });
    f.click("card-background-kind-photo");
    EXPECT_TRUE(waitUntil([&] { return finished; }));
    QObject::disconnect(connection);
    f.settle();
  };

  const auto mediaFiles = [&] {
    return QDir(QString::fromStdString(f.services->storage()->mediaFolder().string()))
        .entryList(QDir::Files)
        .size();
  };
  const auto before = mediaFiles();
  // Not media at all, and a file that imports as a video: refused, nothing stored, nothing kept.
  struct Refusal {
    QString file;
    QByteArray bytes;
  };
  for (const Refusal& r : {Refusal{"notes.txt", QByteArray("just some words")},
                           Refusal{"clip.mp4", QByteArray("not really a video")}}) {
    pickWith(write(r.file, r.bytes));
    EXPECT_EQ(f.toast(), "Choose a photo (JPEG, PNG or WebP)") << r.file.toStdString();
    EXPECT_FALSE(f.composer().state().textCardBackground.has_value());
    f.toasts->hideCurrent();
  }
  EXPECT_EQ(mediaFiles(), before);

  pickWith(files.filePath("gone.png"));
  EXPECT_TRUE(f.toast().startsWith("Could not open the picker: ")) << f.toast().toStdString();
  EXPECT_FALSE(f.composer().state().textCardBackground.has_value());
  EXPECT_FALSE(f.sheet->picking());

  // A photo: kept in the media folder for the card, not attached to the post.
  pickWith(write("beach.png", lopsidedPng()));
  const TextCardBackground b = f.background();
  EXPECT_EQ(b.photo.fileName, "beach.png");
  EXPECT_EQ(b, newCardBackground(b.photo));
  EXPECT_TRUE(f.composer().state().media.empty());
  EXPECT_TRUE(QFile::exists(QString::fromStdString(b.photo.path)));
  EXPECT_EQ(f.textOf("card-background-pick"), "Pick a photo");
  EXPECT_TRUE(f.shown<QPushButton>("card-background-pick")->isEnabled());

  // Picking again while a photo card is set keeps its settings.
  f.slide("card-background-zoom", 15);
  f.pickAnswer = write("hill.png", lopsidedPng({300, 500}));
  f.click("card-background-pick");
  ASSERT_TRUE(waitUntil([&] { return f.background().photo.fileName == "hill.png"; }));
  EXPECT_DOUBLE_EQ(f.background().zoom, 1.5);
}

// The sheet's card is drawn by the painter and photo layer of the card that goes out: the
// finished JPEG, shrunk to the preview's size, shows the same picture.
TEST(CardBackgroundSheet, PreviewShowsTheCardThatGoesOut) {
  BackgroundSheetFixture f(1180);
  const QByteArray png = lopsidedPng();
  MediaAttachment photo = f.services->media()->importBytes(png.toStdString(), "halves.png");
  f.composer().addMedia({photo});
  TextCardBackground background = newCardBackground(photo).copyWith({.blur = 0.0,
                                                                     .dimming = 0.2,
                                                                     .offsetX = 0.4,
                                                                     .zoom = 1.5,
                                                                     .quarterTurns = 1,
                                                                     .flipHorizontal = true,
                                                                     .tintColor = 0xFFFFFF00u,
                                                                     .tintStrength = 0.25});
  f.composer().setTextCardBackground(background.toJson());
  f.open(mastodonLook(QStringLiteral("Sun")));
  CardBackgroundPreview* preview = f.sheet->preview();
  ASSERT_TRUE(waitUntil(
      [&] { return preview->painter() && preview->painter()->input().backdrop.has_value(); }));
  f.settle();
  const QImage shown = preview->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(shown.isNull());

  const auto meanDifference = [&](const TextCardBackground& b) {
    TextCardRenderInput input;
    input.card = preview->painter()->input();
    input.card.backdrop.reset();
    input.size = preview->cardSize();
    auto decoded = decodeTextCardBackdrop(png, b);
    EXPECT_TRUE(waitUntil([&] { return decoded.isFinished(); }));
    input.photo = decoded.result();
    auto jpeg = renderTextCardJpeg(input);
    EXPECT_TRUE(waitUntil([&] { return jpeg.isFinished(); }));
    const QImage out = QImage::fromData(jpeg.result())
                           .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    int count = 0;
    const int corner = 16;  // the preview's rounded corners
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const bool inCorner = (x < corner || x >= shown.width() - corner) &&
                              (y < corner || y >= shown.height() - corner);
        if (inCorner) continue;
        const QColor a = shown.pixelColor(x, y);
        const QColor c = out.pixelColor(x, y);
        sum += std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) +
               std::abs(a.blue() - c.blue());
        count += 3;
      }
    }
    return sum / count;
  };
  EXPECT_LT(meanDifference(background), 6.0);
  // The comparison tells a wrongly turned or mirrored photo apart.
  EXPECT_GT(meanDifference(background.copyWith({.quarterTurns = 3})), 20.0);
  EXPECT_GT(meanDifference(background.copyWith({.flipHorizontal = false})), 20.0);
}

TEST(CardBackgroundSheet, LaysOutSideBySideOnlyWhenThereIsRoom) {
  for (const auto& [width, sideBySide] : {std::pair{680, true}, std::pair{420, false}}) {
    BackgroundSheetFixture f(width);
    f.startWithPhoto();
    f.window.resize(width, 900);
    f.settle();
    CardBackgroundPreview* preview = f.sheet->preview();
    auto* groups = f.shown<QWidget>("card-background-groups");
    ASSERT_NE(groups, nullptr);
    const QPoint previewAt = preview->mapTo(&f.window, QPoint(0, 0));
    const QPoint groupsAt = groups->mapTo(&f.window, QPoint(0, 0));
    if (sideBySide) {
      EXPECT_LT(previewAt.x() + preview->width(), groupsAt.x()) << width;
      EXPECT_EQ(preview->width(), 200);
    } else {
      EXPECT_GT(groupsAt.y(), previewAt.y() + preview->height()) << width;
      EXPECT_EQ(preview->width(), 220);
      EXPECT_NEAR(previewAt.x() + preview->width() / 2, width / 2, 10);
    }
  }
}

TEST(CardBackgroundSheet, ShownAsADialogAndClosedWithDone) {
  BackgroundSheetFixture f(1180);
  f.attachPhoto("first.png");
  f.show(new QWidget);
  testing_support::whenModal<SheetDialog>([&](SheetDialog* dialog) {
    EXPECT_EQ(dialog->objectName(), "card-background-frame");
    EXPECT_FALSE(dialog->bottomSheet());
    EXPECT_LE(dialog->width(), 680);
    auto* sheet = dialog->findChild<CardBackgroundSheet*>();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-kind-photo"),
                      Qt::LeftButton);
    QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-done"), Qt::LeftButton);
  });
  showCardBackgroundSheet(f.page, *f.services, mastodonLook());
  EXPECT_TRUE(f.composer().state().textCardBackground.has_value());
}

TEST(CardBackgroundSheet, CompactWindowsGetABottomSheet) {
  for (const bool dark : {false, true}) {
    AppSettings look;
    look.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
    TolvaraApp::applyTheme(look);
    BackgroundSheetFixture f(600);
    f.attachPhoto("first.png");
    f.show(new QWidget);
    bool shown = false;
    testing_support::whenModal<SheetDialog>([&](SheetDialog* dialog) {
      shown = true;
      EXPECT_TRUE(dialog->bottomSheet());
      const QRect area(f.window.mapToGlobal(QPoint(0, 0)), f.window.size());
      EXPECT_EQ(dialog->width(), area.width());
      EXPECT_LE(dialog->height(), area.height());
      EXPECT_EQ(dialog->geometry().bottom(), area.bottom()) << "on the window's bottom edge";
      auto* sheet = dialog->findChild<CardBackgroundSheet*>();
      ASSERT_NE(sheet, nullptr);
      QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-kind-photo"),
                        Qt::LeftButton);
      EXPECT_TRUE(waitUntil([&] {
        return sheet->preview()->painter() &&
               sheet->preview()->painter()->input().backdrop.has_value();
      }));
      testing_support::ScreenshotSetting setting;
      setting.dark = dark;
      setting.width = 600;
      testing_support::saveScreenshot(dialog->grab().toImage(), "card-background-compact", setting);
      QTest::mouseClick(dialog->findChild<QPushButton*>("card-background-done"), Qt::LeftButton);
    });
    showCardBackgroundSheet(f.page, *f.services, mastodonLook());
    EXPECT_TRUE(shown);
    EXPECT_TRUE(f.composer().state().textCardBackground.has_value());
  }
  TolvaraApp::applyTheme(AppSettings{});
}

// Opened in one theme and switched to the other while open (both ways), every group of the
// sheet reads in the theme now in force: texts, the reset action, icons and the footer's line.
TEST(CardBackgroundSheet, FollowsASwitchBetweenLightAndDarkWhileOpen) {
  for (const bool startDark : {false, true}) {
    testing_support::applyLightOrDark(startDark);
    BackgroundSheetFixture f(1180);
    f.startWithPhoto();
    f.settle();
    for (const char* group : {"photo", "adjust", "overlay", "words"}) {
      SCOPED_TRACE(group);
      f.click(QStringLiteral("card-background-groups-") + QLatin1String(group));
      testing_support::expectReadableInTheme(f.sheet,
                                             startDark ? "opened in dark" : "opened in light");
      testing_support::applyLightOrDark(!startDark);
      testing_support::expectReadableInTheme(f.sheet, "after the switch");
      testing_support::saveScreenshot(
          f.sheet->grab().toImage(),
          QStringLiteral("card-background-switched-") + QLatin1String(group),
          {!startDark, 1180, 1.0});
      testing_support::applyLightOrDark(startDark);
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

TEST(CardBackgroundSheet, Screenshots) {
  testing_support::forEachScreenshotSetting([](const testing_support::ScreenshotSetting& setting) {
    BackgroundSheetFixture f(setting.width);
    f.startWithPhoto();
    f.attachPhoto("second.png");
    CardBackgroundPreview* preview = f.sheet->preview();
    ASSERT_TRUE(waitUntil(
        [&] { return preview->painter() && preview->painter()->input().backdrop.has_value(); }));
    ASSERT_TRUE(waitUntil([&] {
      const auto thumbs = f.window.findChildren<MediaThumb*>();
      return !thumbs.empty() && std::all_of(thumbs.begin(), thumbs.end(), [](MediaThumb* t) {
        return !t->isVisible() || t->hasPicture();
      });
    }));
    f.slide("card-background-zoom", 14);
    const QSize size(std::min(setting.width, 680), 860);
    testing_support::saveScreenshot(renderZoomed(f.sheet, size, setting.zoom),
                                    "card-background-photo", setting);
    f.click("card-background-groups-overlay");
    f.slide("card-background-tint", 30);
    testing_support::saveScreenshot(renderZoomed(f.sheet, size, setting.zoom),
                                    "card-background-overlay", setting);
    f.click("card-background-groups-words");
    f.composer().setTextCardWordsColour(0xFFFF9500u);
    f.settle();
    testing_support::saveScreenshot(renderZoomed(f.sheet, size, setting.zoom),
                                    "card-background-words", setting);
  });
}

}  // namespace
}  // namespace tolvara
