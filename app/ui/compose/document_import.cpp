#include "ui/compose/document_import.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "documents/document_images.h"
#include "documents/document_ingest.h"
#include "model/media_attachment.h"
#include "platform/media_library.h"
#include "platform/picker_folders.h"
#include "publish/target_preview.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "state/composer/media_imports.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/sheets/sheet_dialog.h"
#include "util/cancellation_signal.h"
#include "widgets/buttons.h"
#include "widgets/clamped_text.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/surfaces.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

// Parts previewed in the dialog.
constexpr std::size_t kPreviewedParts = 60;
// The beginning of a part its preview lays out: far more than its six lines hold, so the cut is
// never seen, and a part of megabytes costs the window no time.
constexpr qsizetype kPreviewedCharacters = 1500;

QString plural(int count, const QString& noun) {
  return QString::number(count) + QLatin1Char(' ') + noun +
         (count == 1 ? QString() : QStringLiteral("s"));
}

int graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// The picture decoded at 128 pixels on its shorter side, on a worker; a picture whose header
// claims more pixels than a document picture may have stays undecoded.
QImage decodeThumbnail(const QByteArray& bytes) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty() ||
      static_cast<std::int64_t>(size.width()) * size.height() > kPostableImagePixelBudget) {
    return {};
  }
  const double scale = 128.0 / std::min(size.width(), size.height());
  if (scale < 1) reader.setScaledSize((QSizeF(size) * scale).toSize().expandedTo({1, 1}));
  return reader.read();
}

// A 64-pixel square of the picture, cover fit; an empty well until it is decoded.
QPixmap thumbnail(const QImage& image, qreal ratio) {
  const int side = static_cast<int>(64 * ratio);
  QPixmap out(side, side);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  const double radius = Radii::circular(6) * ratio;
  clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
  painter.setClipPath(clip);
  if (image.isNull()) {
    painter.fillRect(out.rect(), currentTheme().tl.surfaceSunken);
  } else {
    const QImage cover =
        image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((side - cover.width()) / 2, (side - cover.height()) / 2), cover);
  }
  painter.end();
  out.setDevicePixelRatio(ratio);
  return out;
}

qreal thumbnailRatio(const QWidget* widget) {
  return std::max<qreal>(2, widget->devicePixelRatioF());
}

// A line with a coloured icon before wrapped text.
QWidget* notice(TlIcon icon, const QColor& colour, const QString& text, const QString& name,
                QWidget* parent) {
  const Theme& theme = currentTheme();
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* glyph = new QLabel(row);
  glyph->setPixmap(iconPixmap(icon, 18, colour));
  glyph->setFixedSize(18, 18);
  layout->addWidget(glyph, 0, Qt::AlignTop);
  auto* label = makeTextLabel(text, theme.text.bodyMedium, theme.tl.text, row);
  label->setWordWrap(true);
  layout->addWidget(label, 1);
  return row;
}

}  // namespace

// What the window shows of a read document, made on a worker: the thread and, for the parts it
// previews, their beginnings and lengths, so that no step on the window's thread grows with the
// document.
struct DocumentImportSheet::Prepared {
  IngestedDocument document;
  DocumentThread thread;
  std::vector<std::pair<QString, int>> previews;  // text to show, characters of the whole part
};

namespace {

DocumentImportSheet::Prepared prepareForSheet(const IngestedDocument& document, int partLength) {
  DocumentImportSheet::Prepared prepared;
  prepared.thread = buildDocumentThread(document, partLength);
  // Only the thread is kept of the blocks.
  prepared.document.warnings = document.warnings;
  prepared.document.pageCount = document.pageCount;
  const std::size_t shown = std::min(prepared.thread.parts.size(), kPreviewedParts);
  for (std::size_t i = 0; i < shown; ++i) {
    const QString text = QString::fromStdString(prepared.thread.parts[i].text);
    QString beginning = text.left(kPreviewedCharacters);
    if (beginning.size() < text.size() && beginning.back().isHighSurrogate()) beginning.chop(1);
    prepared.previews.emplace_back(std::move(beginning), graphemeCount(text));
  }
  return prepared;
}

// The part's thumbnails start empty; `thumbs` collects them with their pictures for decoding.
QWidget* partPreview(const DocumentThreadPart& part, const std::pair<QString, int>& preview,
                     int number, QWidget* parent,
                     std::vector<std::pair<QLabel*, QByteArray>>& thumbs) {
  const Theme& theme = currentTheme();
  auto* well = new TlWell(false, parent);
  well->setObjectName(QStringLiteral("document-part-%1").arg(number));
  auto* column = new QVBoxLayout(well);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(makeTextLabel(QStringLiteral("Part %1").arg(number), theme.text.labelMedium,
                                theme.tl.textMuted, well),
                  1);
  const QString& text = preview.first;
  auto* count = new QLabel(QString::number(preview.second) + QStringLiteral(" characters"), well);
  count->setFont(monoFont(11));
  setTextTone(count, TextTone::muted);
  head->addWidget(count);
  column->addLayout(head);
  column->addSpacing(4);
  auto* body = new ClampedText(text, theme.text.bodyMedium.font(), 6, well);
  body->setObjectName(QStringLiteral("document-part-text"));
  column->addWidget(body);
  if (!part.pictures.empty()) {
    column->addSpacing(8);
    auto* strip = new QWidget(well);
    auto* flow = new FlowLayout(strip, 4, 4);
    for (const auto& picture : part.pictures) {
      auto* thumb = new QLabel(strip);
      thumb->setFixedSize(64, 64);
      thumb->setObjectName(QStringLiteral("document-part-picture"));
      thumb->setPixmap(thumbnail(QImage(), thumbnailRatio(well)));
      thumbs.emplace_back(thumb, picture.bytes);
      thumb->setToolTip(picture.alt ? QString::fromStdString(*picture.alt)
                                    : QStringLiteral("No description"));
      flow->addWidget(thumb);
    }
    column->addWidget(strip);
  }
  return well;
}

}  // namespace

bool isDocumentFile(const QString& fileName) {
  return DocumentFormat::ofFileName(fileName.toStdString()).has_value();
}

int documentPartLength(AppServices& services) {
  return documentPartLength(services.composer()->previews()->previews());
}

int documentPartLength(const std::vector<TargetPreview>& previews) {
  std::optional<int> smallest;
  for (const auto& preview : previews) {
    const auto& rules = preview.descriptor.text;
    if (!rules.maxLength || !rules.threads || preview.account.tier == PlatformTier::handoff)
      continue;
    smallest = std::min(smallest.value_or(*rules.maxLength), *rules.maxLength);
  }
  return std::max(100, smallest ? *smallest - 8 : 500);
}

DocumentImportSheet::DocumentImportSheet(DocumentImportRequest request, bool compact,
                                         QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      compact_(compact),
      cancel_(std::make_shared<CancellationSignal>()) {
  setObjectName(QStringLiteral("document-import"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const int side = compact_ ? 16 : 24;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // One line: a long file name gives way to an ellipsis.
  const QString full = QStringLiteral("Make a thread from ") + request_.fileName;
  auto* title = new ClampedText(full, theme.text.titleLarge.font(), 1, this);
  title->setObjectName(QStringLiteral("document-import-title"));
  title->setToolTip(full);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(side, 20, side, 12);
  header->addWidget(title);
  column->addLayout(header);

  auto* scroll = makeSheetScroll(this, QStringLiteral("document-import-scroll"));
  auto* content = new QWidget(scroll);
  body_ = new QVBoxLayout(content);
  body_->setContentsMargins(side, 0, side, 0);
  body_->setSpacing(0);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(side, 12, side, 16);
  footer->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("document-import-cancel"));
  const QString cancelBase = cancel->styleSheet();
  setThemedStyleSheet(cancel, [=](const TlColors& tl) {
    return cancelBase + QStringLiteral(" QPushButton { color: %1; }").arg(hexColor(tl.textMuted));
  });
  connect(cancel, &QPushButton::clicked, this, &DocumentImportSheet::cancelled);
  footer->addWidget(cancel);
  footer->addSpacing(8);
  make_ = makeFilledButton(QStringLiteral("Make a thread"), std::nullopt, this);
  make_->setObjectName(QStringLiteral("document-import-make"));
  make_->setEnabled(false);
  connect(make_, &QPushButton::clicked, this, [this] {
    if (thread_ && !thread_->parts.empty()) Q_EMIT answered(*thread_);
  });
  footer->addWidget(make_);
  column->addLayout(footer);

  progress_ = new QProgressBar(content);
  progress_->setObjectName(QStringLiteral("document-import-progress"));
  progress_->setFixedHeight(12);
  progress_->setTextVisible(false);
  progress_->setRange(0, 0);
  body_->addWidget(progress_);
  body_->addSpacing(12);
  progressText_ = makeTextLabel(QStringLiteral("Reading the document\u2026"), theme.text.bodyMedium,
                                tl.textMuted, content);
  progressText_->setObjectName(QStringLiteral("document-import-reading"));
  body_->addWidget(progressText_);
  body_->addStretch(1);
  read();
}

DocumentImportSheet::~DocumentImportSheet() {
  // A document still being read stops wherever its reader is, within moments.
  cancel_->cancel();
}

void DocumentImportSheet::read() {
  QPointer<DocumentImportSheet> self(this);
  std::optional<std::string> folder;
  if (request_.folder) folder = request_.folder->toStdString();
  const QString name = request_.fileName;
  const auto progress = [self](int page, int pages) {
    if (self) self->showProgress(page, pages);
  };
  // A file on disk is read by the worker too, so a large one never holds the window.
  auto ingest =
      request_.path
          ? ingestDocumentFile(request_.path->toStdString(), progress, this, cancel_)
          : ingestDocument(request_.bytes, name.toStdString(), folder, progress, this, cancel_);
  // The thread is made on a worker too: a long document makes thousands of parts. It reads the
  // document where the read left it, as a copy would double a long one; once the read is under
  // way only workers hold its future, so the document is freed on one of them too.
  auto future = ingest.then(QtFuture::Launch::Async,
                            [partLength = request_.partLength](QFuture<IngestedDocument> read) {
                              read.waitForFinished();  // rethrows why it could not be read
                              return prepareForSheet(*read.constBegin(), partLength);
                            });
  auto* watcher = new QFutureWatcher<Prepared>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name] {
    watcher->deleteLater();
    try {
      showRead(watcher->future().takeResult());
    } catch (const DocumentReadException& e) {
      showError(QString::fromStdString(e.message()));
    } catch (...) {
      showError(QStringLiteral("TOLVARA could not read ") + name + QStringLiteral(": ") +
                failureReason(std::current_exception()));
    }
  });
  watcher->setFuture(future);
}

void DocumentImportSheet::showProgress(int page, int pages) {
  page_ = page;
  pages_ = pages;
  if (reading() && pages_ > 0) {
    progress_->setRange(0, pages_);
    progress_->setValue(std::min(page_, pages_));
    progressText_->setText(QStringLiteral("Reading page %1 of %2\u2026").arg(page_).arg(pages_));
  }
}

void DocumentImportSheet::showError(const QString& message) {
  error_ = message;
  progress_->hide();
  progressText_->hide();
  const Theme& theme = currentTheme();
  body_->insertWidget(
      0, notice(TlIcon::error, theme.tl.danger, message, QStringLiteral("document-import-error"),
                progress_->parentWidget()));
}

void DocumentImportSheet::showRead(Prepared prepared) {
  progress_->hide();
  progressText_->hide();
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  QWidget* content = progress_->parentWidget();
  const IngestedDocument& document = prepared.document;
  const DocumentThread& thread = prepared.thread;
  insertAt_ = 0;
  const auto add = [&](QWidget* widget) { body_->insertWidget(insertAt_++, widget); };
  const auto space = [&](int pixels) { body_->insertSpacing(insertAt_++, pixels); };
  if (thread.parts.empty()) {
    auto* nothing = makeTextLabel(QStringLiteral("Nothing to make a thread from."),
                                  theme.text.bodyMedium, tl.text, content);
    nothing->setObjectName(QStringLiteral("document-import-empty"));
    add(nothing);
    thread_ = std::move(prepared.thread);
    return;
  }
  QString summary = plural(static_cast<int>(thread.parts.size()), QStringLiteral("part")) +
                    QStringLiteral(" \u00B7 ") +
                    plural(static_cast<int>(thread.imageCount()), QStringLiteral("picture"));
  if (document.pageCount)
    summary += QStringLiteral(" \u00B7 ") + plural(*document.pageCount, QStringLiteral("page"));
  auto* summaryLabel = makeTextLabel(summary, theme.text.titleSmall, tl.text, content);
  summaryLabel->setObjectName(QStringLiteral("document-import-summary"));
  add(summaryLabel);
  space(4);
  auto* note = makeTextLabel(QStringLiteral("Nothing is posted: the parts go into the composer, "
                                            "where you can edit them first."),
                             theme.text.bodyMedium, tl.textMuted, content);
  note->setWordWrap(true);
  add(note);
  for (std::size_t i = 0; i < document.warnings.size(); ++i) {
    space(8);
    add(notice(TlIcon::warning, tl.warning, QString::fromStdString(document.warnings[i]),
               QStringLiteral("document-import-warning-%1").arg(i), content));
  }
  space(12);
  showParts(std::make_shared<Prepared>(std::move(prepared)), 0);
}

void DocumentImportSheet::showParts(std::shared_ptr<Prepared> prepared, std::size_t from) {
  // A few parts at a time, each batch in its own turn of the event loop, so that the window
  // answers while dozens of previews are made.
  constexpr std::size_t kPartsPerTurn = 6;
  const Theme& theme = currentTheme();
  QWidget* content = progress_->parentWidget();
  const auto add = [&](QWidget* widget) { body_->insertWidget(insertAt_++, widget); };
  const auto space = [&](int pixels) { body_->insertSpacing(insertAt_++, pixels); };
  const std::vector<DocumentThreadPart>& parts = prepared->thread.parts;
  // A long document makes thousands of parts; the first are enough to judge the cut by.
  const std::size_t shown = std::min(parts.size(), kPreviewedParts);
  const std::size_t until = std::min(shown, from + kPartsPerTurn);
  for (std::size_t i = from; i < until; ++i) {
    if (i > 0) space(8);
    add(partPreview(parts[i], prepared->previews[i], static_cast<int>(i) + 1, content, thumbs_));
  }
  if (until < shown) {
    QTimer::singleShot(0, this, [this, prepared, until] { showParts(prepared, until); });
    return;
  }
  if (shown < parts.size()) {
    space(8);
    auto* more =
        makeTextLabel(QStringLiteral("and ") + plural(static_cast<int>(parts.size() - shown),
                                                      QStringLiteral("more part")),
                      theme.text.bodyMedium, theme.tl.textMuted, content);
    more->setObjectName(QStringLiteral("document-import-more"));
    add(more);
  }
  thread_ = std::move(prepared->thread);
  make_->setEnabled(true);
  decodeThumbnails(std::exchange(thumbs_, {}));
}

void DocumentImportSheet::decodeThumbnails(std::vector<std::pair<QLabel*, QByteArray>> thumbs) {
  if (thumbs.empty()) return;
  std::vector<QByteArray> pictures;
  std::vector<QPointer<QLabel>> labels;
  for (auto& [label, bytes] : thumbs) {
    labels.emplace_back(label);
    pictures.push_back(std::move(bytes));
  }
  thumbnailsPending_ = true;
  runInBackground(
      this,
      [pictures = std::move(pictures), cancel = cancel_] {
        std::vector<QImage> images;
        images.reserve(pictures.size());
        for (const auto& bytes : pictures) {
          if (cancel->isCancelled()) break;
          images.push_back(decodeThumbnail(bytes));
        }
        return images;
      },
      [this, labels = std::move(labels)](std::vector<QImage> images) {
        thumbnailsPending_ = false;
        for (std::size_t i = 0; i < images.size() && i < labels.size(); ++i) {
          if (labels[i]) labels[i]->setPixmap(thumbnail(images[i], thumbnailRatio(labels[i])));
        }
      });
}

std::optional<DocumentThread> showDocumentImportDialog(QWidget* parent,
                                                       const DocumentImportRequest& request) {
  const bool compact = sheetIsCompact(parent);
  // Escape is the sheet's Cancel: it answers nothing and the read stops with the sheet.
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("document-import-frame"));
  frame.setWindowTitle(QStringLiteral("Make a thread from ") + request.fileName);
  auto* layout = new QVBoxLayout(&frame);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = new DocumentImportSheet(request, compact, &frame);
  layout->addWidget(sheet);
  std::optional<DocumentThread> answer;
  QObject::connect(sheet, &DocumentImportSheet::answered, &frame,
                   [&](const DocumentThread& thread) {
                     answer = thread;
                     frame.accept();
                   });
  QObject::connect(sheet, &DocumentImportSheet::cancelled, &frame,
                   [&] { frame.done(QDialog::Rejected); });
  if (compact) {
    frame.fit();
  } else {
    frame.setMaximumWidth(620);
    frame.resize(620, 560);
  }
  frame.exec();
  return answer;
}

namespace {

std::optional<QString> pickDocumentFromPlatform(QWidget* parent) {
  QStringList patterns;
  for (const auto& e : DocumentFormat::allExtensions())
    patterns << QStringLiteral("*.") + QString::fromStdString(e);
  const QString file = QFileDialog::getOpenFileName(
      parent, QStringLiteral("Make a thread from a document"),
      pickerStartFolder(PickerFolder::documents),
      QStringLiteral("Documents (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
  if (file.isEmpty()) return std::nullopt;
  rememberPickerFolder(PickerFolder::documents, file);
  return file;
}

QString extensionFor(const std::string& mimeType) {
  if (mimeType == "image/jpeg") return QStringLiteral("jpg");
  if (mimeType == "image/gif") return QStringLiteral("gif");
  if (mimeType == "image/webp") return QStringLiteral("webp");
  return QStringLiteral("png");
}

}  // namespace

void pickDocumentForThread(QWidget* context, AppServices& services,
                           const DocumentImportHooks& hooks) {
  QPointer<QWidget> guard(context);
  try {
    const auto path = (hooks.pickFile ? hooks.pickFile : pickDocumentFromPlatform)(context);
    if (!path || !guard) return;
    importDocumentFileAsThread(context, services, *path, hooks);
  } catch (...) {
    if (guard)
      showToast(
          guard,
          QStringLiteral("Could not open the picker: ") + failureReason(std::current_exception()),
          TlIcon::error);
  }
}

void importDroppedDocument(QWidget* context, AppServices& services, const QString& path,
                           const DocumentImportHooks& hooks) {
  importDocumentFileAsThread(context, services, path, hooks);
}

namespace {

// After the dialog: the pictures are copied on a worker (shown and cancelled like attached
// files); then, with the pictures in the media folder, the composer is filled, after asking
// when it holds something, so nothing typed meanwhile is replaced unasked.
void makeThread(QWidget* context, AppServices& services, const DocumentImportRequest& request,
                const DocumentImportHooks& hooks) {
  QPointer<QWidget> guard(context);
  const auto thread =
      (hooks.showDialog ? hooks.showDialog : showDocumentImportDialog)(context, request);
  if (!thread || !guard) return;
  const QString fileName = request.fileName;
  const QString base = QFileInfo(fileName).completeBaseName().isEmpty()
                           ? fileName
                           : fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
  std::vector<MediaImports::Picture> pictures;
  // For each picture of the batch: its part and its description.
  std::vector<std::pair<std::size_t, std::optional<std::string>>> placed;
  for (std::size_t i = 0; i < thread->parts.size(); ++i) {
    for (const auto& picture : thread->parts[i].pictures) {
      pictures.push_back({picture.bytes, base + QStringLiteral(" picture ") +
                                             QString::number(pictures.size() + 1) +
                                             QLatin1Char('.') + extensionFor(picture.mimeType)});
      placed.emplace_back(i, picture.alt);
    }
  }
  const int total = static_cast<int>(pictures.size());
  services.composer()->mediaImports()->startPictures(
      std::move(pictures),
      [guard, &services, thread = *thread, placed = std::move(placed), fileName, hooks,
       total](MediaImports::Outcome outcome) {
        const auto library = services.media();
        const auto discardAll = [&] {
          for (const auto& attachment : outcome.added) {
            try {
              library->discard(attachment);
            } catch (...) {
              // The housekeeping removes unreferenced files later.
            }
          }
        };
        if (!guard) {
          discardAll();
          return;
        }
        if (outcome.cancelled) {
          showToast(guard, QStringLiteral("The thread was not made: its pictures were cancelled"),
                    TlIcon::error);
          return;
        }
        if (outcome.error) {
          showToast(guard,
                    QStringLiteral("The thread was not made: ") + failureReason(outcome.error),
                    TlIcon::error);
          return;
        }
        ComposerNotifier* notifier = services.composer()->notifier();
        const auto& state = notifier->state();
        if (!state.isEmpty() || !state.additionalParts.empty()) {
          const QString message = QStringLiteral("The ") + QString::number(thread.parts.size()) +
                                  QStringLiteral(" parts of ") + fileName +
                                  QStringLiteral(
                                      " take the place of the words and attachments in the "
                                      "composer. Your networks and schedule stay.");
          const auto ask = hooks.confirm ? hooks.confirm
                                         : [](QWidget* parent, const QString& title,
                                              const QString& text, const QString& confirm) {
                                             return confirmDialog(parent, title, text, confirm);
                                           };
          if (!ask(guard, QStringLiteral("Replace the post you are writing?"), message,
                   QStringLiteral("Replace")) ||
              !guard) {
            discardAll();
            return;
          }
        }
        std::vector<MediaAttachment> media;
        std::map<std::string, std::int64_t> mediaParts;
        for (std::size_t k = 0; k < outcome.added.size(); ++k) {
          MediaAttachment attachment = outcome.added[k];
          const auto& [part, alt] = placed[outcome.addedFrom[k]];
          if (alt) attachment = attachment.copyWith({.altText = *alt});
          if (part > 0) mediaParts[attachment.id] = static_cast<std::int64_t>(part);
          media.push_back(std::move(attachment));
        }
        const int failed = total - static_cast<int>(media.size());
        std::vector<std::string> texts;
        TextBlockStyles styles;
        texts.reserve(thread.parts.size());
        for (const auto& part : thread.parts) {
          texts.push_back(part.text);
          styles.insert(styles.end(), part.styles.begin(), part.styles.end());
        }
        notifier->fillThread(texts, media, mediaParts, styles);
        const QString parts = QString::number(thread.parts.size());
        if (failed == 0)
          showToast(guard,
                    QStringLiteral("Thread of ") + parts + QStringLiteral(" parts ready to check"),
                    TlIcon::check);
        else
          showToast(guard,
                    QStringLiteral("Thread of ") + parts + QStringLiteral(" parts ready; ") +
                        plural(failed, QStringLiteral("picture")) +
                        QStringLiteral(" could not be attached"),
                    TlIcon::error);
      },
      hooks.importPicture);
}

}  // namespace

void importDocumentAsThread(QWidget* context, AppServices& services, const QByteArray& bytes,
                            const QString& fileName, const std::optional<QString>& path,
                            const DocumentImportHooks& hooks) {
  DocumentImportRequest request;
  request.fileName = fileName;
  request.bytes = bytes;
  if (path) request.folder = QFileInfo(*path).absolutePath();
  request.partLength = documentPartLength(services);
  makeThread(context, services, request, hooks);
}

void importDocumentFileAsThread(QWidget* context, AppServices& services, const QString& path,
                                const DocumentImportHooks& hooks) {
  DocumentImportRequest request;
  request.fileName = QFileInfo(path).fileName();
  request.folder = QFileInfo(path).absolutePath();
  request.path = path;
  request.partLength = documentPartLength(services);
  makeThread(context, services, request, hooks);
}

}  // namespace tolvara
