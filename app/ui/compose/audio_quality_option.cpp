#include "ui/compose/audio_quality_option.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "media/audio_plan.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/video_device_facts.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/cards/card_designer_sheet.h"
#include "ui/compose/preview_parts.h"
#include "ui/sheets/guide_sheet.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/layout_clearing.h"
#include "widgets/plain_text.h"
#include "widgets/setting_rows.h"

namespace tolvara {

QString audioQualityExplanation(AudioQuality effective, const MediaAttachment& sound,
                                const std::vector<std::string>& outputFormats) {
  const QString label = QString::fromStdString(sound.audioFormatLabel());
  if (effective == AudioQuality::lossless) {
    return QStringLiteral("Networks that take ") + label +
           QStringLiteral(
               " files get your original. Telegram, Discord, Matrix, Misskey, WordPress, Ghost "
               "and Odysee keep it byte for byte; Mastodon makes its own copy to play. The "
               "others get the Standard copy.");
  }
  const QString note = sound.isLosslessAudio()
                           ? QString()
                           : QStringLiteral(
                                 " Lossless needs a WAV, FLAC, AIFF or Apple Lossless "
                                 "file; this ") +
                                 label + QStringLiteral(" file is already compressed.");
  if (!standardNeedsCopy(sound))
    return QStringLiteral("Your MP3 goes as it is to every network that takes sound.") + note;
  if (outputFormats.empty())
    return QStringLiteral("TOLVARA converts your ") + label +
           QStringLiteral(" file once when you save.") + note;
  const auto format = standardAudioFormat(outputFormats);
  if (format == "mp3")
    return QStringLiteral("TOLVARA makes one MP3 (256 kbit/s) from your ") + label +
           QStringLiteral(" file when you save, for every network.") + note;
  if (format == "m4a")
    return QStringLiteral("TOLVARA makes one M4A (AAC, 256 kbit/s) from your ") + label +
           QStringLiteral(
               " file when you save. This computer has no MP3 encoder, so it makes M4A, "
               "which the networks that take sound play just the same.") +
           note;
  return QStringLiteral("This device cannot convert sound, so networks that take ") + label +
         QStringLiteral(" files get the original.") + note;
}

AudioQualityOption::AudioQualityOption(AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("audio-quality"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          &AudioQualityOption::refresh);
  connect(services_.composer()->videoFacts(), &VideoDeviceFacts::changed, this,
          &AudioQualityOption::refresh);
  followThemeChanges(this, [this] {
    shownKey_.clear();
    refresh();
  });
  refresh();
}

void AudioQualityOption::refresh() {
  const auto& state = services_.composer()->notifier()->state();
  const auto sound = state.audio();
  if (!sound) {
    retireWidget(content_);
    content_ = nullptr;
    shownKey_.clear();
    hide();
    return;
  }
  const std::vector<std::string> formats = services_.composer()->videoFacts()->audioFormats();
  const AudioQuality effective = effectiveAudioQuality(state.audioQuality, *sound);
  // Typing changes the composer on every key: build the row again only when what it shows does.
  std::string key = sound->id + '|' + sound->mimeType + '|' + sound->audioCodec.value_or("") + '|' +
                    (effective == AudioQuality::lossless ? "L" : "S");
  for (const auto& f : formats) key += '|' + f;
  if (key == shownKey_ && content_) {
    show();
    return;
  }
  shownKey_ = key;
  retireWidget(content_);
  const TlColors& tl = currentTheme().tl;
  content_ = new QWidget(this);
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 8, 0, 8);
  col->setSpacing(4);
  auto* title = new QHBoxLayout;
  title->setSpacing(4);
  auto* icon = new QLabel(content_);
  icon->setPixmap(iconPixmap(TlIcon::music, 18, tl.text));
  title->addWidget(icon);
  auto* heading = plainLabel(new QLabel(QStringLiteral("Audio quality"), content_));
  heading->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(hexColor(tl.text)));
  title->addWidget(heading);
  title->addStretch(1);
  col->addLayout(title);

  auto* wrap = new QWidget(content_);
  auto* flow = new FlowLayout(wrap, 8, 4);
  flow->setContentsMargins(0, 0, 0, 0);
  const bool lossless = sound->isLosslessAudio();
  const QString label = QString::fromStdString(sound->audioFormatLabel());
  auto* segments = makeSegments(
      QStringLiteral("audio-quality-choice"),
      {{"lossless", QStringLiteral("Lossless (original file)")},
       {"standard", QStringLiteral("Standard (MP3)")}},
      effective == AudioQuality::lossless ? "lossless" : "standard",
      [this](const std::string& value) {
        services_.composer()->notifier()->setAudioQuality(
            value == "lossless" ? AudioQuality::lossless : AudioQuality::standard);
      },
      wrap);
  if (auto* b =
          segments->findChild<QPushButton*>(QStringLiteral("audio-quality-choice-lossless"))) {
    b->setEnabled(lossless);
    setPlainToolTip(b, lossless ? QStringLiteral("Your ") + label + QStringLiteral(" file as it is")
                                : QStringLiteral("Needs a WAV, FLAC, AIFF or Apple Lossless file"));
  }
  if (auto* b = segments->findChild<QPushButton*>(QStringLiteral("audio-quality-choice-standard")))
    setPlainToolTip(b, QStringLiteral("One compressed file that every network plays"));
  flow->addWidget(segments);
  auto* how = makeTextButton(QStringLiteral("How it works"), std::nullopt, wrap);
  how->setObjectName(QStringLiteral("audio-quality-how"));
  connect(how, &QPushButton::clicked, this,
          [this] { showGuideSheet(this, QStringLiteral("audio"), QStringLiteral("audio.md")); });
  flow->addWidget(how);
  auto* design = makeTextButton(QStringLiteral("Design the video picture…"), TlIcon::image, wrap);
  design->setObjectName(QStringLiteral("audio-card-design"));
  connect(design, &QPushButton::clicked, this,
          [this] { openCardDesigner(this, services_, CardKind::audio, CardDesignerScope::post); });
  flow->addWidget(design);
  col->addWidget(wrap);

  auto* explanation =
      plainLabel(new QLabel(audioQualityExplanation(effective, *sound, formats), content_));
  explanation->setObjectName(QStringLiteral("audio-quality-explanation"));
  explanation->setWordWrap(true);
  explanation->setStyleSheet(
      QStringLiteral("color: %1; font-size: 12px;").arg(hexColor(tl.textMuted)));
  col->addWidget(explanation);
  column_->addWidget(content_);
  show();
}

}  // namespace tolvara
