// Corrects or fills in the tags of one attached sound file (title, artist, album, cover, ...)
// without touching the file: the edits are stored on the post on "Save", never before.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "model/audio_tags.h"
#include "state/composer/track_details.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvara {

class AppServices;
class ToolButton;

class TrackDetailsSheet : public QWidget {
  Q_OBJECT
 public:
  TrackDetailsSheet(AppServices& services, std::string mediaId, QWidget* parent = nullptr);

  // The file dialog that picks a cover picture (a path, or empty when nothing was chosen).
  using CoverPicker = std::function<QString(QWidget* parent)>;
  void setCoverPicker(CoverPicker picker) { pickCover_ = std::move(picker); }

  [[nodiscard]] std::optional<AudioTags> edits() const;
  // Stores the edits (and the template) and asks to close; `useAsText` also writes the post text.
  void save(bool useAsText);

 Q_SIGNALS:
  void closeRequested();

 private:
  struct Field {
    QLineEdit* line = nullptr;
    QPlainTextEdit* multi = nullptr;
    QLabel* note = nullptr;
    ToolButton* back = nullptr;
    QString text() const;
    void setText(const QString& text) const;
  };

  QWidget* fieldBox(TrackDetail detail, QWidget* parent);
  std::string templateText() const;
  void chooseCover();
  void resetAll();
  void refresh();

  AppServices& services_;
  std::string mediaId_;
  AudioTags file_;
  TrackCoverEdit cover_;
  CoverPicker pickCover_;
  std::map<TrackDetail, Field> fields_;
  QWidget* coverSquare_ = nullptr;
  QLabel* coverStatus_ = nullptr;
  QPushButton* useFileCover_ = nullptr;
  QPushButton* removeCover_ = nullptr;
  QLineEdit* template_ = nullptr;
  ToolButton* templateBack_ = nullptr;
  QLabel* preview_ = nullptr;
  QPushButton* saveAsText_ = nullptr;
};

// Shows the sheet for the sound file `mediaId` (a dialog at most 640 by 820, or along the bottom
// of compact windows).
void showTrackDetailsEditor(QWidget* parent, AppServices& services, const std::string& mediaId);

}  // namespace tolvara
