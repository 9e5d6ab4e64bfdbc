// The attachments of the post (or of one thread part) as a row of tiles with remove and
// description controls, and the ways files get in: the picker, a drop, a pasted picture.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "model/media_attachment.h"

class QHBoxLayout;

namespace tolvara {

class AppServices;

const QStringList& attachableExtensions();
bool isAttachableFile(const QString& path);

// Where picked files come from; tests replace it. Answers none when the user cancelled.
using MediaFilePicker = std::function<std::optional<QStringList>(QWidget* parent)>;
std::optional<QStringList> pickMediaFilesFromPlatform(QWidget* parent);

// Imports the files (skipping what is not a picture, video or sound) and attaches them to the
// part; tells skipped files and failures in toasts. Never throws.
void attachFiles(QWidget* context, AppServices& services, const QStringList& files,
                 std::int64_t part = 0);
void pickAndAttachMedia(QWidget* context, AppServices& services, const MediaFilePicker& picker,
                        std::int64_t part = 0);
// True when the clipboard held media that was (or began to be) attached.
bool pasteMedia(QWidget* context, AppServices& services);

class MediaTray : public QWidget {
  Q_OBJECT
 public:
  // `part` none: the whole post.
  MediaTray(AppServices& services, std::optional<std::int64_t> part, MediaFilePicker picker,
            QWidget* parent = nullptr);
  int tileCount() const { return static_cast<int>(shown_.size()); }

 private:
  void refresh();
  QWidget* tileFor(const MediaAttachment& media);
  AppServices& services_;
  std::optional<std::int64_t> part_;
  MediaFilePicker picker_;
  std::vector<std::string> shown_;
  QHBoxLayout* row_;
};

}  // namespace tolvara
