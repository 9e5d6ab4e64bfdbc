// Per-network overrides of one target. Edits live in the sheet until Save, and anything that ends
// up matching the main post is dropped rather than stored.
#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/media_attachment.h"
#include "model/post_option.h"
#include "publish/target_preview.h"
#include "state/composer/target_customization.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace tolvara {

class AppServices;
class CharRing;
class MediaThumb;

// A square media tile that is chosen or not: dimmed and with an empty circle when not chosen.
class CustomizeMediaTile : public QAbstractButton {
 public:
  CustomizeMediaTile(const MediaAttachment& media, int size, bool chosen,
                     QWidget* parent = nullptr);
  void setChosen(bool chosen);
  bool chosen() const { return isChecked(); }
  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int size_;
  MediaThumb* thumb_;
  QWidget* mark_;
};

class CustomizeSheet : public QWidget {
  Q_OBJECT
 public:
  CustomizeSheet(AppServices& services, TargetPreview preview, QWidget* parent = nullptr);

  // Stores the fields as the target's overrides (or none) and asks to close. With "Keep these
  // for every …" ticked the account's defaults are saved first; the post drops its own values
  // and the sheet closes only once they are stored, and a failed save is shown on the sheet.
  void save();
  // Leaves only the story placement and the target's own time, and asks to close.
  void reset();
  const TargetCustomization& fields() const { return fields_; }
  // The thumbnail chosen for the video, if any.
  const std::optional<MediaAttachment>& thumbnail() const { return thumbnail_; }
  // Asks for a picture file (title, extensions); default the file dialog.
  using FilePicker = std::function<std::optional<QString>(QWidget* parent, const QString& title,
                                                          const QStringList& extensions)>;
  void setFilePicker(FilePicker picker) { pickFile_ = std::move(picker); }

 Q_SIGNALS:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeRing();
  QWidget* optionRow(const PostOption& option, size_t index);
  QWidget* optionField(const PostOption& option, size_t index);
  void refreshCount();
  // Stores the overrides made of the fields and `extra`, and asks to close.
  void apply(const Json& extra);
  void rememberForAccount(const Json& defaults, const Json& extra);
  QWidget* thumbnailSection();
  void refreshThumbnail();
  void setThumbnail(std::optional<MediaAttachment> thumbnail);
  void pickThumbnail();

  AppServices& services_;
  TargetPreview preview_;
  std::string mainText_;
  TargetCustomization fields_;
  std::vector<PostOption> options_;
  std::vector<Json> baselines_;
  Json accountDefaults_ = Json::object();
  ConnectedAccount account_;
  std::map<std::string, QLineEdit*> optionEdits_;
  QLineEdit* title_ = nullptr;
  QLabel* titleCount_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  CharRing* ring_ = nullptr;
  QLineEdit* warning_ = nullptr;
  QComboBox* visibility_ = nullptr;
  QWidget* more_ = nullptr;
  QPushButton* moreButton_ = nullptr;
  QCheckBox* remember_ = nullptr;
  QPushButton* save_ = nullptr;
  QLabel* saveError_ = nullptr;
  bool saving_ = false;
  std::optional<PostOption> thumbnailOption_;
  std::optional<MediaAttachment> thumbnail_;
  QWidget* thumbnailBox_ = nullptr;
  FilePicker pickFile_;
};

// The label of the "Keep these for every …" line's subtitle.
QString customizeRememberSubtitle(const std::vector<PostOption>& options);

// Shows the sheet as a dialog (at most 620 by 820), or along the bottom of compact windows.
void showCustomizeSheet(QWidget* parent, AppServices& services, const TargetPreview& preview);

}  // namespace tolvara
