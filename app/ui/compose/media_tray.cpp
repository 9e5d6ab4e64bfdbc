#include "ui/compose/media_tray.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>
#include <algorithm>

#include "platform/app_storage.h"
#include "platform/clipboard_media.h"
#include "platform/media_library.h"
#include "platform/picker_folders.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/media_imports.h"
#include "text/text_counter.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/compose/paragraph_media_editor.h"
#include "ui/compose/post_text_edit.h"
#include "ui/sheets/sheet_dialog.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/layout_clearing.h"
#include "widgets/media_thumb.h"
#include "widgets/surfaces.h"
#include "widgets/toast.h"

namespace tolvara {

const QStringList& attachableExtensions() {
  static const QStringList extensions = {
      QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),
      QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic"),
      QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("m4v"),
      QStringLiteral("webm"), QStringLiteral("mp3"),  QStringLiteral("m4a"),
      QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("aif"),
      QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("ogg"),
      QStringLiteral("oga"),  QStringLiteral("opus")};
  return extensions;
}

bool isAttachableFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot >= 0 && attachableExtensions().contains(name.mid(dot + 1).toLower());
}

std::optional<QStringList> pickMediaFilesFromPlatform(QWidget* parent) {
  QStringList patterns;
  for (const auto& e : attachableExtensions()) patterns << QStringLiteral("*.") + e;
  const QStringList files =
      QFileDialog::getOpenFileNames(parent, QStringLiteral("Attach photos, videos or sound"),
                                    pickerStartFolder(PickerFolder::pictures),
                                    QStringLiteral("Photos, videos and sound (") +
                                        patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
  if (files.isEmpty()) return std::nullopt;
  rememberPickerFolder(PickerFolder::pictures, files.front());
  return files;
}

namespace {

void importAndAttach(QWidget* context, AppServices& services, const QStringList& files,
                     std::int64_t part, bool fromPicker) {
  // The files are copied on a worker; the composer gets them once the whole batch is in.
  QPointer<QWidget> guard(context);
  ComposerNotifier* notifier = services.composer()->notifier();
  services.composer()->mediaImports()->start(files, [guard, notifier, part,
                                                     fromPicker](MediaImports::Outcome outcome) {
    if (outcome.cancelled) return;
    if (outcome.error) {
      if (guard)
        showToast(guard,
                  (fromPicker ? QStringLiteral("Could not open the picker: ")
                              : QStringLiteral("Could not attach the files: ")) +
                      failureReason(outcome.error),
                  TlIcon::error);
      return;
    }
    if (!outcome.added.empty()) notifier->addMedia(outcome.added, part);
    if (outcome.skipped > 0 && guard)
      showToast(guard,
                QString::number(outcome.skipped) +
                    QStringLiteral(
                        " file(s) skipped: only images, videos and sound files can be attached"),
                TlIcon::info);
  });
}

}  // namespace

void attachFiles(QWidget* context, AppServices& services, const QStringList& files,
                 std::int64_t part) {
  importAndAttach(context, services, files, part, false);
}

void pickAndAttachMedia(QWidget* context, AppServices& services, const MediaFilePicker& picker,
                        std::int64_t part) {
  std::optional<QStringList> files;
  try {
    files = (picker ? picker : MediaFilePicker(pickMediaFilesFromPlatform))(context);
  } catch (...) {
    showToast(
        context,
        QStringLiteral("Could not open the picker: ") + failureReason(std::current_exception()),
        TlIcon::error);
    return;
  }
  if (!files) return;
  importAndAttach(context, services, *files, part, true);
}

bool pasteMedia(QWidget* context, AppServices& services) {
  const auto pasted = ClipboardMedia::readImage();
  if (!pasted) return false;
  if (!pasted->files.isEmpty()) {
    QStringList kept;
    for (const auto& f : pasted->files)
      if (isAttachableFile(f)) kept << f;
    if (kept.isEmpty()) return false;
    attachFiles(context, services, kept, 0);
    return true;
  }
  if (!pasted->png) return false;
  // Written to the media folder on a worker like an attached file, so a large picture does not
  // hold up the window.
  const QString name =
      QStringLiteral("Pasted image ") +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
      QStringLiteral(".png");
  QPointer<QWidget> guard(context);
  ComposerNotifier* notifier = services.composer()->notifier();
  services.composer()->mediaImports()->startBytes(
      *pasted->png, name, [guard, notifier](MediaImports::Outcome outcome) {
        if (outcome.cancelled) return;
        if (outcome.error) {
          if (guard)
            showToast(guard,
                      QStringLiteral("Could not attach the pasted image: ") +
                          failureReason(outcome.error),
                      TlIcon::error);
          return;
        }
        if (!outcome.added.empty()) notifier->addMedia(outcome.added, 0);
      });
  return true;
}

namespace {

constexpr int kTrayTile = 104;
constexpr int kTrayInset = 5;
// Overlays sit on black at 62 %, readable over any picture.
const QColor kTrayVeil(0, 0, 0, 158);

QFont trayChipFont(int weight, double letterSpacing = 0) {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(10);
  f.setWeight(static_cast<QFont::Weight>(weight));
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

// A small rounded label on a tile: the part, the paragraph, "ALT" and "TAGS". Painted rather than
// styled so that its letter spacing and half-pixel padding hold.
class TrayChip : public QAbstractButton {
 public:
  TrayChip(const QString& text, std::optional<TlIcon> icon, bool dropdown, QFont font,
           QWidget* parent)
      : QAbstractButton(parent), icon_(icon), dropdown_(dropdown), font_(std::move(font)) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(text);
    resize(sizeHint());
  }
  void setColours(const QColor& back, const QColor& fore) {
    back_ = back;
    fore_ = fore;
    update();
  }
  QSize sizeHint() const override {
    const QFontMetricsF fm(font_);
    double w = fm.horizontalAdvance(text()) + 12;
    if (icon_) w += 11 + 3;
    if (dropdown_) w += 10 + 1;
    return {qCeil(w), qCeil(fm.height() + 5)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(back_);
    const double r = Radii::circular(6);
    p.drawRoundedRect(QRectF(rect()), r, r);
    double x = 6;
    const double mid = height() / 2.0;
    if (icon_) {
      paintIcon(p, *icon_, QRectF(x, mid - 5.5, 11, 11), fore_);
      x += 11 + 3;
    }
    p.setFont(font_);
    p.setPen(fore_);
    const double textWidth = QFontMetricsF(font_).horizontalAdvance(text());
    p.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (dropdown_)
      paintIcon(p, TlIcon::chevronDown, QRectF(x + textWidth + 1, mid - 5, 10, 10), fore_);
    // Tab stops here too: the ring is drawn in the chip's own ink, which its fill sets off.
    if (hasFocus()) paintFocusRingOnFill(p, QRectF(rect()), r, fore_);
  }

 private:
  std::optional<TlIcon> icon_;
  bool dropdown_;
  QFont font_;
  QColor back_ = kTrayVeil;
  QColor fore_ = Qt::white;
};

// One attachment in the tray: its thumbnail under the overlays. Pressing anywhere but on an
// overlay picks the tile up at once; the tray moves it and reports where it was let go.
class MediaTrayTile : public QWidget {
 public:
  MediaTrayTile(MediaTray* tray, int index, QWidget* parent)
      : QWidget(parent), tray_(tray), index_(index) {
    setFixedSize(kTrayTile, kTrayTile);
    setCursor(Qt::OpenHandCursor);
  }
  // The description badge is drawn at 85 % until the tile is hovered, unless it is described.
  void setAltBadge(QWidget* badge, bool described) {
    described_ = described;
    badgeEffect_ = new QGraphicsOpacityEffect(badge);
    badgeEffect_->setOpacity(described ? 1.0 : 0.85);
    badge->setGraphicsEffect(badgeEffect_);
    fade_.setEasingCurve(QEasingCurve::Linear);
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { badgeEffect_->setOpacity(v.toDouble()); });
  }
  bool hovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent*) override {}
  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
    setHovered(true);
  }
  void leaveEvent(QEvent* event) override {
    QWidget::leaveEvent(event);
    setHovered(false);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressX_ = event->globalPosition().x();
    startLeft_ = x();
    held_ = true;
    moved_ = false;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!held_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    moved_ = true;
    tray_->dragTo(index_, startLeft_ + qRound(event->globalPosition().x() - pressX_));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!held_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    held_ = false;
    setCursor(Qt::OpenHandCursor);
    if (moved_) tray_->dropAt(index_, startLeft_ + qRound(event->globalPosition().x() - pressX_));
  }

 private:
  void setHovered(bool hovered) {
    hovered_ = hovered;
    if (!badgeEffect_ || described_) return;
    fade_.stop();
    fade_.setStartValue(badgeEffect_->opacity());
    fade_.setEndValue(hovered ? 1.0 : 0.85);
    fade_.setDuration(currentTheme().motion(140));
    if (fade_.duration() == 0)
      badgeEffect_->setOpacity(hovered ? 1.0 : 0.85);
    else
      fade_.start();
  }

  MediaTray* tray_;
  int index_;
  bool hovered_ = false;
  bool described_ = false;
  bool held_ = false;
  bool moved_ = false;
  double pressX_ = 0;
  int startLeft_ = 0;
  QGraphicsOpacityEffect* badgeEffect_ = nullptr;
  QVariantAnimation fade_;
};

int altTextGraphemes(const QString& text) {
  return static_cast<int>(TextCounter::graphemes(text.toStdString()));
}

// The preview's box: the attachment's own shape (within 0.6 … 1.8), else a square.
QSize altPreviewSize(const MediaAttachment& media, bool compact) {
  const int height = compact ? 200 : 260;
  double aspect = 1.0;
  if (media.width && media.height && *media.height > 0 && *media.width > 0)
    aspect = std::clamp(static_cast<double>(*media.width) / static_cast<double>(*media.height), 0.6,
                        1.8);
  // Beside the text a wide picture would leave the words no room: it shrinks, keeping its shape.
  const double maxWidth = compact ? 372.0 : 320.0;
  const double width = std::min(height * aspect, maxWidth);
  return {qRound(width), qRound(width / aspect)};
}

}  // namespace

AltTextDialog::AltTextDialog(const MediaAttachment& media, bool compact,
                             std::function<void(QWidget* anchor, QWidget* field)> openEmojiPanel,
                             QWidget* parent)
    : QDialog(parent), compact_(compact) {
  setObjectName(QStringLiteral("alt-text-dialog"));
  const QString title = QStringLiteral("Describe this ") +
                        (media.isVideo() ? QStringLiteral("video") : QStringLiteral("image"));
  setWindowTitle(title);
  setMaximumWidth(compact ? 420 : 720);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* scroll = makeSheetScroll(this, QStringLiteral("alt-text-scroll"));
  auto* content = new QWidget;
  QBoxLayout* body = compact ? static_cast<QBoxLayout*>(new QVBoxLayout(content))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(content));
  body->setContentsMargins(24, 24, 24, 8);
  body->setSpacing(compact ? 16 : 24);

  const QSize box = altPreviewSize(media, compact);
  auto* preview = new MediaThumb(media, std::max(box.width(), box.height()), 12.0, content);
  preview->setObjectName(QStringLiteral("alt-text-preview"));
  preview->setFixedSize(box);
  body->addWidget(preview, 0, compact ? Qt::AlignHCenter : Qt::AlignTop);

  auto* textColumn = new QVBoxLayout;
  textColumn->setSpacing(0);
  auto* heading = new QLabel(title, content);
  heading->setObjectName(QStringLiteral("alt-text-title"));
  heading->setFont(currentTheme().text.titleLarge.font());
  setTextTone(heading, TextTone::text);
  heading->setWordWrap(true);
  auto* explain = new QLabel(
      QStringLiteral("Alt text helps people who use screen readers. Say what matters: who or "
                     "what is shown, any text in it, and why it is there."),
      content);
  explain->setWordWrap(true);
  explain->setFont(currentTheme().text.bodyMedium.font());
  setTextTone(explain, TextTone::muted);
  field_ = new QPlainTextEdit(content);
  field_->setObjectName(QStringLiteral("alt-text-field"));
  heading->setBuddy(field_);
  // A description holds no tab characters: Tab goes on to the dialog's buttons.
  field_->setTabChangesFocus(true);
  keepControlCharactersOut(field_);
  field_->setPlaceholderText(
      QStringLiteral("e.g. A wooden workbench with a vintage lathe under warm light"));
  field_->setFont(currentTheme().text.bodyLarge.font());
  const double line = QFontMetricsF(field_->font()).lineSpacing();
  field_->setMinimumHeight(qCeil(4 * line + 18));
  field_->setMaximumHeight(qCeil(8 * line + 18));
  field_->setPlainText(QString::fromStdString(media.altText.value_or("")));
  auto* counterRow = new QHBoxLayout;
  counterRow->setContentsMargins(0, 0, 0, 0);
  if (openEmojiPanel) {
    auto* emoji = new ToolButton(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"),
                                 32, content);
    emoji->setObjectName(QStringLiteral("alt-text-emoji"));
    counterRow->addWidget(emoji);
    connect(emoji, &QAbstractButton::clicked, this,
            [this, emoji, openEmojiPanel] { openEmojiPanel(emoji, field_); });
  }
  counterRow->addStretch(1);
  counter_ = new QLabel(content);
  counter_->setObjectName(QStringLiteral("alt-text-counter"));
  counter_->setFont(monoFont(11.5));
  counterRow->addWidget(counter_);
  textColumn->addWidget(heading);
  textColumn->addSpacing(4);
  textColumn->addWidget(explain);
  textColumn->addSpacing(16);
  textColumn->addWidget(field_);
  textColumn->addSpacing(4);
  textColumn->addLayout(counterRow);
  textColumn->addStretch(1);
  body->addLayout(textColumn, 1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(24, 8, 24, 20);
  buttons->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("alt-text-cancel"));
  setThemedStyleSheet(cancel, [](const TlColors& tl) {
    return QStringLiteral("QPushButton { color: %1; }").arg(hexColor(tl.textMuted));
  });
  auto* save = makeFilledButton(QStringLiteral("Save"), std::nullopt, this);
  save->setObjectName(QStringLiteral("alt-text-save"));
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  outer->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(save, &QPushButton::clicked, this, &QDialog::accept);
  connect(field_->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) {
            if (added > 0) limitInsertion(position, added);
            refreshCounter();
          });
  // A description longer than the limit (written before the limit existed) is left whole.
  refreshCounter();
  // What is typed as soon as the dialog shows is the description.
  field_->moveCursor(QTextCursor::End);
  field_->setFocus(Qt::OtherFocusReason);
  const int contentWidth = compact ? 372 : box.width() + 24 + 328;
  resize(std::min(maximumWidth(), contentWidth + 48),
         compact ? 640 : std::max(box.height(), 300) + 120);
}

void AltTextDialog::limitInsertion(int position, int added) {
  if (limiting_) return;
  const QString text = field_->toPlainText();
  const int over = altTextGraphemes(text) - kAltTextLimit;
  if (over <= 0) return;
  // What was just typed or pasted is cut from its end, so the text already there stays whole.
  const int end = std::min(static_cast<int>(text.size()), position + added);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(end);
  int cut = end;
  for (int i = 0; i < over && cut > position; ++i) {
    const auto previous = finder.toPreviousBoundary();
    if (previous < 0) break;
    cut = static_cast<int>(std::max<qsizetype>(previous, position));
  }
  limiting_ = true;
  QTextCursor cursor(field_->document());
  cursor.setPosition(cut);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.joinPreviousEditBlock();
  cursor.removeSelectedText();
  cursor.endEditBlock();
  field_->setTextCursor(cursor);
  limiting_ = false;
}

void AltTextDialog::refreshCounter() {
  const TlColors& tl = currentTheme().tl;
  const int count = altTextGraphemes(field_->toPlainText());
  counter_->setText(QString::number(count) + QStringLiteral(" / ") +
                    QString::number(kAltTextLimit));
  counter_->setStyleSheet(
      QStringLiteral("color: %1;")
          .arg(hexColor(count > kAltTextWarnAbove ? tl.warning : tl.textFaint)));
}

QString AltTextDialog::answer() const {
  return field_->toPlainText().trimmed();
}

std::optional<QString> showAltTextDialog(
    QWidget* parent, const MediaAttachment& media,
    const std::function<void(QWidget* anchor, QWidget* field)>& openEmojiPanel) {
  AltTextDialog dialog(media, sheetIsCompact(parent), openEmojiPanel, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.answer();
}

MediaTray::MediaTray(AppServices& services, std::optional<std::int64_t> part,
                     MediaFilePicker picker, QWidget* parent)
    : QWidget(parent), services_(services), part_(part), picker_(std::move(picker)) {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  auto* inner = new QWidget;
  inner->setObjectName(QStringLiteral("media-tray-row"));
  row_ = new QHBoxLayout(inner);
  row_->setContentsMargins(0, 4, 0, 4);
  row_->setSpacing(8);
  scroll->setWidget(inner);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  setFixedHeight(kTrayTile + 8 + 8);
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this, &MediaTray::refresh);
  // Overlays and the add tile take the theme's colours when they are made: a switch of light
  // and dark makes them again.
  followThemeChanges(this, [this] {
    built_ = false;
    refresh();
  });
  setPart(part);
}

void MediaTray::setPart(std::optional<std::int64_t> part) {
  part_ = part;
  setObjectName(part ? QStringLiteral("media-tray-") + QString::number(*part)
                     : QStringLiteral("media-tray-post"));
  built_ = false;
  refresh();
}

void MediaTray::refresh() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto media = part_ ? state.mediaOfPart(*part_) : state.media;
  // Everything a tile shows: a change in any of it makes the tiles again (typing does not).
  // The paragraph links split the whole text: not worth it on a keystroke with nothing attached.
  const auto links =
      media.empty() ? decltype(state.postParagraphMedia()){} : state.postParagraphMedia();
  QString signature = QString::number(state.additionalParts.size());
  for (const auto& m : media) {
    const auto paragraph = paragraph_media::paragraphOf(links, m.id);
    signature +=
        QLatin1Char('\n') + QString::fromStdString(m.id) + QLatin1Char('|') +
        QString::fromStdString(m.altText.value_or("")) + QLatin1Char('|') +
        QString::number(state.partOfMedia(m.id)) + QLatin1Char('|') +
        (paragraph ? QString::number(*paragraph) : QString()) + QLatin1Char('|') +
        (m.audioTags || state.audioDetails.count(m.id) ? QLatin1Char('t') : QLatin1Char('-'));
  }
  if (built_ && signature == signature_) return;
  const bool wasShown = !tiles_.empty();
  built_ = true;
  signature_ = signature;
  rebuild();
  if (wasShown != !tiles_.empty()) Q_EMIT mediaShownChanged(!tiles_.empty());
}

void MediaTray::rebuild() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto media = part_ ? state.mediaOfPart(*part_) : state.media;
  clearLayout(row_);
  tiles_.clear();
  slots_.clear();
  setVisible(!media.empty());
  for (size_t i = 0; i < media.size(); ++i) {
    tiles_.push_back(tileFor(media[i], static_cast<int>(i)));
    row_->addWidget(tiles_.back());
  }
  const TlColors& tl = currentTheme().tl;
  auto* add = new TlWell(true);
  add->setObjectName(QStringLiteral("media-tray-add-") + QString::number(part_.value_or(0)));
  add->setFixedSize(kTrayTile, kTrayTile);
  auto* addColumn = new QVBoxLayout(add);
  addColumn->setContentsMargins(0, 0, 0, 0);
  // The button is the whole well: a click anywhere on it adds, and its focus rings the well.
  auto* addButton = new QToolButton(add);
  addButton->setObjectName(QStringLiteral("media-tray-add-button"));
  addButton->setProperty("tlRole", QStringLiteral("icon"));
  addButton->setIcon(iconOf(TlIcon::add, 24, tl.textMuted));
  addButton->setIconSize(QSize(24, 24));
  addButton->setText(QStringLiteral("Add"));
  addButton->setToolTip(QStringLiteral("Add photos, videos or sound"));
  addButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  addButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent;"
                                          " border: 2px solid transparent; border-radius: 14px; }"
                                          " QToolButton:focus { border-color: %2; }")
                               .arg(hexColor(tl.textMuted), hexColor(tl.accent)));
  addButton->setCursor(Qt::PointingHandCursor);
  addColumn->addWidget(addButton);
  connect(addButton, &QToolButton::clicked, this,
          [this] { pickAndAttachMedia(this, services_, picker_, part_.value_or(0)); });
  row_->addWidget(add);
  row_->addStretch(1);
}

QWidget* MediaTray::tileFor(const MediaAttachment& media, int index) {
  const ComposerState& state = services_.composer()->notifier()->state();
  const QString id = QString::fromStdString(media.id);
  const TlColors& tl = currentTheme().tl;
  auto* tile = new MediaTrayTile(this, index, nullptr);
  tile->setObjectName(QStringLiteral("media-item-") + id);
  // A sound file's tile is wider than the tray's square; the square shows its start.
  auto* thumb = new MediaThumb(media, kTrayTile, 14.0, tile);
  thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
  thumb->move(0, 0);

  auto* remove = new QToolButton(tile);
  remove->setObjectName(QStringLiteral("media-remove-") + id);
  remove->setToolTip(QStringLiteral("Remove"));
  remove->setAccessibleName(QStringLiteral("Remove"));
  remove->setIcon(iconOf(TlIcon::close, 15, Qt::white));
  remove->setIconSize(QSize(15, 15));
  remove->setFixedSize(24, 24);
  remove->setCursor(Qt::PointingHandCursor);
  // Over any photo: a dark disc, and while it has the focus a ring in the white of its cross.
  remove->setStyleSheet(
      QStringLiteral("QToolButton { background: rgba(0,0,0,158); border: none;"
                     " border-radius: 12px; }"
                     " QToolButton:focus { border: 2px solid white; }"));
  remove->move(kTrayTile - 24 - kTrayInset, kTrayInset);
  const std::string mediaId = media.id;
  connect(remove, &QToolButton::clicked, this,
          [this, mediaId] { services_.composer()->notifier()->removeMedia(mediaId); });

  int top = kTrayInset;
  const auto parts = static_cast<std::int64_t>(state.additionalParts.size());
  if (parts > 0) {
    const auto part = std::clamp<std::int64_t>(state.partOfMedia(media.id), 0, parts);
    auto* chip = new TrayChip(QStringLiteral("Part ") + QString::number(part + 1), std::nullopt,
                              true, trayChipFont(700), tile);
    chip->setObjectName(QStringLiteral("media-part-") + id);
    chip->setToolTip(QStringLiteral("Choose the part of the thread this goes with"));
    chip->move(kTrayInset, top);
    top += chip->height() + 4;
    connect(chip, &QAbstractButton::clicked, this,
            [this, chip, mediaId] { showPartMenu(chip, mediaId); });
  }
  if (const auto paragraph = paragraph_media::paragraphOf(state.postParagraphMedia(), media.id)) {
    const QString number = QString::number(*paragraph + 1);
    auto* chip =
        new TrayChip(QStringLiteral("¶ ") + number, std::nullopt, false, trayChipFont(700), tile);
    chip->setObjectName(QStringLiteral("paragraph-chip-") + id);
    chip->setToolTip(QStringLiteral("Linked to paragraph ") + number +
                     QStringLiteral(": click to change"));
    chip->move(kTrayInset, top);
    connect(chip, &QAbstractButton::clicked, this, [this] {
      openLater([this] {
        if (sheets_.showParagraphMedia)
          sheets_.showParagraphMedia(this);
        else
          showParagraphMediaSheet(this, services_);
      });
    });
  }

  if (media.isAudio()) {
    const bool tagged = media.audioTags.has_value() || state.audioDetails.count(media.id) > 0;
    auto* tags =
        new TrayChip(QStringLiteral("TAGS"), TlIcon::music, false, trayChipFont(800, 0.5), tile);
    tags->setObjectName(QStringLiteral("track-tags-chip"));
    tags->setToolTip(tagged ? QStringLiteral("Edit the track details")
                            : QStringLiteral("Add track details: title, artist, album, cover"));
    tags->move(kTrayInset, kTrayTile - tags->height() - kTrayInset);
    tags->setVisible(static_cast<bool>(sheets_.editTrackDetails));
    connect(tags, &QAbstractButton::clicked, this, [this, mediaId] {
      openLater([this, mediaId] {
        if (sheets_.editTrackDetails) sheets_.editTrackDetails(this, mediaId);
      });
    });
  } else {
    const bool described = media.altText && !media.altText->empty();
    auto* alt = new TrayChip(QStringLiteral("ALT"), described ? TlIcon::check : TlIcon::add, false,
                             trayChipFont(800, 0.5), tile);
    alt->setObjectName(QStringLiteral("media-alt-") + id);
    alt->setColours(described ? kTrayVeil : tl.warning, described ? QColor(Qt::white) : Qt::black);
    alt->setToolTip(described
                        ? QStringLiteral("Edit description")
                        : QStringLiteral("Add a description for people using screen readers"));
    alt->move(kTrayInset, kTrayTile - alt->height() - kTrayInset);
    tile->setAltBadge(alt, described);
    connect(alt, &QAbstractButton::clicked, this,
            [this, media] { openLater([this, media] { editAltText(media); }); });
  }
  return tile;
}

void MediaTray::openLater(std::function<void()> open) {
  // A sheet's edits rebuild the tiles while it is open; the chip that opened it must not be on
  // the stack when its tile is deleted, so the sheet opens once the click has returned.
  QTimer::singleShot(0, this, std::move(open));
}

void MediaTray::editAltText(const MediaAttachment& media) {
  QPointer<MediaTray> self(this);
  const auto text = showAltTextDialog(this, media, sheets_.openEmojiPanel);
  if (self && text) services_.composer()->notifier()->setAltText(media.id, text->toStdString());
}

void MediaTray::showPartMenu(QWidget* chip, const std::string& mediaId) {
  const auto parts =
      static_cast<std::int64_t>(services_.composer()->notifier()->state().additionalParts.size());
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("media-part-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (std::int64_t k = 0; k <= parts; ++k) {
    auto* action = menu->addAction(QStringLiteral("Part ") + QString::number(k + 1));
    connect(action, &QAction::triggered, this,
            [this, mediaId, k] { services_.composer()->notifier()->setMediaPart(mediaId, k); });
  }
  menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
}

int MediaTray::slotAt(int x) const {
  int best = 0;
  for (size_t k = 1; k < slots_.size(); ++k)
    if (std::abs(slots_[k] - x) < std::abs(slots_[static_cast<size_t>(best)] - x))
      best = static_cast<int>(k);
  return best;
}

void MediaTray::dragTo(int from, int x) {
  if (from < 0 || from >= static_cast<int>(tiles_.size())) return;
  if (slots_.empty())
    for (auto* tile : tiles_) slots_.push_back(tile->x());
  const int last = slots_.back();
  QWidget* held = tiles_[static_cast<size_t>(from)];
  held->move(std::clamp(x, slots_.front(), last), held->y());
  held->raise();
  // The others make room where the held tile would land.
  const int target = slotAt(x);
  for (int i = 0; i < static_cast<int>(tiles_.size()); ++i) {
    if (i == from) continue;
    int slot = i;
    if (from < target && i > from && i <= target) slot = i - 1;
    if (target < from && i >= target && i < from) slot = i + 1;
    tiles_[static_cast<size_t>(i)]->move(slots_[static_cast<size_t>(slot)],
                                         tiles_[static_cast<size_t>(i)]->y());
  }
}

void MediaTray::dropAt(int from, int x) {
  if (slots_.empty()) return;
  const int target = slotAt(x);
  slots_.clear();
  if (target == from) {
    // Back where it started: the row lays the tiles out again.
    row_->invalidate();
    row_->activate();
    return;
  }
  auto* notifier = services_.composer()->notifier();
  if (part_)
    notifier->moveMediaInPart(*part_, from, target);
  else
    notifier->moveMedia(from, target);
}

}  // namespace tolvara
