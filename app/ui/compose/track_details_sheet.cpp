#include "ui/compose/track_details_sheet.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "media_hosts/audio_text_template.h"
#include "platform/media_library.h"
#include "platform/picker_folders.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/characters/emoji_insert.h"
#include "ui/characters/emoji_sheet.h"
#include "ui/sheets/sheet_dialog.h"
#include "util/whitespace.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/page_layout.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr int kCoverSize = 88;

// The 88-pixel cover: the picture, or a tinted square with a music note when there is none.
class CoverSquare : public QWidget {
 public:
  explicit CoverSquare(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("track-cover"));
    setFixedSize(kCoverSize, kCoverSize);
  }
  // The picture is read on a worker; one asked for meanwhile replaces it, and a late one of an
  // earlier path is dropped.
  void setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    picture_ = QImage();
    update();
    if (path.isEmpty()) return;
    runInBackground(
        this,
        [path] {
          QImageReader reader(path);
          reader.setAutoTransform(true);
          const QSize size = reader.size();
          if (size.isValid() && size.width() > 0)
            reader.setScaledSize(
                QSize(kCoverSize * 2, std::max(1, size.height() * kCoverSize * 2 / size.width())));
          return reader.read();
        },
        [this, path](QImage picture) {
          if (path != path_) return;
          picture_ = std::move(picture);
          update();
        });
  }
  bool showsPicture() const { return !picture_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const qreal radius = Radii::circular(10);
    clip.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(clip);
    if (!picture_.isNull()) {
      const QSize fill = picture_.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
      const QRect target(QPoint((width() - fill.width()) / 2, (height() - fill.height()) / 2),
                         fill);
      painter.drawImage(target, picture_);
      return;
    }
    painter.fillRect(rect(), tl.accentSoft);
    paintIcon(painter, TlIcon::music, QRectF((width() - 36) / 2.0, (height() - 36) / 2.0, 36, 36),
              tl.accent);
  }

 private:
  QString path_;
  QImage picture_;
};

}  // namespace

QString TrackDetailsSheet::Field::text() const {
  return line ? line->text() : multi->toPlainText();
}

void TrackDetailsSheet::Field::setText(const QString& text) const {
  if (line) {
    line->setText(text);
    line->setCursorPosition(static_cast<int>(text.size()));
    return;
  }
  multi->setPlainText(text);
  multi->moveCursor(QTextCursor::End);
}

TrackDetailsSheet::TrackDetailsSheet(AppServices& services, std::string mediaId, QWidget* parent)
    : QWidget(parent), services_(services), mediaId_(std::move(mediaId)) {
  setObjectName(QStringLiteral("track-details-sheet"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const ComposerState& state = services_.composer()->notifier()->state();

  std::optional<QString> fileLabel;
  const auto sounds = std::count_if(state.media.begin(), state.media.end(),
                                    [](const MediaAttachment& m) { return m.isAudio(); });
  for (const auto& media : state.media) {
    if (media.id != mediaId_) continue;
    if (media.audioTags) file_ = *media.audioTags;
    // Named as the user knows it; a sound without a file name is "Sound file", not its id.
    if (sounds > 1)
      fileLabel = media.fileName ? qText(*media.fileName) : QStringLiteral("Sound file");
  }
  std::optional<AudioTags> stored;
  if (const auto found = state.audioDetails.find(mediaId_); found != state.audioDetails.end())
    stored = found->second;
  const AudioTags start = file_.overriddenBy(stored);
  if (stored && stored->coverPath) {
    if (stored->coverPath->empty()) {
      cover_.choice = TrackCoverEdit::Choice::removed;
    } else {
      cover_.choice = TrackCoverEdit::Choice::picked;
      cover_.pickedPath = *stored->coverPath;
      cover_.pickedMimeType = stored->coverMimeType.value_or("image/jpeg");
    }
  }
  pickCover_ = [](QWidget* parent) {
    const QString file = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Choose a cover picture"), pickerStartFolder(PickerFolder::pictures),
        QStringLiteral("Pictures (*.jpg *.jpeg *.png)"));
    rememberPickerFolder(PickerFolder::pictures, file);
    return file;
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(24, 20, 24, 4);
  headerRow->setSpacing(8);
  headerRow->addWidget(
      makeTextLabel(QStringLiteral("Track details"), theme.text.titleLarge, tl.text, header), 1);
  // The panel puts what is picked into the detail field the user was in (the title before any).
  auto* emoji =
      new ToolButton(TlIcon::emoji, QStringLiteral("Emoji, symbols and text styles"), 38, header);
  emoji->setObjectName(QStringLiteral("track-emoji-button"));
  connect(emoji, &QAbstractButton::clicked, this,
          [this, emoji] { toggleEmojiPanel(services_, emoji, nullptr); });
  headerRow->addWidget(emoji);
  column->addWidget(header);
  if (fileLabel) {
    auto* name = makeTextLabel(QString(), theme.text.bodyMedium, tl.textMuted, this);
    name->setObjectName(QStringLiteral("track-file"));
    name->setWordWrap(false);
    name->setContentsMargins(24, 0, 24, 4);
    name->setText(name->fontMetrics().elidedText(*fileLabel, Qt::ElideRight, 560));
    name->setToolTip(*fileLabel);
    column->addWidget(name);
  }
  auto* explanation = makeTextLabel(
      file_.isEmpty()
          ? QStringLiteral("This file has no tags. What you fill in goes to every network and "
                           "into the copies TOLVARA makes.")
          : QStringLiteral("Read from the file's tags. What you change here goes to every network "
                           "and into the copies TOLVARA makes; your file stays as it is."),
      theme.text.bodyMedium, tl.textMuted, this);
  explanation->setObjectName(QStringLiteral("track-explanation"));
  explanation->setContentsMargins(24, 0, 24, 0);
  column->addWidget(explanation);
  column->addSpacing(12);

  auto* scroll = makeSheetScroll(this);
  auto* body = new QWidget(scroll);
  auto* inner = new QVBoxLayout(body);
  inner->setContentsMargins(24, 0, 24, 16);
  inner->setSpacing(0);

  // Cover row.
  auto* coverRow = new QHBoxLayout;
  coverRow->setSpacing(16);
  coverSquare_ = new CoverSquare(body);
  coverRow->addWidget(coverSquare_, 0, Qt::AlignTop);
  auto* coverColumn = new QVBoxLayout;
  coverColumn->setSpacing(2);
  coverColumn->addWidget(
      makeTextLabel(QStringLiteral("Cover"), theme.text.titleSmall, tl.text, body));
  coverStatus_ = makeTextLabel(QString(), theme.text.bodySmall, tl.textMuted, body);
  coverStatus_->setObjectName(QStringLiteral("track-cover-status"));
  coverColumn->addWidget(coverStatus_);
  auto* coverButtons = new QHBoxLayout;
  coverButtons->setSpacing(4);
  auto* choose = makeTextButton(QStringLiteral("Choose a picture"), TlIcon::image, body);
  choose->setObjectName(QStringLiteral("track-cover-choose"));
  connect(choose, &QPushButton::clicked, this, &TrackDetailsSheet::chooseCover);
  coverButtons->addWidget(choose);
  useFileCover_ = makeTextButton(QStringLiteral("Use the file's cover"), std::nullopt, body);
  useFileCover_->setObjectName(QStringLiteral("track-cover-file"));
  connect(useFileCover_, &QPushButton::clicked, this, [this] {
    cover_.choice = TrackCoverEdit::Choice::file;
    refresh();
  });
  coverButtons->addWidget(useFileCover_);
  removeCover_ = makeTextButton(QStringLiteral("Remove"), std::nullopt, body);
  removeCover_->setObjectName(QStringLiteral("track-cover-remove"));
  const QString removeCoverBase = removeCover_->styleSheet();
  setThemedStyleSheet(removeCover_, [=](const TlColors& tl) {
    return removeCoverBase + QStringLiteral(" QPushButton { color: %1; }").arg(hexColor(tl.danger));
  });
  connect(removeCover_, &QPushButton::clicked, this, [this] {
    cover_.choice = TrackCoverEdit::Choice::removed;
    refresh();
  });
  coverButtons->addWidget(removeCover_);
  coverButtons->addStretch(1);
  coverColumn->addLayout(coverButtons);
  coverColumn->addStretch(1);
  coverRow->addLayout(coverColumn, 1);
  inner->addLayout(coverRow);
  inner->addSpacing(16);

  // Detail fields, some side by side.
  const auto row = [&](std::initializer_list<std::pair<TrackDetail, int>> details) {
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    for (const auto& [detail, stretch] : details)
      line->addWidget(fieldBox(detail, body), stretch, Qt::AlignTop);
    inner->addLayout(line);
  };
  row({{TrackDetail::title, 1}});
  row({{TrackDetail::artist, 1}});
  row({{TrackDetail::album, 1}, {TrackDetail::albumArtist, 1}});
  row({{TrackDetail::year, 1}, {TrackDetail::genre, 2}});
  row({{TrackDetail::trackNumber, 1}, {TrackDetail::trackTotal, 1}, {TrackDetail::discNumber, 1}});
  row({{TrackDetail::composer, 1}});
  row({{TrackDetail::comment, 1}});
  row({{TrackDetail::lyrics, 1}});
  for (const TrackDetail detail : kTrackDetails)
    fields_[detail].setText(qText(trackDetailOf(start, detail)));

  // The post text made from the details.
  inner->addSpacing(8);
  inner->addWidget(new SectionHeader(QStringLiteral("Post text from the details"), {}, std::nullopt,
                                     nullptr, body));
  inner->addSpacing(4);
  auto* tokens = makeTextLabel(
      QStringLiteral("Tokens: {title} {artist} {album} {albumArtist} {year} {genre} {track}. "
                     "Missing details drop out."),
      theme.text.bodySmall, tl.textMuted, body);
  inner->addWidget(tokens);
  inner->addSpacing(8);
  inner->addWidget(
      makeTextLabel(QStringLiteral("Template"), theme.text.labelMedium, tl.textMuted, body));
  auto* templateRow = new QHBoxLayout;
  templateRow->setSpacing(4);
  template_ = new QLineEdit(qText(services_.settings().audioTextTemplate), body);
  template_->setObjectName(QStringLiteral("track-template"));
  template_->setAccessibleName(QStringLiteral("Template"));
  templateRow->addWidget(template_, 1);
  templateBack_ =
      new ToolButton(TlIcon::back, QStringLiteral("Back to the standard template"), 34, body);
  templateBack_->setObjectName(QStringLiteral("track-template-reset"));
  connect(templateBack_, &QAbstractButton::clicked, this, [this] {
    template_->setText(qText(std::string(AppSettings::kDefaultAudioTextTemplate)));
  });
  templateRow->addWidget(templateBack_);
  inner->addLayout(templateRow);
  connect(template_, &QLineEdit::textChanged, this, &TrackDetailsSheet::refresh);
  inner->addSpacing(8);
  auto* previewBox = new QFrame(body);
  previewBox->setObjectName(QStringLiteral("track-preview-box"));
  setThemedStyleSheet(previewBox, [=](const TlColors& tl) {
    return QStringLiteral(
               "QFrame#track-preview-box { border: 1px solid %1; border-radius: %2px; "
               "background: transparent; }")
        .arg(hexColor(tl.border))
        .arg(static_cast<int>(Radii::circular(10)));
  });
  auto* previewLayout = new QVBoxLayout(previewBox);
  previewLayout->setContentsMargins(12, 12, 12, 12);
  preview_ = makeTextLabel(QString(), theme.text.bodyMedium, tl.text, previewBox);
  preview_->setObjectName(QStringLiteral("track-preview"));
  previewLayout->addWidget(preview_);
  inner->addWidget(previewBox);
  inner->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);

  auto* divider = new QFrame(this);
  divider->setFixedHeight(1);
  setThemedStyleSheet(divider, [=](const TlColors& tl) {
    return QStringLiteral("background: %1;").arg(hexColor(tl.divider));
  });
  column->addWidget(divider);

  // The actions wrap onto a second run when the sheet is narrow (compact windows, zoom).
  auto* footerBox = new QWidget(this);
  auto* footer = new FlowLayout(footerBox, 8, 4);
  footer->setContentsMargins(24, 12, 24, 16);
  if (!file_.isEmpty()) {
    auto* reset = makeTextButton(QStringLiteral("Reset to the file's tags"), std::nullopt, this);
    reset->setObjectName(QStringLiteral("track-reset"));
    const QString resetBase = reset->styleSheet();
    setThemedStyleSheet(reset, [=](const TlColors& tl) {
      return resetBase + QStringLiteral(" QPushButton { color: %1; }").arg(hexColor(tl.textMuted));
    });
    connect(reset, &QPushButton::clicked, this, &TrackDetailsSheet::resetAll);
    footer->addWidget(reset);
  }
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("track-cancel"));
  connect(cancel, &QPushButton::clicked, this, &TrackDetailsSheet::closeRequested);
  footer->addWidget(cancel);
  saveAsText_ = makeOutlinedButton(QStringLiteral("Save and use as the text"), std::nullopt, this);
  saveAsText_->setObjectName(QStringLiteral("track-save-as-text"));
  saveAsText_->setVisible(isBlank(state.text));
  connect(saveAsText_, &QPushButton::clicked, this, [this] { save(true); });
  footer->addWidget(saveAsText_);
  auto* saveButton = makeFilledButton(QStringLiteral("Save"), std::nullopt, this);
  saveButton->setObjectName(QStringLiteral("track-save"));
  connect(saveButton, &QPushButton::clicked, this, [this] { save(false); });
  footer->addWidget(saveButton);
  column->addWidget(footerBox);

  refresh();
}

QWidget* TrackDetailsSheet::fieldBox(TrackDetail detail, QWidget* parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const QString name = qText(std::string(trackDetailName(detail)));
  const QString label = qText(std::string(trackDetailLabel(detail)));
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(2);
  column->addWidget(makeTextLabel(label, theme.text.labelMedium, tl.textMuted, box));
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  Field field;
  if (trackDetailIsMultiLine(detail)) {
    field.multi = new QPlainTextEdit(box);
    field.multi->setObjectName(QStringLiteral("track-") + name);
    field.multi->setAccessibleName(label);
    field.multi->setTabChangesFocus(true);
    const int lineHeight = field.multi->fontMetrics().lineSpacing();
    const bool lyrics = detail == TrackDetail::lyrics;
    field.multi->setMinimumHeight(3 * lineHeight + 16);
    field.multi->setMaximumHeight((lyrics ? 8 : 4) * lineHeight + 16);
    connect(field.multi, &QPlainTextEdit::textChanged, this, &TrackDetailsSheet::refresh);
    line->addWidget(field.multi, 1);
    EmojiTargetField::attach(field.multi);
  } else {
    field.line = new QLineEdit(box);
    field.line->setObjectName(QStringLiteral("track-") + name);
    field.line->setAccessibleName(label);
    if (trackDetailIsNumber(detail)) field.line->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(field.line, &QLineEdit::textChanged, this, &TrackDetailsSheet::refresh);
    line->addWidget(field.line, 1);
    EmojiTargetField::attach(field.line, detail == TrackDetail::title);
  }
  field.back = new ToolButton(TlIcon::back, QStringLiteral("Back to the file's ") + label.toLower(),
                              30, box);
  field.back->setObjectName(QStringLiteral("track-back-") + name);
  connect(field.back, &QAbstractButton::clicked, this,
          [this, detail] { fields_[detail].setText(qText(trackDetailOf(file_, detail))); });
  line->addWidget(field.back, 0, Qt::AlignTop);
  column->addLayout(line);
  field.note = makeTextLabel(QString(), theme.text.labelSmall, tl.textFaint, box);
  field.note->setObjectName(QStringLiteral("track-note-") + name);
  column->addWidget(field.note);
  fields_[detail] = field;
  return box;
}

std::optional<AudioTags> TrackDetailsSheet::edits() const {
  std::map<TrackDetail, std::string> texts;
  for (const auto& [detail, field] : fields_) texts[detail] = field.text().toStdString();
  return trackDetailsEdits(file_, texts, cover_);
}

std::string TrackDetailsSheet::templateText() const {
  const std::string typed = template_->text().toStdString();
  return isBlank(typed) ? std::string(AppSettings::kDefaultAudioTextTemplate) : typed;
}

void TrackDetailsSheet::refresh() {
  if (!preview_) return;  // still building
  const TlColors& tl = currentTheme().tl;
  for (auto& [detail, field] : fields_) {
    const QString fileValue = qText(trackDetailOf(file_, detail)).trimmed();
    const QString value = field.text().trimmed();
    const bool fromFile = !fileValue.isEmpty() && value == fileValue;
    const bool edited = !fileValue.isEmpty() && value != fileValue;
    field.back->setVisible(edited);
    field.note->setVisible(fromFile || edited);
    if (fromFile) {
      field.note->setText(QStringLiteral("From the file"));
      setTextLabelColour(field.note, tl.textFaint);
    } else if (edited) {
      field.note->setText(QStringLiteral("Edited · the file says \"") + fileValue +
                          QStringLiteral("\""));
      setTextLabelColour(field.note, tl.accent);
    }
  }

  QString current;
  QString status;
  switch (cover_.choice) {
    case TrackCoverEdit::Choice::file:
      if (file_.hasCover()) current = qText(*file_.coverPath);
      status = file_.hasCover() ? QStringLiteral("From the file")
                                : QStringLiteral("The file has no cover");
      break;
    case TrackCoverEdit::Choice::picked:
      current = qText(cover_.pickedPath);
      status = QStringLiteral("Your picture");
      break;
    case TrackCoverEdit::Choice::removed:
      status = QStringLiteral("No cover");
      break;
  }
  static_cast<CoverSquare*>(coverSquare_)->setPath(current);
  coverStatus_->setText(status);
  useFileCover_->setVisible(file_.hasCover() && cover_.choice != TrackCoverEdit::Choice::file);
  removeCover_->setVisible(!current.isEmpty());

  templateBack_->setVisible(template_->text().toStdString() !=
                            AppSettings::kDefaultAudioTextTemplate);
  const std::string text = renderAudioText(templateText(), file_.overriddenBy(edits()));
  if (text.empty()) {
    preview_->setText(QStringLiteral("Fill in a title or an artist to see the text"));
    setTextLabelColour(preview_, tl.textFaint);
  } else {
    preview_->setText(qText(text));
    setTextLabelColour(preview_, tl.text);
  }
}

void TrackDetailsSheet::chooseCover() {
  const QString path = pickCover_ ? pickCover_(this) : QString();
  if (path.isEmpty()) return;
  // The picture is read, checked and copied in on a worker; the sheet takes it on this thread.
  struct Picked {
    std::string type;
    std::string stored;  // empty when the picture is no JPEG or PNG
  };
  runInBackground(
      this,
      [path, media = services_.media()] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
          throw std::runtime_error(QFileInfo::exists(path) ? "the picture cannot be read"
                                                           : "the picture is no longer there");
        }
        const QByteArray bytes = file.readAll();
        QString type = QMimeDatabase()
                           .mimeTypeForFileNameAndData(QFileInfo(path).fileName(), bytes.left(16))
                           .name();
        if (type.isEmpty() || type == QStringLiteral("application/octet-stream"))
          type = QStringLiteral("image/jpeg");
        Picked picked{type.toStdString(), {}};
        if (type != QStringLiteral("image/jpeg") && type != QStringLiteral("image/png"))
          return picked;
        picked.stored =
            media->saveCover(std::string(bytes.constData(), bytes.size()), picked.type).string();
        return picked;
      },
      [this](Picked picked) {
        if (picked.stored.empty()) {
          showToast(this, QStringLiteral("Choose a JPEG or PNG picture"), TlIcon::info);
          return;
        }
        cover_.choice = TrackCoverEdit::Choice::picked;
        cover_.pickedPath = std::move(picked.stored);
        cover_.pickedMimeType = std::move(picked.type);
        refresh();
      },
      [this](std::exception_ptr error) {
        showToast(this, QStringLiteral("Could not open the picture: ") + failureReason(error),
                  TlIcon::error);
      });
}

void TrackDetailsSheet::resetAll() {
  for (auto& [detail, field] : fields_) field.setText(qText(trackDetailOf(file_, detail)));
  cover_ = TrackCoverEdit{};
  refresh();
}

void TrackDetailsSheet::save(bool useAsText) {
  QPointer<QWidget> host = window()->parentWidget() ? window()->parentWidget() : window();
  try {
    ComposerNotifier& composer = *services_.composer()->notifier();
    composer.setAudioDetails(mediaId_, edits());
    const std::string chosen = templateText();
    if (chosen != services_.settings().audioTextTemplate) {
      services_.settingsNotifier()->update(
          [chosen](const AppSettings& settings) {
            AppSettings next = settings;
            next.audioTextTemplate = chosen;
            return next;
          },
          [host](const std::optional<QString>& error) {
            if (error && host)
              showToast(host,
                        QStringLiteral("Could not save the template: ") +
                            cleanFailureText(error->toStdString()),
                        TlIcon::error);
          });
    }
    if (useAsText) composer.useTrackDetailsAsText(chosen, mediaId_);
  } catch (...) {
    showToast(this,
              QStringLiteral("Could not save the track details: ") +
                  failureReason(std::current_exception()),
              TlIcon::error);
    return;
  }
  Q_EMIT closeRequested();
}

void showTrackDetailsEditor(QWidget* parent, AppServices& services, const std::string& mediaId) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("track-details-frame"));
  frame.setWindowTitle(QStringLiteral("Track details"));
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new TrackDetailsSheet(services, mediaId, &frame);
  layout->addWidget(sheet);
  QObject::connect(sheet, &TrackDetailsSheet::closeRequested, &frame, [&frame] { frame.accept(); });
  if (compact) {
    frame.fit();
  } else {
    frame.setMaximumSize(640, 820);
    frame.resize(640, 820);
  }
  frame.exec();
}

}  // namespace tolvara
