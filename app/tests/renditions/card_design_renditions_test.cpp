#include "state/renditions/card_design_renditions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "media/render_parameters.h"
#include "media/rendition_keys.h"
#include "rendition_fixture.h"
#include "support/card_designs.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing::onWorker;
using testing::targetOf;
using testing_support::templateDesign;
using testing_support::waitUntil;

Json design(const std::string& templateId) {
  Json value = Json::object();
  value["kind"] = "text";
  value["template"] = templateId;
  return value;
}

QImage decoded(const QByteArray& bytes) {
  QImage image;
  image.loadFromData(bytes);
  return image.convertToFormat(QImage::Format_RGB32);
}

// Pixels that differ clearly from the top-left pixel.
int inkedPixels(const QImage& image) {
  const QRgb ground = image.pixel(0, 0);
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
              std::abs(qBlue(p) - qBlue(ground)) >
          90) {
        ++count;
      }
    }
  }
  return count;
}

// A mono 16-bit WAV whose first half is silent and second half loud.
std::string halfLoudWav() {
  const int frames = 8000;
  std::string data;
  for (int i = 0; i < frames; ++i) {
    const std::int16_t sample =
        i < frames / 2 ? 0 : static_cast<std::int16_t>(20000 * std::sin(i * 0.3));
    data.push_back(static_cast<char>(sample & 0xFF));
    data.push_back(static_cast<char>((sample >> 8) & 0xFF));
  }
  const auto le32 = [](std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto le16 = [](std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string wav = "RIFF";
  le32(wav, static_cast<std::uint32_t>(36 + data.size()));
  wav += "WAVEfmt ";
  le32(wav, 16);
  le16(wav, 1);
  le16(wav, 1);
  le32(wav, 8000);
  le32(wav, 16000);
  le16(wav, 2);
  le16(wav, 16);
  wav += "data";
  le32(wav, static_cast<std::uint32_t>(data.size()));
  return wav + data;
}

TEST(CardDesignChoices, AreWrittenOnEveryTargetAndTakenOutWhole) {
  Post post;
  post.targets = {targetOf("a", std::nullopt,
                           {{"textCardDesign", design("neon")},
                            {"audioCardDesign", design("vinyl")},
                            {"placement", "story"}}),
                  targetOf("b", std::nullopt, Json::object())};

  const Post neither = withCardDesigns(post, std::nullopt, std::nullopt);
  for (const PostTarget& target : neither.targets) {
    EXPECT_FALSE(target.overrides.extra.contains("textCardDesign")) << target.accountId;
    EXPECT_FALSE(target.overrides.extra.contains("audioCardDesign")) << target.accountId;
  }
  EXPECT_EQ(neither.targets[0].overrides.extra["placement"], "story");

  const Post textOnly = withCardDesigns(post, std::nullopt, design("mono"));
  for (const PostTarget& target : textOnly.targets) {
    EXPECT_EQ(target.overrides.extra["textCardDesign"], design("mono")) << target.accountId;
    EXPECT_FALSE(target.overrides.extra.contains("audioCardDesign")) << target.accountId;
  }

  const PostOverrides untouched = post.targets[1].overrides;
  EXPECT_EQ(withoutCardDesigns(untouched), untouched);
}

TEST(CardDesignChoices, TheFirstTargetWithADesignDecides) {
  Post post;
  post.targets = {
      targetOf("a", std::nullopt, {{"textCardDesign", "not an object"}}),
      targetOf("b", std::nullopt, {{"textCardDesign", design("neon")}}),
      targetOf("c", std::nullopt,
               {{"textCardDesign", design("mono")}, {"audioCardDesign", design("vinyl")}})};
  EXPECT_EQ(textCardDesignChoiceOfPost(post), design("neon"));
  EXPECT_EQ(audioCardDesignChoiceOfPost(post), design("vinyl"));
  EXPECT_EQ(textCardDesignChoiceOfPost(Post{}), std::nullopt);
}

TEST(CardDesignChoices, ASoundVideoRemembersTheAudioDesignItWasMadeWith) {
  MediaAttachment soundVideo;
  soundVideo.id = "v";
  soundVideo.generated = true;
  soundVideo.derivedFrom = "s";
  soundVideo.renderParameters = Json{{"kind", "audioVideo"}, {"design", design("vinyl")}};
  Post post;
  post.media = {soundVideo};
  post.targets = {targetOf("a", std::nullopt, Json::object())};
  EXPECT_EQ(audioCardDesignOfPost(post), design("vinyl"));

  // A video made without a design reads back as an empty choice, which is no design at all:
  // the settings' default does not come back in.
  post.media[0].renderParameters = Json{{"kind", "audioVideo"}};
  EXPECT_EQ(audioCardDesignOfPost(post), Json::object());
  EXPECT_EQ(effectiveCardDesign(audioCardDesignOfPost(post), design("sunset")), std::nullopt);

  post.targets[0].overrides.extra["audioCardDesign"] = design("mono");
  EXPECT_EQ(audioCardDesignOfPost(post), design("mono"));
  EXPECT_EQ(audioCardDesignOfPost(Post{}), std::nullopt);
}

TEST(CardDesignChoices, TheSettingsDefaultAppliesOnlyWithoutAChoice) {
  const Json fallback = design("sunset");
  EXPECT_EQ(effectiveCardDesign(std::nullopt, fallback)->templateId, "sunset");
  EXPECT_EQ(effectiveCardDesign(design("neon"), fallback)->templateId, "neon");
  EXPECT_EQ(effectiveCardDesign(Json::object(), fallback), std::nullopt);
  EXPECT_EQ(effectiveCardDesign(std::nullopt, Json::object()), std::nullopt);
}

TEST(AudioCardTexts, GatherTheTracksWords) {
  struct Case {
    const char* name;
    AudioTags tags;
    QString title, artist, albumYear;
  };
  const std::vector<Case> cases = {
      {"no title", AudioTags{.artist = "Ann"}, "Fallback", "Ann", ""},
      {"album artist only", AudioTags{.title = " Song ", .albumArtist = " Band "}, "Song", "Band",
       ""},
      {"album and year", AudioTags{.title = "S", .album = "Blue", .year = 2020}, "S", "",
       QString::fromUtf8("Blue \u00B7 2020")},
      {"year alone", AudioTags{.title = "S", .year = 2020}, "S", "", "2020"},
      {"empty album, no year", AudioTags{.title = "S", .album = "  "}, "S", "", ""},
  };
  for (const Case& c : cases) {
    const CardTexts texts = audioCardTexts(c.tags, "Fallback");
    EXPECT_EQ(texts.at(CardBlockRole::title), c.title) << c.name;
    EXPECT_EQ(texts.at(CardBlockRole::artist), c.artist) << c.name;
    EXPECT_EQ(texts.at(CardBlockRole::albumYear), c.albumYear) << c.name;
    EXPECT_EQ(texts.at(CardBlockRole::handle), QString()) << c.name;
  }
  EXPECT_EQ(audioCardTexts(std::nullopt, "Untitled track").at(CardBlockRole::title),
            "Untitled track");
}

TEST(Waveforms, OnlyWavAndAiffAreMeasured) {
  for (const char* type :
       {"audio/x-wav", "audio/wav", "audio/aiff", "audio/x-aiff", "AUDIO/WAV", "audio/aif"}) {
    EXPECT_TRUE(measuresWaveformOf(type)) << type;
  }
  for (const char* type : {"audio/mpeg", "audio/mp4", "audio/flac", ""}) {
    EXPECT_FALSE(measuresWaveformOf(type)) << type;
  }
  EXPECT_EQ(waveformSeed(""), 2166136261);
  EXPECT_EQ(waveformSeed("a"), std::stoll(stableHash(std::string_view("a")), nullptr, 16));
}

class WaveformOfSound : public testing::RenditionFixture {};

TEST_F(WaveformOfSound, MeasuresAWavAndMakesUpTheRestTheSameWayEveryTime) {
  MediaAttachment wav;
  wav.id = "w";
  wav.path = (services.storage->mediaFolder() / "take.wav").string();
  wav.mimeType = "audio/wav";
  writeMediaFileSync(wav.path, halfLoudWav());
  const WaveformLevels measured = waveformOfSound(wav);
  ASSERT_EQ(measured.levels.size(), static_cast<std::size_t>(kWaveformBars));
  EXPECT_EQ(measured.levels.front(), 0.0);  // the silent half
  EXPECT_GT(measured.levels.back(), 0.5);   // the loud half
  EXPECT_EQ(*std::max_element(measured.levels.begin(), measured.levels.end()), 1.0);

  MediaAttachment mp3;
  mp3.id = "m";
  mp3.path = (services.storage->mediaFolder() / "song.mp3").string();
  mp3.fileName = "song.mp3";
  mp3.sizeBytes = 4000;
  mp3.mimeType = "audio/mpeg";
  mp3.durationMs = 1234;
  const std::vector<double> madeUp =
      decorativeWaveform(waveformSeed(std::string("4000|song.mp3|1234")));
  EXPECT_EQ(waveformOfSound(mp3).levels, madeUp);
  EXPECT_EQ(waveformOfSound(mp3).levels, madeUp);

  // A WAV that cannot be read gets its made-up waveform, and keeps it for the rest of the run.
  MediaAttachment broken;
  broken.id = "gone";
  broken.path = (std::filesystem::path(dir.path().toStdString()) / "media" / "gone.wav").string();
  broken.mimeType = "audio/wav";
  broken.sizeBytes = 10;
  const std::vector<double> brokenMadeUp =
      decorativeWaveform(waveformSeed(std::string("10|null|null")));
  EXPECT_EQ(waveformOfSound(broken).levels, brokenMadeUp);
  std::ofstream(broken.path, std::ios::binary) << halfLoudWav();
  EXPECT_EQ(waveformOfSound(broken).levels, brokenMadeUp);
}

class DesignedCards : public testing::RenditionFixture {};

TEST_F(DesignedCards, ACardThatIsNotBrandedHidesItsSignature) {
  // Only the signature block draws anything on this card.
  CardDesign signatureOnly;
  CardTextBlock signature;
  signature.role = CardBlockRole::signature;
  signature.size = 120;
  signatureOnly.blocks = {signature};
  signatureOnly.background.color = 0xFF000000;

  const auto render = [&](bool branded) {
    return decoded(onWorker([&] {
      return renderDesignedTextCard(*services.storage, std::nullopt, std::nullopt, signatureOnly,
                                    "mastodon", {}, "Words", QSizeF(400, 400), branded);
    }));
  };
  const QImage branded = render(true);
  const QImage plain = render(false);
  ASSERT_EQ(branded.size(), QSize(400, 400));
  EXPECT_GT(inkedPixels(branded), 200);
  EXPECT_EQ(inkedPixels(plain), 0);
}

// The box of the pixels that differ clearly between two pictures of the same size.
QRect changedBox(const QImage& a, const QImage& b) {
  QRect box;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
              std::abs(qBlue(p) - qBlue(q)) >
          60) {
        box = box.united(QRect(x, y, 1, 1));
      }
    }
  }
  return box;
}

TEST_F(DesignedCards, AShownHandleIsDrawnOnDesignsWithoutAHandleBlock) {
  // Templates whose text cards come without a handle block, and the quarter of the card their
  // handle goes to (Vinyl's goes where its record leaves room).
  struct Case {
    std::string templateId;
    std::optional<bool> top;
    std::optional<bool> left;
  };
  for (const Case& c : {Case{"sunset", true, true}, Case{"gradientWave", false, true},
                        Case{"vinyl", std::nullopt, std::nullopt}}) {
    SCOPED_TRACE(c.templateId);
    const CardDesign card = templateDesign(c.templateId);
    const auto render = [&](const std::optional<std::string>& handle) {
      return decoded(onWorker([&] {
        return renderDesignedTextCard(*services.storage, std::nullopt, handle, card, "mastodon", {},
                                      "Short words", QSizeF(540, 540), true);
      }));
    };
    const QImage without = render(std::nullopt);
    const QImage with = render("@someone.example");
    const QRect handle = changedBox(without, with);
    ASSERT_FALSE(handle.isEmpty()) << "the handle is drawn";
    if (c.top) {
      EXPECT_EQ(handle.center().y() < 270, *c.top);
    }
    if (c.left) {
      EXPECT_EQ(handle.center().x() < 270, *c.left);
    }
    EXPECT_TRUE(changedBox(without, render(std::nullopt)).isEmpty()) << "and only the handle";
  }
}

TEST_F(DesignedCards, TheWaveformKeepsClearOfTheSignature) {
  // Gradient wave lays its waveform along the bottom, where its signature sits; so does any
  // design whose waveform is moved under a block.
  CardDesign moved = templateDesign("sunset");
  moved.waveform.visible = true;  // at the top right, with the signature
  for (const CardDesign& card : {templateDesign("gradientWave"), moved}) {
    SCOPED_TRACE(*card.templateId);
    ASSERT_TRUE(card.waveform.visible);
    CardDesign noWave = card;
    noWave.waveform.visible = false;
    const auto render = [&](const CardDesign& drawn, bool branded) {
      return decoded(onWorker([&] {
        return renderDesignedTextCard(*services.storage, std::nullopt, std::nullopt, drawn,
                                      "mastodon", {}, "Hi", QSizeF(540, 675), branded);
      }));
    };
    const QRect signature = changedBox(render(card, false), render(card, true));
    const QRect wave = changedBox(render(noWave, false), render(card, false));
    ASSERT_FALSE(signature.isEmpty());
    ASSERT_FALSE(wave.isEmpty());
    EXPECT_FALSE(signature.intersects(wave))
        << "signature " << signature.x() << "," << signature.y() << " " << signature.width() << "x"
        << signature.height() << "; waveform " << wave.x() << "," << wave.y() << " " << wave.width()
        << "x" << wave.height();
  }
}

TEST_F(DesignedCards, TheSameWordsGiveTheSameWaveform) {
  // No text blocks: the waveform, seeded by the words, is all the card shows.
  CardDesign waveOnly;
  waveOnly.waveform.visible = true;
  waveOnly.waveform.height = 0.5;
  const auto render = [&](const std::string& text) {
    return renderDesignedTextCard(*services.storage, std::nullopt, std::nullopt, waveOnly,
                                  "mastodon", {}, text, QSizeF(300, 300), true);
  };
  const QByteArray first = render("Hello");
  EXPECT_EQ(render("Hello"), first);
  EXPECT_NE(render("Goodbye"), first);
  EXPECT_GT(inkedPixels(decoded(first)), 100);
}

TEST_F(DesignedCards, AnAudioCardIsAPngUnlessAJpegIsAsked) {
  CardDesign card;
  card.kind = CardKind::audio;
  const CardTexts texts = audioCardTexts(AudioTags{.title = "Song"}, "Untitled track");
  const QByteArray png = renderDesignedAudioCard(*services.storage, std::nullopt, card, "tiktok",
                                                 {}, QSizeF(200, 300), texts, std::nullopt);
  EXPECT_TRUE(png.startsWith("\x89PNG"));
  EXPECT_EQ(decoded(png).size(), QSize(200, 300));
  const QByteArray jpeg =
      renderDesignedAudioCard(*services.storage, std::nullopt, card, "tiktok", {}, QSizeF(200, 300),
                              texts, WaveformLevels{{0.5, 1.0}}, false);
  EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
}

TEST_F(DesignedCards, ACardPictureIsDecodedSmallOrNotAtAll) {
  QImage wide(2000, 1000, QImage::Format_RGB32);
  wide.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  wide.save(&buffer, "PNG");
  const MediaAttachment photo = importMedia(png.toStdString(), "wide.png");

  const auto pixels = decodeCardPicture(*services.storage, photo.path);
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 1600);
  EXPECT_EQ(pixels->height, 800);

  const std::filesystem::path fake = services.storage->mediaFolder() / "fake.jpg";
  writeMediaFileSync(fake, "\xFF\xD8 not really a picture");
  EXPECT_EQ(decodeCardPicture(*services.storage, fake), std::nullopt);
  EXPECT_EQ(decodeCardPicture(*services.storage, services.storage->mediaFolder() / "none.png"),
            std::nullopt);
}

TEST_F(DesignedCards, AMissingDesignFontIsReportedAndTheCardStillDrawn) {
  CardDesign withFont;
  CardTextBlock words;
  words.role = CardBlockRole::postText;
  CaptionFontReference absent;
  absent.family = "No Such Family Anywhere";
  words.customFont = absent;
  withFont.blocks = {words};
  EXPECT_FALSE(onWorker([&] {
    return prepareCardDesignFonts(*services.storage, withFont, QStringLiteral("the text card"));
  }));
  EXPECT_TRUE(onWorker([&] {
    return prepareCardDesignFonts(*services.storage, CardDesign{}, QStringLiteral("the text card"));
  }));
  const QByteArray card = onWorker([&] {
    return renderDesignedTextCard(*services.storage, std::nullopt, "@me", withFont, "mastodon", {},
                                  "Words", QSizeF(200, 200), true);
  });
  EXPECT_EQ(decoded(card).size(), QSize(200, 200));
}

}  // namespace
}  // namespace tolvara
