// Per-network overrides of one target. Edits live in the sheet until Save, and anything that ends
// up matching the main post is dropped rather than stored.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <map>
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

  // Stores the fields as the target's overrides (or none) and asks to close.
  void save();
  // Leaves only the story placement and the target's own time, and asks to close.
  void reset();
  const TargetCustomization& fields() const { return fields_; }

 Q_SIGNALS:
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeRing();
  QWidget* optionRow(const PostOption& option, size_t index);
  QWidget* optionField(const PostOption& option, size_t index);
  void refreshCount();
  void rememberForAccount(const Json& extra);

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
};

// The label of the "Keep these for every …" line's subtitle.
QString customizeRememberSubtitle(const std::vector<PostOption>& options);

// Shows the sheet as a dialog (at most 620 by 820), or along the bottom of compact windows.
void showCustomizeSheet(QWidget* parent, AppServices& services, const TargetPreview& preview);

}  // namespace tolvara
