#include "ui/cards/card_background_sheet.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "media/text_card.h"
#include "media/text_card_font.h"
#include "media/text_card_view.h"
#include "platform/media_library.h"
#include "platform/picker_folders.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "ui/cards/card_colour_dialog.h"
#include "ui/cards/card_designer_rows.h"
#include "ui/cards/card_look.h"
#include "ui/cards/card_photo_backdrop.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/color_swatch_field.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/host_window.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/selection_marks.h"
#include "widgets/setting_rows.h"
#include "widgets/switch_field.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr std::uint32_t kWhiteWords = 0xFFFFFFFFu;
constexpr std::uint32_t kBlackWords = 0xFF000000u;

// The photo controls' groups, in segment order.
constexpr std::array<std::string_view, 4> kGroupNames{"photo", "adjust", "overlay", "words"};

const QString& notAPhotoMessage() {
  static const QString message = QStringLiteral("Choose a photo (JPEG, PNG or WebP)");
  return message;
}

double toTenths(double value) {
  return std::round(value * 10) / 10;
}

double hundredths(double value) {
  return std::round(value * 100) / 100;
}

// "+12" above zero, "-12" below, "0" at zero.
QString signedText(double value) {
  const long shown = std::lround(value * 100);
  return (shown > 0 ? QStringLiteral("+") : QString()) + QString::number(shown);
}

QLabel* sectionLabel(const QString& text, QWidget* parent) {
  const Theme& theme = currentTheme();
  auto* label = makeTextLabel(text, theme.text.labelLarge, theme.tl.textMuted, parent);
  label->setContentsMargins(0, 16, 0, 8);
  return label;
}

QWidget* chipRow(QWidget* parent, FlowLayout** flow, int spacing) {
  auto* row = new QWidget(parent);
  *flow = new FlowLayout(row, spacing, spacing);
  (*flow)->setContentsMargins(0, 0, 0, 0);
  return row;
}

// The words' colour the Words group shows: the post's own colour, else the photo card's choice.
std::optional<std::uint32_t> wordsColourShown(const TextCardStyle& style,
                                              const TextCardBackground& background) {
  if (style.textColor) return *style.textColor;
  switch (background.textColor) {
    case TextCardTextColor::white:
      return kWhiteWords;
    case TextCardTextColor::black:
      return kBlackWords;
    case TextCardTextColor::automatic:
      break;
  }
  return std::nullopt;
}

// One photo on offer: its thumbnail in a frame that shows whether it is the background's.
class PhotoChoice : public QAbstractButton {
 public:
  PhotoChoice(const MediaAttachment& photo, bool selected, QWidget* parent)
      : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(selected);
    setFixedSize(64, 64);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(photo.fileName ? QString::fromStdString(*photo.fileName)
                                     : QStringLiteral("Photo"));
    auto* thumb = new MediaThumb(photo, 60, Radii::circular(8), this);
    thumb->setSizeShown(false);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    thumb->setGeometry(2, 2, 60, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double line = isChecked() ? 2 : 1;
    p.setPen(QPen(isChecked() ? tl.accent : tl.border, line));
    p.setBrush(Qt::NoBrush);
    const double r = Radii::circular(10);
    const QRectF box = QRectF(rect()).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    p.drawRoundedRect(box, r, r);
  }
  void nextCheckState() override {}
};

// The words' own colour chip: a dot of that colour where the pill shows its mark.
class OwnColourPill : public OptionPill {
 public:
  OwnColourPill(const QString& label, std::optional<std::uint32_t> dot, QWidget* parent)
      : OptionPill(label, dot.has_value(), dot ? std::nullopt : std::optional(TlIcon::palette),
                   QString(), parent),
        dot_(dot) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    OptionPill::paintEvent(event);
    if (!dot_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = 16;
    const QRectF mark(8, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(Qt::white), 1.5));
    p.setBrush(QColor::fromRgba(*dot_));
    p.drawEllipse(mark.adjusted(0.75, 0.75, -0.75, -0.75));
  }

 private:
  std::optional<std::uint32_t> dot_;
};

struct PickedPhoto {
  std::optional<MediaAttachment> photo;
  bool notAPhoto = false;
  QString failure;
};

// Reads the file and imports it into the media folder (not into the post); on a worker.
PickedPhoto importPickedPhoto(const std::shared_ptr<MediaLibrary>& media, const QString& path) {
  PickedPhoto out;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    MediaAttachment imported =
        media->importBytes(std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
                           QFileInfo(path).fileName().toStdString());
    if (imported.kind() != MediaKind::image) {
      media->discard(imported);
      out.notAPhoto = true;
      return out;
    }
    out.photo = std::move(imported);
  } catch (const UnsupportedMediaException&) {
    out.notAPhoto = true;
  } catch (...) {
    out.failure = failureReason(std::current_exception());
  }
  return out;
}

}  // namespace

// ---- Helpers ---------------------------------------------------------------------------------

std::optional<QString> pickCardPhotoFromPlatform(QWidget* parent) {
  const QString file =
      QFileDialog::getOpenFileName(parent, QStringLiteral("Choose a photo for the card"),
                                   pickerStartFolder(PickerFolder::pictures),
                                   QStringLiteral("Photos (*.jpg *.jpeg *.png *.webp)"));
  if (file.isEmpty()) return std::nullopt;
  rememberPickerFolder(PickerFolder::pictures, file);
  return file;
}

std::vector<MediaAttachment> cardPhotosOnOffer(const std::vector<MediaAttachment>& media) {
  std::vector<MediaAttachment> photos;
  for (const auto& m : media)
    if (m.kind() == MediaKind::image) photos.push_back(m);
  return photos;
}

TextCardBackground newCardBackground(const MediaAttachment& photo) {
  TextCardBackground background;
  background.photo = photo;
  return background;
}

// ---- The preview -----------------------------------------------------------------------------

CardBackgroundPreview::CardBackgroundPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("card-background-preview"));
  setCursor(Qt::OpenHandCursor);
}

void CardBackgroundPreview::setCard(const TextCardPainterInput& input, QSizeF cardSize,
                                    double widest) {
  cardSize_ = cardSize;
  const double aspect = cardSize.height() > 0 ? cardSize.width() / cardSize.height() : 1.0;
  const double w = std::min(widest, 360.0 * aspect);
  const QSize fixed(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(w / aspect)));
  if (size() != fixed || minimumSize() != fixed) setFixedSize(fixed);
  TextCardPainter next(input);
  if (painter_ && !next.shouldRepaint(*painter_)) return;
  painter_.emplace(std::move(next));
  update();
}

void CardBackgroundPreview::paintEvent(QPaintEvent*) {
  if (!painter_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double r = Radii::circular(14);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), r, r);
  p.setClipPath(clip);
  painter_->paint(p, QSizeF(size()));
}

void CardBackgroundPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  last_ = event->position();
  Q_EMIT dragStarted();
}

void CardBackgroundPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!last_) return;
  const QPointF delta = event->position() - *last_;
  last_ = event->position();
  if (delta.isNull()) return;
  Q_EMIT dragged(delta.x(), delta.y());
}

void CardBackgroundPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (last_) mouseMoveEvent(event);
  last_.reset();
}

// ---- The sheet -------------------------------------------------------------------------------

CardBackgroundSheet::CardBackgroundSheet(AppServices& services, CardLook look, QWidget* parent)
    : QWidget(parent),
      services_(services),
      look_(std::move(look)),
      pickPhoto_(pickCardPhotoFromPlatform) {
  setObjectName(QStringLiteral("card-background-sheet"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  lastBackground_ = background();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QVBoxLayout;
  header->setContentsMargins(24, 20, 16, 8);
  header->setSpacing(4);
  header->addWidget(
      makeTextLabel(QStringLiteral("Card background"), theme.text.titleLarge, tl.text, this));
  header->addWidget(makeTextLabel(QStringLiteral("For every text card of this post."),
                                  theme.text.bodyMedium, tl.textMuted, this));
  column->addLayout(header);

  auto* scroll = makeSheetScroll(this, QStringLiteral("card-background-scroll"));
  auto* content = new QWidget(scroll);
  body_ = new QBoxLayout(QBoxLayout::LeftToRight, content);
  body_->setContentsMargins(24, 8, 24, 16);
  previewBox_ = new QWidget(content);
  auto* previewColumn = new QVBoxLayout(previewBox_);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  preview_ = new CardBackgroundPreview(previewBox_);
  previewColumn->addWidget(preview_, 0, Qt::AlignTop | Qt::AlignHCenter);
  previewColumn->addStretch(1);
  controls_ = new QWidget(content);
  controlsColumn_ = new QVBoxLayout(controls_);
  controlsColumn_->setContentsMargins(0, 0, 0, 0);
  controlsColumn_->setSpacing(0);
  body_->addWidget(previewBox_, 0, Qt::AlignTop);
  body_->addWidget(controls_, 1, Qt::AlignTop);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  divider->setProperty("tlRole", QStringLiteral("divider"));
  column->addWidget(divider);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(24, 12, 24, 16);
  footer->addStretch(1);
  auto* done = makeFilledButton(QStringLiteral("Done"), std::nullopt, this);
  done->setObjectName(QStringLiteral("card-background-done"));
  connect(done, &QPushButton::clicked, this, [this] { Q_EMIT closeRequested(); });
  footer->addWidget(done);
  column->addLayout(footer);

  connect(preview_, &CardBackgroundPreview::dragStarted, this, [this] {
    dragStart_ = background();
    if (dragStart_) {
      dragX_ = dragStart_->offsetX;
      dragY_ = dragStart_->offsetY;
    }
  });
  connect(preview_, &CardBackgroundPreview::dragged, this, [this](double dx, double dy) {
    const auto now = background();
    if (!now || !dragStart_) return;
    // The unrounded position is carried through the drag, so small moves add up exactly.
    const double k = 2.0 / (now->zoom * 200.0);
    dragX_ = std::clamp(dragX_ - dx * k, -1.0, 1.0);
    dragY_ = std::clamp(dragY_ - dy * k, -1.0, 1.0);
    const double x = hundredths(dragX_);
    const double y = hundredths(dragY_);
    edit([x, y](TextCardBackground b) { return b.copyWith({.offsetX = x, .offsetY = y}); });
  });
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this,
          &CardBackgroundSheet::refresh);
  arrange();
  refresh();
}

std::optional<TextCardBackground> CardBackgroundSheet::background() const {
  const auto& json = services_.composer()->notifier()->state().textCardBackground;
  if (!json) return std::nullopt;
  return TextCardBackground::tryParse(*json);
}

void CardBackgroundSheet::set(const std::optional<TextCardBackground>& next) {
  if (next) lastBackground_ = next;
  services_.composer()->notifier()->setTextCardBackground(next ? std::optional<Json>(next->toJson())
                                                               : std::nullopt);
}

void CardBackgroundSheet::edit(
    const std::function<TextCardBackground(TextCardBackground)>& change) {
  const auto now = background();
  if (now) set(change(*now));
}

void CardBackgroundSheet::choosePhoto(const MediaAttachment& photo) {
  const auto base = background() ? background() : lastBackground_;
  set(base ? base->copyWith({.photo = photo}) : newCardBackground(photo));
}

void CardBackgroundSheet::pick(std::optional<TextCardBackground> current) {
  picking_ = true;
  refresh();
  std::optional<QString> file;
  QPointer<CardBackgroundSheet> self(this);
  try {
    file = pickPhoto_ ? pickPhoto_(this) : std::nullopt;
  } catch (...) {
    if (self) finishPick(current, std::nullopt, failureReason(std::current_exception()));
    return;
  }
  if (!self) return;
  if (!file) {
    finishPick(current, std::nullopt, QString());
    return;
  }
  QtConcurrent::run(importPickedPhoto, services_.media(), *file)
      .then(this, [this, current](PickedPhoto picked) {
        if (picked.notAPhoto) {
          showToast(this, notAPhotoMessage(), TlIcon::warning);
          finishPick(current, std::nullopt, QString());
        } else if (!picked.failure.isEmpty()) {
          finishPick(current, std::nullopt, picked.failure);
        } else {
          finishPick(current, picked.photo, QString());
        }
      });
}

void CardBackgroundSheet::finishPick(const std::optional<TextCardBackground>& current,
                                     const std::optional<MediaAttachment>& photo,
                                     const QString& failure) {
  if (!failure.isEmpty())
    showToast(this, QStringLiteral("Could not open the picker: ") + failure, TlIcon::error);
  picking_ = false;
  if (photo) {
    const auto base = current ? current : lastBackground_;
    set(base ? base->copyWith({.photo = *photo}) : newCardBackground(*photo));
  }
  refresh();
  Q_EMIT pickFinished();
}

void CardBackgroundSheet::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void CardBackgroundSheet::arrange() {
  const bool wide = width() - 48 >= 520;
  if (wide == wide_ &&
      body_->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
    return;
  wide_ = wide;
  body_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  body_->setSpacing(wide ? 20 : 12);
  if (wide) {
    previewBox_->setFixedWidth(200);
  } else {
    previewBox_->setMinimumWidth(0);
    previewBox_->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  body_->setAlignment(previewBox_, wide ? Qt::AlignTop : Qt::AlignTop | Qt::AlignHCenter);
  refreshPreview();
}

void CardBackgroundSheet::refreshPreview() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const std::string& platform = look_.descriptor.id;
  TextCardPainterInput input;
  input.text = look_.words.trimmed().isEmpty() ? QStringLiteral("Your words, over your photo.")
                                               : look_.words;
  input.theme = look_.theme;
  input.font = textCardFontOn(look_.font, platform);
  input.customFont = look_.customFont;
  input.branded = look_.branded;
  input.byline = look_.handle;
  input.alignment = look_.alignment;
  input.style = state.textCardStyle;
  const PixelSize shape = textCardShapeSize(state.textCardStyle.shape);
  const bool fixedShape = shape.width > 0 && shape.height > 0;
  const PixelSize size = fixedShape ? shape : textCardSize(platform);
  if (!fixedShape) input.safeArea = textCardSafeArea(platform);
  input.backdrop =
      previewBackdrop(services_, background(), [self = QPointer<CardBackgroundSheet>(this)] {
        if (self) self->refreshPreview();
      });
  preview_->setCard(input,
                    QSizeF(static_cast<double>(size.width), static_cast<double>(size.height)),
                    wide_ ? 200.0 : 220.0);
}

std::string CardBackgroundSheet::structureKey() const {
  const ComposerState& state = services_.composer()->notifier()->state();
  std::string key = std::to_string(static_cast<int>(group_)) + (picking_ ? "+" : "-");
  for (const auto& photo : cardPhotosOnOffer(state.media)) key += photo.id + ",";
  if (const auto b = background()) {
    // The sliders follow their values in place, so a drag is never cut short by a rebuild.
    Json shown = b->toJson();
    for (const char* slid :
         {"blur", "dimming", "offsetX", "offsetY", "zoom", "brightness", "contrast", "saturation",
          "tintStrength", "gradientAngle", "gradientStrength", "vignette"})
      shown.erase(slid);
    key += shown.dump();
    key += "|" + std::to_string(state.textCardStyle.textColor.value_or(0)) + "|" +
           std::to_string(state.textCardStyle.textColor.has_value()) + "|" +
           std::to_string(state.textCardStyle.textPosition
                              ? static_cast<int>(*state.textCardStyle.textPosition)
                              : -1);
  }
  return key;
}

void CardBackgroundSheet::refresh() {
  refreshPreview();
  const std::string key = structureKey();
  if (!built_ || key != shownKey_) {
    shownKey_ = key;
    built_ = true;
    buildControls();
  }
  const auto b = background();
  if (!b) return;
  for (const Slider& s : sliders_) {
    const double value = s.read(*b);
    const QSignalBlocker blocker(s.slider);
    s.slider->setValue(static_cast<int>(std::lround(value * s.scale)));
    s.text->setText(s.label(value));
    s.slider->setAccessibleName(s.text->text());
  }
  if (centre_) centre_->setVisible(b->offsetX != 0 || b->offsetY != 0 || b->zoom != 1);
}

void CardBackgroundSheet::buildControls() {
  clearLayout(controlsColumn_);
  sliders_.clear();
  centre_ = nullptr;
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const auto b = background();

  auto* kind = makeSegments(
      QStringLiteral("card-background-kind"),
      {{"colour", QStringLiteral("Colour")}, {"photo", QStringLiteral("Photo")}},
      b ? "photo" : "colour",
      [this](const std::string& value) {
        if (value == "colour") {
          set(std::nullopt);
          return;
        }
        if (lastBackground_) {
          set(lastBackground_);
          return;
        }
        const auto photos = cardPhotosOnOffer(services_.composer()->notifier()->state().media);
        if (!photos.empty()) {
          set(newCardBackground(photos.front()));
          return;
        }
        pick(std::nullopt);
      },
      controls_);
  controlsColumn_->addWidget(kind, 0, Qt::AlignLeft);
  controlsColumn_->addSpacing(12);

  if (!b) {
    const QString themeLabel = look_.theme == TextCardTheme::dark
                                   ? QStringLiteral("White on black")
                                   : QStringLiteral("Black on white");
    auto* note = makeTextLabel(QStringLiteral("The card is ") + themeLabel.toLower() +
                                   QStringLiteral(". Choose Photo to set your words over a photo."),
                               theme.text.bodyMedium, tl.textMuted, controls_);
    note->setObjectName(QStringLiteral("card-background-colour-note"));
    controlsColumn_->addWidget(note);
    return;
  }

  auto* groups = makeSegments(
      QStringLiteral("card-background-groups"),
      {{"photo", QStringLiteral("Photo")},
       {"adjust", QStringLiteral("Adjust")},
       {"overlay", QStringLiteral("Overlay")},
       {"words", QStringLiteral("Words")}},
      std::string(kGroupNames[static_cast<size_t>(group_)]),
      [this](const std::string& value) {
        const auto found = std::find(kGroupNames.begin(), kGroupNames.end(), value);
        group_ = static_cast<Group>(found - kGroupNames.begin());
        refresh();
      },
      controls_);
  controlsColumn_->addWidget(groups, 0, Qt::AlignLeft);
  controlsColumn_->addSpacing(12);

  auto* group = new QWidget(controls_);
  auto* groupColumn = new QVBoxLayout(group);
  groupColumn->setContentsMargins(0, 0, 0, 0);
  groupColumn->setSpacing(0);
  switch (group_) {
    case Group::photo:
      addPhotoControls(groupColumn, *b);
      break;
    case Group::adjust:
      addAdjustControls(groupColumn, *b);
      break;
    case Group::overlay:
      addOverlayControls(groupColumn, *b);
      break;
    case Group::words:
      addWordsControls(groupColumn, *b);
      break;
  }
  controlsColumn_->addWidget(group);
  controlsColumn_->addSpacing(12);

  auto* reset = makeTextButton(QStringLiteral("Reset placement, adjustments and overlays"),
                               TlIcon::sync, controls_);
  reset->setObjectName(QStringLiteral("card-background-reset"));
  reset->setIconSize(QSize(18, 18));
  setTextTone(reset, TextTone::muted);
  connect(reset, &QPushButton::clicked, this,
          [this] { edit([](TextCardBackground b) { return b.withDefaultEffects(); }); });
  controlsColumn_->addWidget(reset, 0, Qt::AlignLeft);
}

void CardBackgroundSheet::addSlider(
    QVBoxLayout* column, const QString& label, double minimum, double maximum, double scale,
    const QString& key, std::function<double(const TextCardBackground&)> read,
    std::function<QString(double)> text,
    std::function<TextCardBackground(TextCardBackground, double)> write) {
  const Theme& theme = currentTheme();
  auto* row = new QWidget(column->parentWidget());
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 0);
  line->setSpacing(8);
  auto* name = makeTextLabel(label, theme.text.bodyMedium, theme.tl.text, row);
  name->setWordWrap(false);
  name->setFixedWidth(88);
  line->addWidget(name);
  auto* slider = new QSlider(Qt::Horizontal, row);
  slider->setObjectName(key);
  slider->setRange(static_cast<int>(std::lround(minimum * scale)),
                   static_cast<int>(std::lround(maximum * scale)));
  slider->setSingleStep(1);
  slider->setPageStep(std::max(1, (slider->maximum() - slider->minimum()) / 10));
  line->addWidget(slider, 1);
  auto* value = makeTextLabel(QString(), theme.text.bodyMedium, theme.tl.textMuted, row);
  value->setObjectName(key + QStringLiteral("-value"));
  value->setWordWrap(false);
  value->setFixedWidth(48);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  line->addWidget(value);
  column->addWidget(row);
  connect(slider, &QSlider::valueChanged, this, [this, scale, write](int position) {
    const double chosen = position / scale;
    edit([&](TextCardBackground b) { return write(std::move(b), chosen); });
  });
  sliders_.push_back(Slider{slider, value, scale, std::move(read), std::move(text)});
}

void CardBackgroundSheet::addColourChoice(QVBoxLayout* column, const QString& label,
                                          const QString& key, std::uint32_t colour,
                                          std::function<void(std::uint32_t)> chosen) {
  const Theme& theme = currentTheme();
  auto* name = makeTextLabel(label, theme.text.bodyMedium, theme.tl.text, column->parentWidget());
  name->setContentsMargins(0, 0, 0, 4);
  column->addWidget(name);
  auto* field = new ColorSwatchField(colour, column->parentWidget());
  field->setObjectName(key);
  connect(field, &ColorSwatchField::changed, this,
          [chosen = std::move(chosen)](quint32 argb) { chosen(argb); });
  column->addWidget(field);
}

void CardBackgroundSheet::addPhotoControls(QVBoxLayout* column, const TextCardBackground& b) {
  const Theme& theme = currentTheme();
  QWidget* parent = column->parentWidget();
  column->addWidget(sectionLabel(QStringLiteral("Photo"), parent));

  FlowLayout* photoFlow = nullptr;
  auto* photos = chipRow(parent, &photoFlow, 8);
  for (const auto& photo : cardPhotosOnOffer(services_.composer()->notifier()->state().media)) {
    const bool selected = photo.id == b.photo.id;
    auto* choice = new PhotoChoice(photo, selected, photos);
    auto* badged = new SelectionBadged(choice, selected, 18, photos);
    badged->setFixedSize(choice->size());
    badged->setObjectName(QStringLiteral("card-background-photo-") +
                          QString::fromStdString(photo.id));
    photoFlow->addWidget(badged);
    connect(choice, &QAbstractButton::clicked, this, [this, photo] { choosePhoto(photo); });
  }
  auto* pickButton =
      makeOutlinedButton(picking_ ? QStringLiteral("Opening…") : QStringLiteral("Pick a photo"),
                         TlIcon::photo, photos);
  pickButton->setObjectName(QStringLiteral("card-background-pick"));
  pickButton->setIconSize(QSize(18, 18));
  pickButton->setEnabled(!picking_);
  connect(pickButton, &QPushButton::clicked, this, [this] { pick(background()); });
  photoFlow->addWidget(pickButton);
  column->addWidget(photos);

  auto* note = makeTextLabel(QStringLiteral("The photo is only used inside the card. It is not "
                                            "posted by itself. Drag the preview to move it."),
                             theme.text.bodySmall, theme.tl.textFaint, parent);
  note->setContentsMargins(0, 4, 0, 0);
  column->addWidget(note);

  column->addWidget(sectionLabel(QStringLiteral("Fit"), parent));
  FlowLayout* fitFlow = nullptr;
  auto* fits = chipRow(parent, &fitFlow, 4);
  for (const TextCardBackgroundFit fit :
       {TextCardBackgroundFit::cover, TextCardBackgroundFit::contain}) {
    auto* chip = new OptionPill(QString::fromUtf8(textCardBackgroundFitLabel(fit).data()),
                                b.fit == fit, std::nullopt, QString(), fits);
    chip->setObjectName(QStringLiteral("card-background-fit-") +
                        QString::fromUtf8(enumName(fit).data()));
    connect(chip, &QAbstractButton::clicked, this, [this, fit] {
      edit([fit](TextCardBackground b) { return b.copyWith({.fit = fit}); });
    });
    fitFlow->addWidget(chip);
  }
  column->addWidget(fits);

  addSlider(
      column, QStringLiteral("Zoom"), 1, 4, 10, QStringLiteral("card-background-zoom"),
      [](const TextCardBackground& b) { return b.zoom; },
      [](double v) { return QString::number(v, 'f', 1) + QStringLiteral("×"); },
      [](TextCardBackground b, double v) { return b.copyWith({.zoom = toTenths(v)}); });
  addSlider(
      column, QStringLiteral("Across"), -1, 1, 100, QStringLiteral("card-background-offset-x"),
      [](const TextCardBackground& b) { return b.offsetX; },
      [](double v) { return QString::number(std::lround(v * 100)); },
      [](TextCardBackground b, double v) { return b.copyWith({.offsetX = hundredths(v)}); });
  addSlider(
      column, QStringLiteral("Down"), -1, 1, 100, QStringLiteral("card-background-offset-y"),
      [](const TextCardBackground& b) { return b.offsetY; },
      [](double v) { return QString::number(std::lround(v * 100)); },
      [](TextCardBackground b, double v) { return b.copyWith({.offsetY = hundredths(v)}); });

  FlowLayout* turnFlow = nullptr;
  auto* turns = chipRow(parent, &turnFlow, 4);
  turns->setContentsMargins(0, 8, 0, 0);
  auto* rotate = makeOutlinedButton(b.quarterTurns == 0
                                        ? QStringLiteral("Turn")
                                        : QStringLiteral("Turned %1°").arg(b.quarterTurns * 90),
                                    TlIcon::sync, turns);
  rotate->setObjectName(QStringLiteral("card-background-rotate"));
  rotate->setIconSize(QSize(18, 18));
  connect(rotate, &QPushButton::clicked, this, [this] {
    edit([](TextCardBackground b) { return b.copyWith({.quarterTurns = b.quarterTurns + 1}); });
  });
  turnFlow->addWidget(rotate);
  auto* mirror = new OptionPill(QStringLiteral("Mirror"), b.flipHorizontal, TlIcon::contrast,
                                QString(), turns);
  mirror->setObjectName(QStringLiteral("card-background-flip"));
  connect(mirror, &QAbstractButton::clicked, this, [this] {
    edit([](TextCardBackground b) { return b.copyWith({.flipHorizontal = !b.flipHorizontal}); });
  });
  turnFlow->addWidget(mirror);
  centre_ = makeTextButton(QStringLiteral("Centre"), std::nullopt, turns);
  centre_->setObjectName(QStringLiteral("card-background-centre"));
  connect(centre_, &QPushButton::clicked, this, [this] {
    edit([](TextCardBackground b) {
      return b.copyWith({.offsetX = 0.0, .offsetY = 0.0, .zoom = 1.0});
    });
  });
  turnFlow->addWidget(centre_);
  column->addWidget(turns);
}

void CardBackgroundSheet::addAdjustControls(QVBoxLayout* column, const TextCardBackground& b) {
  QWidget* parent = column->parentWidget();
  column->addWidget(sectionLabel(QStringLiteral("Adjust"), parent));
  addSlider(
      column, QStringLiteral("Blur"), 0, 30, 1, QStringLiteral("card-background-blur"),
      [](const TextCardBackground& b) { return b.blur; },
      [](double v) { return QString::number(std::lround(v)); },
      [](TextCardBackground b, double v) { return b.copyWith({.blur = std::round(v)}); });
  addSlider(
      column, QStringLiteral("Dimming"), 0, 0.8, 100, QStringLiteral("card-background-dimming"),
      [](const TextCardBackground& b) { return b.dimming; }, percentText,
      [](TextCardBackground b, double v) { return b.copyWith({.dimming = hundredths(v)}); });
  addSlider(
      column, QStringLiteral("Brightness"), -1, 1, 100,
      QStringLiteral("card-background-brightness"),
      [](const TextCardBackground& b) { return b.brightness; }, signedText,
      [](TextCardBackground b, double v) { return b.copyWith({.brightness = hundredths(v)}); });
  addSlider(
      column, QStringLiteral("Contrast"), -1, 1, 100, QStringLiteral("card-background-contrast"),
      [](const TextCardBackground& b) { return b.contrast; }, signedText,
      [](TextCardBackground b, double v) { return b.copyWith({.contrast = hundredths(v)}); });
  if (!b.blackAndWhite) {
    addSlider(
        column, QStringLiteral("Saturation"), -1, 1, 100,
        QStringLiteral("card-background-saturation"),
        [](const TextCardBackground& b) { return b.saturation; }, signedText,
        [](TextCardBackground b, double v) { return b.copyWith({.saturation = hundredths(v)}); });
  }
  auto* blackAndWhite =
      new TlSwitchField(QStringLiteral("Black and white"), QString(), b.blackAndWhite, parent);
  blackAndWhite->setObjectName(QStringLiteral("card-background-black-and-white"));
  blackAndWhite->setPlain(true);
  connect(blackAndWhite, &TlSwitchField::changed, this, [this](bool on) {
    edit([on](TextCardBackground b) { return b.copyWith({.blackAndWhite = on}); });
  });
  column->addSpacing(8);
  column->addWidget(blackAndWhite);
}

void CardBackgroundSheet::addOverlayControls(QVBoxLayout* column, const TextCardBackground& b) {
  QWidget* parent = column->parentWidget();
  column->addWidget(sectionLabel(QStringLiteral("Tint"), parent));
  addColourChoice(
      column, QStringLiteral("Tint"), QStringLiteral("card-background-tint-colour"), b.tintColor,
      [this](std::uint32_t colour) {
        edit([colour](TextCardBackground b) {
          return b.copyWith(
              {.tintColor = colour, .tintStrength = b.tintStrength <= 0 ? 0.4 : b.tintStrength});
        });
      });
  addSlider(
      column, QStringLiteral("Strength"), 0, 1, 100, QStringLiteral("card-background-tint"),
      [](const TextCardBackground& b) { return b.tintStrength; }, percentText,
      [](TextCardBackground b, double v) { return b.copyWith({.tintStrength = hundredths(v)}); });

  column->addWidget(sectionLabel(QStringLiteral("Gradient"), parent));
  const auto gradientColour = [this](bool start) {
    return [this, start](std::uint32_t colour) {
      edit([colour, start](TextCardBackground b) {
        TextCardBackground::Changes changes;
        if (start)
          changes.gradientStart = colour;
        else
          changes.gradientEnd = colour;
        if (b.gradientStrength <= 0) changes.gradientStrength = 0.6;
        return b.copyWith(changes);
      });
    };
  };
  addColourChoice(column, QStringLiteral("Gradient start"),
                  QStringLiteral("card-background-gradient-start"), b.gradientStart,
                  gradientColour(true));
  column->addSpacing(8);
  addColourChoice(column, QStringLiteral("Gradient end"),
                  QStringLiteral("card-background-gradient-end"), b.gradientEnd,
                  gradientColour(false));
  addSlider(
      column, QStringLiteral("Angle"), 0, 360, 1, QStringLiteral("card-background-gradient-angle"),
      [](const TextCardBackground& b) { return b.gradientAngle; },
      [](double v) { return QString::number(std::lround(v)) + QStringLiteral("°"); },
      [](TextCardBackground b, double v) { return b.copyWith({.gradientAngle = std::round(v)}); });
  addSlider(
      column, QStringLiteral("Strength"), 0, 1, 100, QStringLiteral("card-background-gradient"),
      [](const TextCardBackground& b) { return b.gradientStrength; }, percentText,
      [](TextCardBackground b, double v) {
        return b.copyWith({.gradientStrength = hundredths(v)});
      });

  column->addWidget(sectionLabel(QStringLiteral("Vignette"), parent));
  addSlider(
      column, QStringLiteral("Strength"), 0, 1, 100, QStringLiteral("card-background-vignette"),
      [](const TextCardBackground& b) { return b.vignette; }, percentText,
      [](TextCardBackground b, double v) { return b.copyWith({.vignette = hundredths(v)}); });
}

void CardBackgroundSheet::addWordsControls(QVBoxLayout* column, const TextCardBackground& b) {
  QWidget* parent = column->parentWidget();
  ComposerNotifier* composer = services_.composer()->notifier();
  const TextCardStyle& style = composer->state().textCardStyle;

  column->addWidget(sectionLabel(QStringLiteral("Position"), parent));
  const TextCardTextPosition position = style.textPosition.value_or(b.textPosition);
  FlowLayout* positionFlow = nullptr;
  auto* positions = chipRow(parent, &positionFlow, 4);
  for (const TextCardTextPosition p :
       {TextCardTextPosition::top, TextCardTextPosition::center, TextCardTextPosition::bottom}) {
    auto* chip = new OptionPill(QString::fromUtf8(textCardTextPositionLabel(p).data()),
                                position == p, std::nullopt, QString(), positions);
    chip->setObjectName(QStringLiteral("card-background-position-") +
                        QString::fromUtf8(enumName(p).data()));
    connect(chip, &QAbstractButton::clicked, this,
            [composer, p] { composer->setTextCardWordsPosition(p); });
    positionFlow->addWidget(chip);
  }
  column->addWidget(positions);

  column->addWidget(sectionLabel(QStringLiteral("Text colour"), parent));
  const std::optional<std::uint32_t> shown = wordsColourShown(style, b);
  const bool own = shown && *shown != kWhiteWords && *shown != kBlackWords;
  FlowLayout* colourFlow = nullptr;
  auto* colours = chipRow(parent, &colourFlow, 4);
  for (const TextCardTextColor c :
       {TextCardTextColor::automatic, TextCardTextColor::white, TextCardTextColor::black}) {
    const bool selected = c == TextCardTextColor::automatic ? !shown
                          : c == TextCardTextColor::white   ? shown == kWhiteWords
                                                            : shown == kBlackWords;
    auto* chip = new OptionPill(QString::fromUtf8(textCardTextColorLabel(c).data()), selected,
                                std::nullopt, QString(), colours);
    chip->setObjectName(QStringLiteral("card-background-text-") +
                        QString::fromUtf8(enumName(c).data()));
    connect(chip, &QAbstractButton::clicked, this,
            [composer, c] { composer->setTextCardPhotoWordsColour(c); });
    colourFlow->addWidget(chip);
  }
  auto* ownChip = new OwnColourPill(
      own ? QStringLiteral("Own ") + hexColor(QColor::fromRgba(*shown)) : QStringLiteral("Other…"),
      own ? shown : std::nullopt, colours);
  ownChip->setObjectName(QStringLiteral("card-background-text-own"));
  connect(ownChip, &QAbstractButton::clicked, this, &CardBackgroundSheet::chooseOwnWordsColour);
  colourFlow->addWidget(ownChip);
  column->addWidget(colours);

  auto* box = new TlSwitchField(QStringLiteral("Box behind the words"),
                                QStringLiteral("Helps the words stand out on a busy photo."),
                                b.textBox, parent);
  box->setObjectName(QStringLiteral("card-background-text-box"));
  box->setPlain(true);
  box->layout()->setContentsMargins(0, 0, 0, 0);
  connect(box, &TlSwitchField::changed, this, [this](bool on) {
    edit([on](TextCardBackground b) { return b.copyWith({.textBox = on}); });
  });
  column->addSpacing(12);
  column->addWidget(box);
}

void CardBackgroundSheet::chooseOwnWordsColour() {
  const auto b = background();
  if (!b) return;
  ComposerNotifier* composer = services_.composer()->notifier();
  const std::optional<std::uint32_t> shown = wordsColourShown(composer->state().textCardStyle, *b);
  const bool own = shown && *shown != kWhiteWords && *shown != kBlackWords;
  QPointer<CardBackgroundSheet> self(this);
  const auto answer = showCardColourDialog(
      this, own ? std::optional<QColor>(QColor::fromRgba(*shown)) : std::nullopt,
      QStringLiteral("Automatic"), QColor::fromRgba(shown.value_or(kWhiteWords)),
      QStringLiteral("Colour of the words"));
  if (!self || !answer) return;
  composer->setTextCardWordsColour(
      answer->colour ? std::optional<std::uint32_t>(answer->colour->rgba() | 0xFF000000u)
                     : std::nullopt);
}

void showCardBackgroundSheet(QWidget* parent, AppServices& services, const CardLook& look) {
  const bool compact = sheetIsCompact(parent);
  // Over the window: what opened the sheet may be rebuilt by the changes made in it.
  SheetDialog frame(hostWindowOf(parent), compact);
  frame.setObjectName(QStringLiteral("card-background-frame"));
  frame.setWindowTitle(QStringLiteral("Card background"));
  auto* sheet = new CardBackgroundSheet(services, look, &frame);
  frame.setContent(sheet);
  QObject::connect(sheet, &CardBackgroundSheet::closeRequested, &frame,
                   [&frame] { frame.accept(); });
  frame.execSized({680, 860});
}

}  // namespace tolvara
