#include "ui/cards/caption_editor_sheet.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "fonts/caption_font_reference.h"
#include "media/caption_render.h"
#include "media/font_references.h"
#include "media/text_card.h"
#include "model/post_placement.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "state/renditions/captioned_photos.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/cards/caption_photo_preview.h"
#include "ui/cards/card_alignments.h"
#include "ui/cards/font_download_prompts.h"
#include "ui/cards/font_picker_sheet.h"
#include "ui/cards/stored_setting_toast.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/color_swatch_field.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/host_window.h"
#include "widgets/selection_marks.h"
#include "widgets/setting_rows.h"
#include "widgets/switch_field.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr double kSizeMin = 0.5;
constexpr double kSizeStep = 0.1;  // 20 steps up to 2.5
constexpr double kSpacingMin = 0.9;
constexpr double kSpacingMax = 2.2;
constexpr int kSpacingSteps = 130;  // hundredths

struct CaptionSwatchEntry {
  std::uint32_t argb;
  const char* name;
};
constexpr CaptionSwatchEntry kCaptionSwatches[] = {
    {0xFFFFFFFFu, "white"},  {0xFF000000u, "black"}, {0xFFFFFF00u, "yellow"},
    {0xFF7D00FFu, "purple"}, {0xFFFF3B30u, "red"},   {0xFFFF9500u, "orange"},
    {0xFF34C759u, "green"},  {0xFF0A84FFu, "blue"},  {0xFFFF2D55u, "pink"},
};

// The name a built-in font goes by here: the card font is simply "Inter".
QString captionFontLabel(TextCardFont font) {
  if (font == TextCardFont::original) return QStringLiteral("Inter");
  return QString::fromStdString(textCardFontLabel(font));
}

QString captionText(const std::string& text) {
  return QString::fromStdString(text);
}

QString percentOf(double value) {
  return QString::number(std::lround(value * 100)) + QStringLiteral("%");
}

// The stored default never carries words.
Json withoutWords(const CaptionStyle& style) {
  return style.copyWith({.clearText = true}).toJson();
}

// A swatch of the caption's rows: 28 pixels, its outline 3 pixels wide and a check mark while it
// is the current colour.
class CaptionSwatch : public ColorSwatch {
 public:
  CaptionSwatch(std::uint32_t argb, QWidget* parent) : ColorSwatch(argb, parent) {
    setFixedSize(28, 28);
  }
  QSize sizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    const QColor colour = QColor::fromRgba(argb());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Chosen is outlined in the accent; the focus rings in the accent, or on the chosen swatch
    // inside its outline in the ink of its check mark, which reads on the colour whatever it is.
    const double line = chosen() ? 3 : (hasFocus() ? 2 : 1);
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const double r = Radii::circular(box.width() / 2);
    const QColor outline = chosen() ? tl.accent : (hasFocus() ? tl.accent : tl.borderStrong);
    p.setPen(QPen(outline, line));
    p.setBrush(colour);
    p.drawRoundedRect(box, r, r);
    if (chosen() && hasFocus())
      paintFocusRing(p, box.adjusted(line / 2, line / 2, -line / 2, -line / 2),
                     std::max(0.0, r - line / 2), swatchCheckColor(colour));
    if (chosen()) paintSwatchCheck(p, box, colour, 14);
  }
};

QLabel* addSectionLabel(const QString& text, QWidget* parent, QVBoxLayout* list) {
  list->addSpacing(16);
  auto* label = makeTextLabel(text, currentTheme().text.labelLarge, currentTheme().tl.text, parent);
  list->addWidget(label);
  list->addSpacing(8);
  return label;
}

QWidget* pillWrap(QWidget* parent, const std::vector<QWidget*>& pills) {
  auto* box = new QWidget(parent);
  auto* flow = new FlowLayout(box, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (QWidget* pill : pills) flow->addWidget(pill);
  return box;
}

}  // namespace

const std::vector<std::uint32_t>& captionSwatchColours() {
  static const std::vector<std::uint32_t> colours = [] {
    std::vector<std::uint32_t> all;
    for (const auto& s : kCaptionSwatches) all.push_back(s.argb);
    return all;
  }();
  return colours;
}

QString captionColourName(std::uint32_t argb) {
  for (const auto& s : kCaptionSwatches)
    if (s.argb == argb) return QString::fromLatin1(s.name);
  return QStringLiteral("#") +
         QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

CaptionEditorSheet::CaptionEditorSheet(AppServices& services, bool defaults,
                                       std::optional<std::string> platformId,
                                       CaptionEditorHooks hooks, QWidget* parent)
    : QWidget(parent),
      services_(services),
      defaults_(defaults),
      platformId_(std::move(platformId)),
      hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("caption-editor-sheet"));
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  const AppSettings& settings = services_.settingsNotifier()->state();
  const ComposerState& state = services_.composer()->notifier()->state();
  // The default for new posts has no words of its own, whatever the stored value says.
  style_ = defaults_ ? CaptionStyle::fromJson(settings.captionStyle).copyWith({.clearText = true})
                     : captionStyleFor(state.captionStyle, settings);

  // The words the caption falls back on: the post's own, as its copies get them.
  if (defaults_) {
    postWords_ = QStringLiteral("Your caption, on your photo.");
  } else {
    const Post post = state.toPost(
        "caption",
        Timestamp(std::chrono::milliseconds(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch())),
        PostStatus::draft);
    PostTarget target;
    if (!post.targets.empty()) target = post.targets.front();
    for (const auto& t : post.targets) {
      const auto account = services_.accounts()->byId(t.accountId);
      if (account && platformId_ && account->platformId == *platformId_) {
        target = t;
        break;
      }
    }
    postWords_ = captionText(textCardText(post, target));
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QVBoxLayout;
  header->setContentsMargins(24, 20, 16, 8);
  header->setSpacing(4);
  auto* title = makeTextLabel(
      defaults_ ? QStringLiteral("Default caption style") : QStringLiteral("Caption on photo"),
      type.titleLarge, tl.text, this);
  title->setObjectName(QStringLiteral("caption-editor-title"));
  header->addWidget(title);
  header->addWidget(makeTextLabel(
      defaults_ ? QStringLiteral("How new posts write the caption on TikTok and Instagram "
                                 "photos. Each post can change it.")
                : QStringLiteral("Your caption, written on the first photo for TikTok and "
                                 "Instagram. It is still posted as text too."),
      type.bodySmall, tl.textMuted, this));
  column->addLayout(header);

  auto* scroll = makeSheetScroll(this, QStringLiteral("caption-editor-scroll"));
  scroll_ = scroll;
  auto* body = new QWidget;
  split_ = new QBoxLayout(QBoxLayout::TopToBottom, body);
  split_->setContentsMargins(24, 8, 24, 16);
  split_->setSpacing(12);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  previewColumn_ = new QWidget(body);
  auto* previewBox = new QVBoxLayout(previewColumn_);
  previewBox->setContentsMargins(0, 0, 0, 0);
  preview_ = new CaptionPhotoPreview(previewColumn_);
  previewBox->addWidget(preview_, 0, Qt::AlignHCenter | Qt::AlignTop);
  previewBox->addStretch(1);
  split_->addWidget(previewColumn_, 0);

  auto* controls = new QWidget(body);
  auto* list = new QVBoxLayout(controls);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  split_->addWidget(controls, 1);

  if (!defaults_) {
    buildNetworkSwitches(controls, list);
    buildWordsField(controls, list);
  }

  // Place.
  addSectionLabel(QStringLiteral("Place"), controls, list);
  std::vector<QWidget*> pills;
  for (const auto placement : {CaptionPlacement::top, CaptionPlacement::middle,
                               CaptionPlacement::bottom, CaptionPlacement::blockAbove}) {
    auto* pill = new OptionPill(captionText(std::string(captionPlacementLabel(placement))), false,
                                std::nullopt,
                                captionText(std::string(captionPlacementDescription(placement))));
    pill->setObjectName(QStringLiteral("caption-placement-") +
                        captionText(std::string(enumName(placement))));
    connect(pill, &QAbstractButton::clicked, this,
            [this, placement] { apply(style_.copyWith({.placement = placement})); });
    placements_.push_back(pill);
    pills.push_back(pill);
  }
  list->addWidget(pillWrap(controls, pills));

  // Text size.
  addSectionLabel(QStringLiteral("Text size"), controls, list);
  // Made with its parent before the slider beside it, so Tab meets them left to right.
  automatic_ =
      new OptionPill(QStringLiteral("Fit automatically"), false, TlIcon::check, {}, controls);
  automatic_->setObjectName(QStringLiteral("caption-size-automatic"));
  connect(automatic_, &QAbstractButton::clicked, this, [this] {
    // Off starts at 100 %, so the words keep about the size they had.
    apply(style_.textScale ? style_.copyWith({.automaticSize = true})
                           : style_.copyWith({.textScale = 1.0}));
  });
  auto* sizeLine = new QHBoxLayout;
  sizeLine->setSpacing(12);
  sizeLine->addWidget(automatic_);
  size_ = sliderRow({}, QStringLiteral("caption-size"), 20, controls, [this](int v) {
    return style_.copyWith({.textScale = kSizeMin + v * kSizeStep});
  });
  sizeLine->addWidget(size_.row, 1);
  list->addLayout(sizeLine);

  // Text colour.
  addSectionLabel(QStringLiteral("Text colour"), controls, list);
  list->addWidget(swatchRow(
      QStringLiteral("Text"), QStringLiteral("caption-text-color-"), controls, textSwatches_,
      [this](std::uint32_t argb) { apply(style_.copyWith({.textColor = argb})); }));

  // Background.
  addSectionLabel(QStringLiteral("Background"), controls, list);
  pills.clear();
  for (const auto background : {CaptionBackground::none, CaptionBackground::translucentDark,
                                CaptionBackground::translucentLight, CaptionBackground::solid}) {
    auto* pill = new OptionPill(captionText(std::string(captionBackgroundLabel(background))));
    pill->setObjectName(QStringLiteral("caption-background-") +
                        captionText(std::string(enumName(background))));
    connect(pill, &QAbstractButton::clicked, this,
            [this, background] { apply(style_.copyWith({.background = background})); });
    backgrounds_.push_back(pill);
    pills.push_back(pill);
  }
  list->addWidget(pillWrap(controls, pills));
  backgroundSwatchRow_ = new QWidget(controls);
  auto* swatchBox = new QVBoxLayout(backgroundSwatchRow_);
  swatchBox->setContentsMargins(0, 8, 0, 0);
  swatchBox->addWidget(
      swatchRow(QStringLiteral("Background"), QStringLiteral("caption-background-color-"),
                backgroundSwatchRow_, backgroundSwatches_,
                [this](std::uint32_t argb) { apply(style_.copyWith({.backgroundColor = argb})); }));
  list->addWidget(backgroundSwatchRow_);
  opacity_ = sliderRow(QStringLiteral("Opacity"), QStringLiteral("caption-opacity"), 100, controls,
                       [this](int v) { return style_.copyWith({.opacity = v / 100.0}); });
  list->addWidget(opacity_.row);

  // Alignment.
  addSectionLabel(QStringLiteral("Alignment"), controls, list);
  pills.clear();
  for (const auto alignment :
       {TextCardAlignment::left, TextCardAlignment::center, TextCardAlignment::right,
        TextCardAlignment::justify, TextCardAlignment::distributed}) {
    auto* pill = new OptionPill(QString::fromUtf8(cardAlignmentChoice(alignment).label), false,
                                cardAlignmentChoice(alignment).icon,
                                QString::fromUtf8(cardAlignmentChoice(alignment).label) +
                                    QStringLiteral(": ") +
                                    QString::fromUtf8(cardAlignmentChoice(alignment).description));
    pill->setObjectName(QStringLiteral("caption-alignment-") +
                        captionText(std::string(enumName(alignment))));
    connect(pill, &QAbstractButton::clicked, this,
            [this, alignment] { apply(style_.copyWith({.alignment = alignment})); });
    alignments_.push_back(pill);
    pills.push_back(pill);
  }
  list->addWidget(pillWrap(controls, pills));

  // Font.
  addSectionLabel(QStringLiteral("Font"), controls, list);
  pills.clear();
  for (const auto font :
       {TextCardFont::original, TextCardFont::platform, TextCardFont::tiktokSans,
        TextCardFont::instagramSans, TextCardFont::timesNewRoman, TextCardFont::arial}) {
    auto* pill = new OptionPill(captionFontLabel(font));
    pill->setObjectName(QStringLiteral("caption-font-") + captionText(std::string(enumName(font))));
    connect(pill, &QAbstractButton::clicked, this,
            [this, font] { apply(style_.copyWith({.font = font, .clearCustomFont = true})); });
    fonts_.push_back(pill);
    pills.push_back(pill);
  }
  customFont_ = new OptionPill(QString(), true);
  customFont_->setObjectName(QStringLiteral("caption-custom-font"));
  pills.push_back(customFont_);
  if (hooks_.pickFont) {
    auto* more = new OptionPill(QStringLiteral("More fonts\u2026"), false, TlIcon::add);
    more->setObjectName(QStringLiteral("caption-more-fonts"));
    connect(more, &QAbstractButton::clicked, this, &CaptionEditorSheet::pickFont);
    pills.push_back(more);
  }
  list->addWidget(pillWrap(controls, pills));
  missingFont_ = new QWidget(controls);
  missingFont_->setObjectName(QStringLiteral("caption-font-missing"));
  auto* missingBox = new QVBoxLayout(missingFont_);
  missingBox->setContentsMargins(0, 8, 0, 0);
  missingBox->setSpacing(6);
  missingFontNote_ = makeTextLabel({}, type.bodySmall, tl.textMuted, missingFont_);
  missingFontNote_->setObjectName(QStringLiteral("caption-font-missing-note"));
  missingBox->addWidget(missingFontNote_);
  list->addWidget(missingFont_);

  // Bold and shadow.
  list->addSpacing(16);
  bold_ = new OptionPill(QStringLiteral("Bold"), false, TlIcon::title);
  bold_->setObjectName(QStringLiteral("caption-bold"));
  connect(bold_, &QAbstractButton::clicked, this,
          [this] { apply(style_.copyWith({.bold = !style_.bold})); });
  shadow_ = new OptionPill(QStringLiteral("Shadow"), false, TlIcon::contrast);
  shadow_->setObjectName(QStringLiteral("caption-shadow"));
  connect(shadow_, &QAbstractButton::clicked, this,
          [this] { apply(style_.copyWith({.shadow = !style_.shadow})); });
  list->addWidget(pillWrap(controls, {bold_, shadow_}));

  // Line spacing and padding.
  list->addSpacing(12);
  lineSpacing_ = sliderRow(QStringLiteral("Line spacing"), QStringLiteral("caption-line-spacing"),
                           kSpacingSteps, controls, [this](int v) {
                             return style_.copyWith({.lineSpacing = kSpacingMin + v / 100.0});
                           });
  list->addWidget(lineSpacing_.row);
  padding_ = sliderRow(QStringLiteral("Padding"), QStringLiteral("caption-padding"), 96, controls,
                       [this](int v) { return style_.copyWith({.padding = double(v)}); });
  list->addWidget(padding_.row);
  list->addStretch(1);

  // Buttons.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(24, 12, 24, 16);
  buttons->setSpacing(8);
  auto* resetButton = makeTextButton(
      defaults_ ? QStringLiteral("Reset") : QStringLiteral("Use the default"), TlIcon::sync, this);
  resetButton->setObjectName(QStringLiteral("caption-reset"));
  connect(resetButton, &QPushButton::clicked, this, &CaptionEditorSheet::reset);
  buttons->addWidget(resetButton);
  buttons->addStretch(1);
  if (!defaults_) {
    auto* save = makeOutlinedButton(QStringLiteral("Save as default"), std::nullopt, this);
    save->setObjectName(QStringLiteral("caption-save-default"));
    connect(save, &QPushButton::clicked, this, &CaptionEditorSheet::saveAsDefault);
    buttons->addWidget(save);
  }
  auto* done = makeFilledButton(QStringLiteral("Done"), std::nullopt, this);
  done->setObjectName(QStringLiteral("caption-done"));
  connect(done, &QPushButton::clicked, this, &CaptionEditorSheet::closeRequested);
  buttons->addWidget(done);
  column->addLayout(buttons);

  refresh();
}

void CaptionEditorSheet::buildNetworkSwitches(QWidget* body, QVBoxLayout* list) {
  // The caption networks this post goes to, and the one the editor was opened for.
  const ComposerState& state = services_.composer()->notifier()->state();
  std::vector<std::string> posted;
  for (const auto& id : state.selected)
    if (const auto account = services_.accounts()->byId(id)) posted.push_back(account->platformId);
  bool instagramStory = false;
  for (const auto& id : state.selected) {
    const auto account = services_.accounts()->byId(id);
    if (!account || account->platformId != "instagram") continue;
    const auto found = state.overrides.find(id);
    if (found != state.overrides.end() && includesStory(placementOfExtra(found->second.extra)))
      instagramStory = true;
  }
  const auto registry = services_.registry();
  for (const std::string_view network : kCaptionNetworks) {
    const std::string id(network);
    const bool shown = (platformId_ && *platformId_ == id) ||
                       std::find(posted.begin(), posted.end(), id) != posted.end();
    if (!shown) continue;
    std::string name = id;
    if (registry)
      if (const auto d = registry->descriptor(id)) name = d->displayName;
    auto* field = new TlSwitchField(
        QStringLiteral("Write the caption on the ") + captionText(name) + QStringLiteral(" photo"),
        {}, false, body);
    field->setObjectName(QStringLiteral("caption-on-photo-switch-") + captionText(id));
    connect(field, &TlSwitchField::changed, this, [this, id](bool on) {
      services_.composer()->notifier()->setCaptionOnPhoto(id, on);
      services_.settingsNotifier()->update([id, on](const AppSettings& a) {
        return a.copyWith({.captionPhotoPlatforms = toggledIn(a.captionPhotoPlatforms, id, on)});
      });
      refreshSwitches();
    });
    networkSwitches_[id] = field;
    list->addWidget(field);
    list->addSpacing(8);
  }
  if (networkSwitches_.count("instagram") && instagramStory) {
    story_ = new TlSwitchField(
        QStringLiteral("Write it on the Instagram story too"),
        QStringLiteral("A story has no caption field: its photo gets your caption, in the "
                       "story's 9:16 frame."),
        false, body);
    story_->setObjectName(QStringLiteral("caption-on-story"));
    connect(story_, &TlSwitchField::changed, this, [this](bool on) {
      services_.settingsNotifier()->update(
          [on](const AppSettings& a) { return a.copyWith({.captionOnStory = on}); });
      refreshSwitches();
    });
    list->addWidget(story_);
    list->addSpacing(8);
  }
  refreshSwitches();
}

void CaptionEditorSheet::buildWordsField(QWidget* body, QVBoxLayout* list) {
  const TlColors& tl = currentTheme().tl;
  auto* wordsLabel = addSectionLabel(QStringLiteral("Words on the photo"), body, list);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  words_ = new QPlainTextEdit(body);
  wordsLabel->setBuddy(words_);
  words_->setObjectName(QStringLiteral("caption-words"));
  words_->setPlaceholderText(QStringLiteral("Same as the caption"));
  words_->setTabChangesFocus(true);
  const int line = words_->fontMetrics().lineSpacing();
  words_->setFixedHeight(line * 3 + 18);
  if (style_.text) words_->setPlainText(captionText(*style_.text));
  connect(words_, &QPlainTextEdit::textChanged, this, &CaptionEditorSheet::wordsEdited);
  row->addWidget(words_, 1);
  auto* tools = new QVBoxLayout;
  tools->setSpacing(4);
  auto* emoji =
      new ToolButton(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"), 38, body);
  emoji->setObjectName(QStringLiteral("caption-words-emoji"));
  connect(emoji, &QAbstractButton::clicked, this,
          [this, emoji] { toggleEmojiPanel(services_, emoji, words_); });
  tools->addWidget(emoji);
  auto* useCaption = new ToolButton(TlIcon::clear, QStringLiteral("Use the caption"), 38, body);
  useCaption->setObjectName(QStringLiteral("caption-use-caption"));
  connect(useCaption, &QAbstractButton::clicked, this, [this] { words_->clear(); });
  tools->addWidget(useCaption);
  tools->addStretch(1);
  row->addLayout(tools);
  list->addLayout(row);
  list->addSpacing(4);
  list->addWidget(makeTextLabel(
      QStringLiteral("Leave empty to use your caption, without trailing hashtags and links."),
      currentTheme().text.bodySmall, tl.textMuted, body));
}

QWidget* CaptionEditorSheet::swatchRow(const QString& name, const QString& key, QWidget* parent,
                                       std::vector<ColorSwatch*>& swatches,
                                       const std::function<void(std::uint32_t)>& choose) {
  auto* box = new QWidget(parent);
  auto* flow = new FlowLayout(box, 8, 8);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const std::uint32_t argb : captionSwatchColours()) {
    auto* swatch = new CaptionSwatch(argb, box);
    swatch->setObjectName(key + hexColor(QColor::fromRgba(argb)).mid(1).toUpper());
    swatch->setLabel(name + QLatin1Char(' ') + captionColourName(argb));
    connect(swatch, &QAbstractButton::clicked, this, [choose, argb] { choose(argb); });
    flow->addWidget(swatch);
    swatches.push_back(swatch);
  }
  return box;
}

CaptionEditorSheet::SliderRow CaptionEditorSheet::sliderRow(
    const QString& label, const QString& key, int steps, QWidget* parent,
    const std::function<CaptionStyle(int position)>& styleAt) {
  const TlColors& tl = currentTheme().tl;
  const TypeScale& type = currentTheme().text;
  SliderRow r;
  r.row = new QWidget(parent);
  auto* line = new QHBoxLayout(r.row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(8);
  if (!label.isEmpty()) {
    auto* name = makeTextLabel(label, type.bodyMedium, tl.text, r.row);
    name->setWordWrap(false);
    name->setFixedWidth(96);
    line->addWidget(name);
  }
  r.slider = new QSlider(Qt::Horizontal, r.row);
  r.slider->setObjectName(key);
  r.slider->setAccessibleName(label.isEmpty() ? QStringLiteral("Text size") : label);
  r.slider->setRange(0, steps);
  r.slider->setSingleStep(1);
  r.slider->setPageStep(std::max(1, steps / 10));
  line->addWidget(r.slider, 1);
  r.value = makeTextLabel({}, type.labelLarge, tl.textMuted, r.row);
  r.value->setObjectName(key + QStringLiteral("-value"));
  r.value->setWordWrap(false);
  r.value->setFixedWidth(56);
  r.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(r.value);
  QSlider* slider = r.slider;
  // While dragged the preview follows every step; the style is stored when the slider is let go
  // (the keyboard and clicks store at once).
  connect(slider, &QSlider::valueChanged, this, [this, slider, styleAt](int v) {
    if (slider->signalsBlocked()) return;
    apply(styleAt(v), !slider->isSliderDown());
  });
  connect(slider, &QSlider::sliderReleased, this, [this] { store(); });
  return r;
}

void CaptionEditorSheet::apply(const CaptionStyle& next, bool storeNow) {
  style_ = next;
  refresh();
  if (storeNow) store();
}

void CaptionEditorSheet::store() {
  if (defaults_) {
    const Json json = withoutWords(style_);
    QPointer<CaptionEditorSheet> self(this);
    services_.settingsNotifier()->update(
        [json](const AppSettings& a) { return a.copyWith({.captionStyle = json}); },
        [self](const std::optional<QString>& error) {
          if (!error || !self) return;
          // The stored default was put back: the sheet shows it again and says why.
          showToast(self,
                    QStringLiteral("Could not save the default caption style: ") +
                        cleanFailureText(error->toStdString()),
                    TlIcon::error);
          self->style_ = self->defaultStyle();
          self->refresh();
        });
  } else {
    services_.composer()->notifier()->setCaptionStyle(style_.toJson());
  }
}

void CaptionEditorSheet::wordsEdited() {
  if (settingWords_) return;
  const QString typed = words_->toPlainText();
  apply(typed.trimmed().isEmpty() ? style_.copyWith({.clearText = true})
                                  : style_.copyWith({.text = typed.toStdString()}));
}

CaptionStyle CaptionEditorSheet::defaultStyle() const {
  return CaptionStyle::fromJson(services_.settingsNotifier()->state().captionStyle)
      .copyWith({.clearText = true});
}

void CaptionEditorSheet::reset() {
  if (words_) {
    settingWords_ = true;
    words_->clear();
    settingWords_ = false;
  }
  apply(defaults_ ? CaptionStyle{} : defaultStyle());
}

void CaptionEditorSheet::saveAsDefault() {
  const Json json = withoutWords(style_);
  storeSettingsThenSay(
      this, *services_.settingsNotifier(),
      [json](const AppSettings& a) { return a.copyWith({.captionStyle = json}); },
      QStringLiteral("Saved as the default caption style"), TlIcon::check,
      QStringLiteral("Could not save the default caption style"));
}

void CaptionEditorSheet::pickFont() {
  if (!hooks_.pickFont) return;
  QPointer<CaptionEditorSheet> alive(this);
  const std::optional<CaptionStyle> chosen = hooks_.pickFont(this, platformId_, style_);
  if (!alive || !chosen) return;
  // Only the font is taken from the answer: the words and everything else stay as edited.
  CaptionStyle next = style_.copyWith({.font = chosen->font});
  next.customFont = chosen->customFont;
  apply(next);
}

void CaptionEditorSheet::refreshSwitches() {
  const AppSettings& settings = services_.settingsNotifier()->state();
  const ComposerState& state = services_.composer()->notifier()->state();
  const CaptionChoices choices(state.captionOnPhoto.begin(), state.captionOnPhoto.end());
  for (auto& [id, field] : networkSwitches_)
    field->setValue(captionOnPhotoFor(id, settings, choices));
  if (story_)
    story_->setValue(settings.captionOnStory && captionOnPhotoFor("instagram", settings, choices));
}

void CaptionEditorSheet::refresh() {
  const auto setSlider = [](const SliderRow& r, int position, const QString& label) {
    if (!r.slider->isSliderDown() && r.slider->value() != position) {
      r.slider->blockSignals(true);
      r.slider->setValue(position);
      r.slider->blockSignals(false);
    }
    r.value->setText(label);
  };
  const std::array allPlacements{CaptionPlacement::top, CaptionPlacement::middle,
                                 CaptionPlacement::bottom, CaptionPlacement::blockAbove};
  for (size_t i = 0; i < placements_.size(); ++i)
    placements_[i]->setSelected(style_.placement == allPlacements[i]);

  automatic_->setSelected(!style_.textScale);
  const double scale = style_.textScale.value_or(1.0);
  setSlider(size_, static_cast<int>(std::lround((scale - kSizeMin) / kSizeStep)), percentOf(scale));

  for (auto* swatch : textSwatches_)
    static_cast<CaptionSwatch*>(swatch)->setChosen(swatch->argb() == style_.textColor);
  const std::array allBackgrounds{CaptionBackground::none, CaptionBackground::translucentDark,
                                  CaptionBackground::translucentLight, CaptionBackground::solid};
  for (size_t i = 0; i < backgrounds_.size(); ++i)
    backgrounds_[i]->setSelected(style_.background == allBackgrounds[i]);
  backgroundSwatchRow_->setVisible(style_.background == CaptionBackground::solid);
  for (auto* swatch : backgroundSwatches_)
    swatch->setChosen(swatch->argb() == style_.backgroundColor);
  opacity_.row->setVisible(style_.background != CaptionBackground::none);
  setSlider(opacity_, static_cast<int>(std::lround(style_.opacity * 100)),
            percentOf(style_.opacity));

  const std::array allAlignments{TextCardAlignment::left, TextCardAlignment::center,
                                 TextCardAlignment::right, TextCardAlignment::justify,
                                 TextCardAlignment::distributed};
  for (size_t i = 0; i < alignments_.size(); ++i)
    alignments_[i]->setSelected(style_.alignment == allAlignments[i]);

  const std::array allFonts{TextCardFont::original,      TextCardFont::platform,
                            TextCardFont::tiktokSans,    TextCardFont::instagramSans,
                            TextCardFont::timesNewRoman, TextCardFont::arial};
  const std::optional<CaptionFontReference> custom =
      style_.customFont ? CaptionFontReference::tryParse(*style_.customFont) : std::nullopt;
  for (size_t i = 0; i < fonts_.size(); ++i)
    fonts_[i]->setSelected(!custom && style_.font == allFonts[i]);
  customFont_->setVisible(custom.has_value());
  if (custom) {
    customFont_->setText(captionText(custom->family));
    customFont_->setAccessibleName(customFont_->text());
    customFont_->updateGeometry();
  }
  checkCustomFont();

  bold_->setSelected(style_.bold);
  shadow_->setSelected(style_.shadow);
  setSlider(lineSpacing_,
            static_cast<int>(std::lround(
                (std::clamp(style_.lineSpacing, kSpacingMin, kSpacingMax) - kSpacingMin) * 100)),
            QString::number(style_.lineSpacing, 'f', 2));
  setSlider(padding_, static_cast<int>(std::lround(style_.padding)),
            QString::number(std::lround(style_.padding)) + QStringLiteral(" px"));
  refreshPreview();
}

void CaptionEditorSheet::checkCustomFont() {
  const std::optional<CaptionFontReference> custom =
      style_.customFont ? CaptionFontReference::tryParse(*style_.customFont) : std::nullopt;
  const std::string key = custom ? style_.customFont->dump() : std::string();
  if (key != fontCheckedFor_) {
    fontCheckedFor_ = key;
    fontReady_.reset();
    if (missingFontButton_) {
      delete missingFontButton_;
      missingFontButton_ = nullptr;
    }
    if (custom) {
      if (CaptionFonts::instance().registeredAlias(custom)) {
        fontReady_ = true;
      } else {
        auto* watcher = new QFutureWatcher<bool>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
          watcher->deleteLater();
          if (key != fontCheckedFor_) return;
          // A load that failed or was given up counts as not on this device.
          bool ready = false;
          try {
            ready = !watcher->future().isCanceled() && watcher->result();
          } catch (...) {
          }
          fontReady_ = ready;
          checkCustomFont();
          refreshPreview();
        });
        watcher->setFuture(CaptionFonts::instance().prepare(services_.storage()->root(), *custom));
      }
    }
  }
  const bool missing = custom && fontReady_ == std::optional<bool>(false);
  missingFont_->setVisible(missing);
  if (!missing) return;
  missingFontNote_->setText(
      captionText(custom->family) + QStringLiteral(" is not on this device, so the caption uses ") +
      captionFontLabel(captionFontFor(style_.font, platformId_.value_or("tiktok"))) +
      QStringLiteral(" here."));
  if (!missingFontButton_ && hooks_.missingFontButton) {
    missingFontButton_ = hooks_.missingFontButton(missingFont_, *style_.customFont);
    if (missingFontButton_) missingFont_->layout()->addWidget(missingFontButton_);
  }
}

void CaptionEditorSheet::refreshPreview() {
  const ComposerState& state = services_.composer()->notifier()->state();
  std::optional<MediaAttachment> photo;
  for (const auto& m : state.media) {
    if (m.kind() == MediaKind::image && !isTextCardPlaceholder(m)) {
      photo = m;
      break;
    }
  }
  const AppSettings& settings = services_.settingsNotifier()->state();
  preview_->setInputs(platformId_.value_or("tiktok"), photo,
                      captionText(style_.wordsFor(postWords_.toStdString())), style_,
                      settings.photoFit);
  placePreview();
}

void CaptionEditorSheet::placePreview() {
  const int available = std::max(1, previewColumn_->parentWidget()->width() - 48);
  const int w = beside_ ? 220 : std::min(260, available);
  preview_->setFixedSize(w,
                         std::min(340, static_cast<int>(std::lround(w / preview_->frameAspect()))));
}

QSize CaptionEditorSheet::sizeHint() const {
  // As tall as everything in it, so a bottom sheet grows to its content (up to the window).
  QSize hint = QWidget::sizeHint();
  if (QWidget* body = scroll_->widget())
    hint.setHeight(hint.height() - scroll_->sizeHint().height() + body->sizeHint().height());
  return hint;
}

void CaptionEditorSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool beside = width() >= 560;
  if (beside != beside_) {
    beside_ = beside;
    split_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    split_->setSpacing(beside ? 20 : 12);
    if (beside) {
      previewColumn_->setFixedWidth(220);
    } else {
      previewColumn_->setMinimumWidth(0);
      previewColumn_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
  }
  placePreview();
}

void showCaptionEditorSheet(QWidget* parent, AppServices& services, bool defaults,
                            std::optional<std::string> platformId,
                            const CaptionEditorHooks& hooks) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("caption-editor-frame"));
  frame.setWindowTitle(defaults ? QStringLiteral("Default caption style")
                                : QStringLiteral("Caption on photo"));

  // The font list and the download button unless the caller brings its own.
  CaptionEditorHooks withFonts = hooks;
  if (!withFonts.pickFont)
    withFonts.pickFont = [&services](QWidget* at, const std::optional<std::string>& platform,
                                     const CaptionStyle& style) {
      return showFontPickerSheet(at, services, platform, style);
    };
  if (!withFonts.missingFontButton)
    withFonts.missingFontButton = [&services](QWidget* at, const Json& font) -> QWidget* {
      const auto reference = CaptionFontReference::tryParse(font);
      return reference ? new MissingFontDownloadButton(services, *reference, at) : nullptr;
    };
  auto* sheet =
      new CaptionEditorSheet(services, defaults, std::move(platformId), withFonts, &frame);
  frame.setContent(sheet);
  QObject::connect(sheet, &CaptionEditorSheet::closeRequested, &frame, &QDialog::accept);
  // As tall as its content, up to the window: the controls scroll only when they must.
  if (compact)
    sheet->setMinimumHeight(std::min(hostWindowOf(parent)->height(), sheet->sizeHint().height()));
  frame.execSized({720, 860});
}

}  // namespace tolvara
