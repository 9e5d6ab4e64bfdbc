#include "ui/compose/media_tray.h"

#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/app_storage.h"
#include "platform/clipboard_media.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/composer_workspace.h"
#include "theme/color_math.h"
#include "theme/theme.h"
#include "widgets/failure_text.h"
#include "widgets/layout_clearing.h"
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
  const QStringList files = QFileDialog::getOpenFileNames(
      parent, QStringLiteral("Attach photos, videos or sound"), QString(),
      QStringLiteral("Photos, videos and sound (") + patterns.join(QLatin1Char(' ')) +
          QStringLiteral(")"));
  if (files.isEmpty()) return std::nullopt;
  return files;
}

namespace {

void importAndAttach(QWidget* context, AppServices& services, const QStringList& files,
                     std::int64_t part, bool fromPicker) {
  std::vector<MediaAttachment> added;
  int skipped = 0;
  try {
    for (const auto& path : files) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Could not read " + QFileInfo(path).fileName().toStdString());
      const QByteArray bytes = file.readAll();
      try {
        added.push_back(services.media()->importBytes(
            std::string(bytes.constData(), static_cast<size_t>(bytes.size())),
            QFileInfo(path).fileName().toStdString()));
      } catch (const UnsupportedMediaException&) {
        ++skipped;
      }
    }
  } catch (...) {
    showToast(context,
              (fromPicker ? QStringLiteral("Could not open the picker: ")
                          : QStringLiteral("Could not attach the files: ")) +
                  failureReason(std::current_exception()),
              TlIcon::error);
    return;
  }
  if (!added.empty()) services.composer()->notifier()->addMedia(added, part);
  if (skipped > 0)
    showToast(
        context,
        QString::number(skipped) +
            QStringLiteral(" file(s) skipped: only images, videos and sound files can be attached"),
        TlIcon::info);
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
  try {
    const QString name =
        QStringLiteral("Pasted image ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
        QStringLiteral(".png");
    const auto media = services.media()->importBytes(
        std::string(pasted->png->constData(), static_cast<size_t>(pasted->png->size())),
        name.toStdString(), std::string("image/png"));
    services.composer()->notifier()->addMedia({media}, 0);
  } catch (...) {
    showToast(context,
              QStringLiteral("Could not attach the pasted image: ") +
                  failureReason(std::current_exception()),
              TlIcon::error);
  }
  return true;
}

namespace {

// A square thumbnail of an attachment, cover-fitted, with the file size in a corner pill.
class MediaTile : public QWidget {
 public:
  MediaTile(const MediaAttachment& media, const QString& path, QWidget* parent)
      : QWidget(parent), media_(media) {
    setFixedSize(104, 104);
    if (media.mimeType.rfind("image/", 0) == 0) {
      QImageReader reader(path);
      reader.setAutoTransform(true);
      const QSize size = reader.size();
      if (size.isValid()) {
        const double scale = 208.0 / std::min(size.width(), size.height());
        reader.setScaledSize(size * std::min(1.0, scale));
      }
      image_ = reader.read();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const double r = Radii::circular(14);
    clip.addRoundedRect(QRectF(rect()), r, r);
    p.setClipPath(clip);
    if (!image_.isNull()) {
      const QSizeF target = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
      const QRectF box((width() - target.width()) / 2, (height() - target.height()) / 2,
                       target.width(), target.height());
      p.drawImage(box, image_);
    } else {
      p.fillRect(rect(), tl.surfaceSunken);
      const bool sound = media_.mimeType.rfind("audio/", 0) == 0;
      const bool video = media_.mimeType.rfind("video/", 0) == 0;
      paintIcon(p,
                sound   ? TlIcon::music
                : video ? TlIcon::play
                        : TlIcon::photo,
                QRectF(36, 30, 32, 32), tl.textMuted);
    }
    const QString size = QString::fromStdString(formatFileSize(media_.sizeBytes));
    p.setFont(monoFont(10));
    const QFontMetrics fm(p.font());
    const QRectF pill(width() - fm.horizontalAdvance(size) - 14, height() - 21,
                      fm.horizontalAdvance(size) + 10, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 158));
    p.drawRoundedRect(pill, Radii::circular(6), Radii::circular(6));
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, size);
  }

 private:
  MediaAttachment media_;
  QImage image_;
};

QString chipStyle(const QColor& back, const QColor& fore) {
  return QStringLiteral(
             "background: %1; color: %2; border: none; border-radius: %3px;"
             " padding: 2px 6px; font-size: 10px; font-weight: 800;")
      .arg(QStringLiteral("rgba(%1,%2,%3,%4)")
               .arg(back.red())
               .arg(back.green())
               .arg(back.blue())
               .arg(back.alpha()),
           hexColor(fore))
      .arg(Radii::circular(6));
}

std::optional<QString> askAltText(QWidget* parent, const MediaAttachment& media) {
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("alt-text-dialog"));
  const bool video = media.mimeType.rfind("video/", 0) == 0;
  dialog.setWindowTitle(QStringLiteral("Describe this ") +
                        (video ? QStringLiteral("video") : QStringLiteral("image")));
  auto* column = new QVBoxLayout(&dialog);
  auto* title = new QLabel(dialog.windowTitle(), &dialog);
  title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
  auto* explain = new QLabel(
      QStringLiteral("Alt text helps people who use screen readers. Say what matters: who or "
                     "what is shown, any text in it, and why it is there."),
      &dialog);
  explain->setWordWrap(true);
  auto* field = new QPlainTextEdit(QString::fromStdString(media.altText.value_or("")), &dialog);
  field->setObjectName(QStringLiteral("alt-text-field"));
  field->setPlaceholderText(
      QStringLiteral("e.g. A wooden workbench with a vintage lathe under warm light"));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setProperty("tlRole", QStringLiteral("text"));
  auto* save = new QPushButton(QStringLiteral("Save"), &dialog);
  save->setObjectName(QStringLiteral("alt-text-save"));
  save->setProperty("tlRole", QStringLiteral("primary"));
  row->addWidget(cancel);
  row->addWidget(save);
  column->addWidget(title);
  column->addWidget(explain);
  column->addWidget(field);
  column->addLayout(row);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
  dialog.resize(480, 320);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return field->toPlainText().left(1500).trimmed();
}

}  // namespace

MediaTray::MediaTray(AppServices& services, std::optional<std::int64_t> part,
                     MediaFilePicker picker, QWidget* parent)
    : QWidget(parent), services_(services), part_(part), picker_(std::move(picker)) {
  setObjectName(part ? QStringLiteral("media-tray-") + QString::number(*part)
                     : QStringLiteral("media-tray-post"));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  auto* inner = new QWidget;
  row_ = new QHBoxLayout(inner);
  row_->setContentsMargins(0, 4, 0, 4);
  row_->setSpacing(8);
  scroll->setWidget(inner);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  setFixedHeight(120);
  connect(services_.composer()->notifier(), &ComposerNotifier::changed, this, &MediaTray::refresh);
  refresh();
}

void MediaTray::refresh() {
  const ComposerState& state = services_.composer()->notifier()->state();
  const auto media = part_ ? state.mediaOfPart(*part_) : state.media;
  std::vector<std::string> ids;
  for (const auto& m : media) ids.push_back(m.id + "|" + m.altText.value_or(""));
  if (ids == shown_) return;
  shown_ = ids;
  clearLayout(row_);
  setVisible(!media.empty());
  for (const auto& m : media) row_->addWidget(tileFor(m));
  auto* add = new TlWell(true);
  add->setObjectName(QStringLiteral("media-tray-add-") + QString::number(part_.value_or(0)));
  add->setFixedSize(104, 104);
  add->setCursor(Qt::PointingHandCursor);
  add->setToolTip(QStringLiteral("Add photos, videos or sound"));
  auto* addColumn = new QVBoxLayout(add);
  auto* addButton = new QToolButton(add);
  addButton->setObjectName(QStringLiteral("media-tray-add-button"));
  addButton->setProperty("tlRole", QStringLiteral("icon"));
  addButton->setIcon(iconOf(TlIcon::add, 24, currentTheme().tl.textMuted));
  addButton->setIconSize(QSize(24, 24));
  addButton->setText(QStringLiteral("Add"));
  addButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  addColumn->addWidget(addButton, 0, Qt::AlignCenter);
  connect(addButton, &QToolButton::clicked, this,
          [this] { pickAndAttachMedia(this, services_, picker_, part_.value_or(0)); });
  row_->addWidget(add);
  row_->addStretch(1);
}

QWidget* MediaTray::tileFor(const MediaAttachment& media) {
  const QString id = QString::fromStdString(media.id);
  const std::filesystem::path path = media.path;
  const QString file = QString::fromStdString(
      (path.is_absolute() ? path : services_.storage()->root() / path).string());
  auto* tile = new MediaTile(media, file, nullptr);
  tile->setObjectName(QStringLiteral("media-item-") + id);
  const TlColors& tl = currentTheme().tl;
  auto* remove = new QToolButton(tile);
  remove->setObjectName(QStringLiteral("media-remove-") + id);
  remove->setToolTip(QStringLiteral("Remove"));
  remove->setIcon(iconOf(TlIcon::close, 15, Qt::white));
  remove->setFixedSize(24, 24);
  remove->setCursor(Qt::PointingHandCursor);
  remove->setStyleSheet(
      QStringLiteral("QToolButton { background: rgba(0,0,0,158); border: none;"
                     " border-radius: 12px; }"));
  remove->move(104 - 24 - 5, 5);
  const std::string mediaId = media.id;
  connect(remove, &QToolButton::clicked, this,
          [this, mediaId] { services_.composer()->notifier()->removeMedia(mediaId); });
  const bool sound = media.mimeType.rfind("audio/", 0) == 0;
  if (!sound) {
    const bool described = media.altText && !media.altText->empty();
    auto* alt = new QPushButton(QStringLiteral("ALT"), tile);
    alt->setObjectName(QStringLiteral("media-alt-") + id);
    alt->setCursor(Qt::PointingHandCursor);
    alt->setToolTip(described
                        ? QStringLiteral("Edit description")
                        : QStringLiteral("Add a description for people using screen readers"));
    alt->setStyleSheet(described ? chipStyle(QColor(0, 0, 0, 158), Qt::white)
                                 : chipStyle(tl.warning, Qt::black));
    alt->adjustSize();
    alt->move(5, 104 - alt->height() - 5);
    connect(alt, &QPushButton::clicked, this, [this, media] {
      if (const auto text = askAltText(this, media))
        services_.composer()->notifier()->setAltText(media.id, text->toStdString());
    });
  }
  const auto parts = services_.composer()->notifier()->state().additionalParts.size();
  if (parts > 0) {
    const auto part =
        std::clamp<std::int64_t>(services_.composer()->notifier()->state().partOfMedia(media.id), 0,
                                 static_cast<std::int64_t>(parts));
    auto* chip = new QLabel(QStringLiteral("Part ") + QString::number(part + 1), tile);
    chip->setObjectName(QStringLiteral("media-part-") + id);
    chip->setToolTip(QStringLiteral("Choose the part of the thread this goes with"));
    chip->setStyleSheet(chipStyle(QColor(0, 0, 0, 158), Qt::white));
    chip->adjustSize();
    chip->move(5, 5);
  }
  return tile;
}

}  // namespace tolvara
