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
#include <QVBoxLayout>
#include <algorithm>

#include "documents/document_ingest.h"
#include "model/media_attachment.h"
#include "platform/media_library.h"
#include "publish/target_preview.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_previews.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "ui/compose/sheet_dialog.h"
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

// A 64-pixel square of the picture, cover fit, decoded at 128 pixels.
QPixmap thumbnail(const QByteArray& bytes, qreal ratio) {
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) {
    const double scale = 128.0 / std::min(size.width(), size.height());
    if (scale < 1) reader.setScaledSize((QSizeF(size) * scale).toSize().expandedTo({1, 1}));
  }
  const QImage image = reader.read();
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

QWidget* partPreview(const DocumentThreadPart& part, int number, QWidget* parent) {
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
  const QString text = QString::fromStdString(part.text);
  auto* count =
      new QLabel(QString::number(graphemeCount(text)) + QStringLiteral(" characters"), well);
  count->setFont(monoFont(11));
  count->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(theme.tl.textMuted)));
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
      thumb->setPixmap(thumbnail(picture.bytes, std::max<qreal>(2, well->devicePixelRatioF())));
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
  cancel->setStyleSheet(cancel->styleSheet() +
                        QStringLiteral(" QPushButton { color: %1; }").arg(hexColor(tl.textMuted)));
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
  // A PDF still being read stops at its next page; other formats finish and are dropped.
  cancel_->cancel();
}

void DocumentImportSheet::read() {
  QPointer<DocumentImportSheet> self(this);
  std::optional<std::string> folder;
  if (request_.folder) folder = request_.folder->toStdString();
  const QString name = request_.fileName;
  auto future = ingestDocument(
      request_.bytes, name.toStdString(), folder,
      [self](int page, int pages) {
        if (self) self->showProgress(page, pages);
      },
      this, cancel_);
  auto* watcher = new QFutureWatcher<IngestedDocument>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name] {
    watcher->deleteLater();
    try {
      const IngestedDocument document = watcher->future().result();
      showRead(document);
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

void DocumentImportSheet::showRead(const IngestedDocument& document) {
  thread_ = buildDocumentThread(document, request_.partLength);
  progress_->hide();
  progressText_->hide();
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  QWidget* content = progress_->parentWidget();
  int at = 0;
  const auto add = [&](QWidget* widget) { body_->insertWidget(at++, widget); };
  const auto space = [&](int pixels) { body_->insertSpacing(at++, pixels); };
  if (thread_->parts.empty()) {
    auto* nothing = makeTextLabel(QStringLiteral("Nothing to make a thread from."),
                                  theme.text.bodyMedium, tl.text, content);
    nothing->setObjectName(QStringLiteral("document-import-empty"));
    add(nothing);
    return;
  }
  QString summary = plural(static_cast<int>(thread_->parts.size()), QStringLiteral("part")) +
                    QStringLiteral(" \u00B7 ") +
                    plural(static_cast<int>(thread_->imageCount()), QStringLiteral("picture"));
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
  for (std::size_t i = 0; i < thread_->parts.size(); ++i) {
    if (i > 0) space(8);
    add(partPreview(thread_->parts[i], static_cast<int>(i) + 1, content));
  }
  make_->setEnabled(true);
}

std::optional<DocumentThread> showDocumentImportDialog(QWidget* parent,
                                                       const DocumentImportRequest& request) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact, false);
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
      parent, QStringLiteral("Make a thread from a document"), QString(),
      QStringLiteral("Documents (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
  if (file.isEmpty()) return std::nullopt;
  return file;
}

QByteArray readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error(file.errorString().toStdString());
  return bytes;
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
    const QByteArray bytes = readWholeFile(*path);
    if (!guard) return;
    importDocumentAsThread(context, services, bytes, QFileInfo(*path).fileName(), *path, hooks);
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
  QByteArray bytes;
  try {
    bytes = readWholeFile(path);
  } catch (...) {
    showToast(
        context,
        QStringLiteral("Could not open the document: ") + failureReason(std::current_exception()),
        TlIcon::error);
    return;
  }
  importDocumentAsThread(context, services, bytes, path.section(QLatin1Char('/'), -1), path, hooks);
}

void importDocumentAsThread(QWidget* context, AppServices& services, const QByteArray& bytes,
                            const QString& fileName, const std::optional<QString>& path,
                            const DocumentImportHooks& hooks) {
  QPointer<QWidget> guard(context);
  DocumentImportRequest request;
  request.fileName = fileName;
  request.bytes = bytes;
  if (path) request.folder = QFileInfo(*path).absolutePath();
  request.partLength = documentPartLength(services);
  const auto thread =
      (hooks.showDialog ? hooks.showDialog : showDocumentImportDialog)(context, request);
  if (!thread || !guard) return;

  ComposerNotifier* notifier = services.composer()->notifier();
  const auto& state = notifier->state();
  if (!state.isEmpty() || !state.additionalParts.empty()) {
    const QString message = QStringLiteral("The ") + QString::number(thread->parts.size()) +
                            QStringLiteral(" parts of ") + fileName +
                            QStringLiteral(
                                " take the place of the words and attachments in the "
                                "composer. Your networks and schedule stay.");
    const auto ask = hooks.confirm ? hooks.confirm
                                   : [](QWidget* parent, const QString& title, const QString& text,
                                        const QString& confirm) {
                                       return confirmDialog(parent, title, text, confirm);
                                     };
    if (!ask(context, QStringLiteral("Replace the post you are writing?"), message,
             QStringLiteral("Replace")) ||
        !guard)
      return;
  }

  const QString base = QFileInfo(fileName).completeBaseName().isEmpty()
                           ? fileName
                           : fileName.left(fileName.lastIndexOf(QLatin1Char('.')));
  std::vector<MediaAttachment> media;
  std::map<std::string, std::int64_t> mediaParts;
  int failed = 0;
  const auto library = services.media();
  for (std::size_t i = 0; i < thread->parts.size(); ++i) {
    for (const auto& picture : thread->parts[i].pictures) {
      const QString name = base + QStringLiteral(" picture ") + QString::number(media.size() + 1) +
                           QLatin1Char('.') + extensionFor(picture.mimeType);
      try {
        const std::string bytes(picture.bytes.constData(),
                                static_cast<std::size_t>(picture.bytes.size()));
        MediaAttachment attachment =
            hooks.importPicture ? hooks.importPicture(bytes, name.toStdString(), picture.mimeType)
                                : library->importBytes(bytes, name.toStdString(), picture.mimeType);
        if (picture.alt) attachment = attachment.copyWith({.altText = *picture.alt});
        if (i > 0) mediaParts[attachment.id] = static_cast<std::int64_t>(i);
        media.push_back(std::move(attachment));
      } catch (...) {
        ++failed;
      }
    }
  }
  if (!guard) {
    for (const auto& attachment : media) {
      try {
        library->discard(attachment);
      } catch (...) {
      }
    }
    return;
  }
  std::vector<std::string> texts;
  texts.reserve(thread->parts.size());
  for (const auto& part : thread->parts) texts.push_back(part.text);
  notifier->fillThread(texts, media, mediaParts);
  const QString parts = QString::number(thread->parts.size());
  if (failed == 0)
    showToast(guard, QStringLiteral("Thread of ") + parts + QStringLiteral(" parts ready to check"),
              TlIcon::check);
  else
    showToast(guard,
              QStringLiteral("Thread of ") + parts + QStringLiteral(" parts ready; ") +
                  plural(failed, QStringLiteral("picture")) +
                  QStringLiteral(" could not be attached"),
              TlIcon::error);
}

}  // namespace tolvara
