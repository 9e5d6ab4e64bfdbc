// The line under the editor text that sums up the post's first sound file (its artist and title,
// whether the post changes its tags) and offers the track details sheet and, while the post has
// no text, the details as the text.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace tolvara {

class AppServices;

class TrackDetailsRow : public QWidget {
  Q_OBJECT
 public:
  // `editDetails` opens the track details sheet for a sound file; unset hides its button.
  TrackDetailsRow(AppServices& services,
                  std::function<void(QWidget* parent, const std::string& mediaId)> editDetails,
                  QWidget* parent = nullptr);
  // Follows the composer and the settings; the row takes no space without a sound file.
  void refresh();

 private:
  void applyColours();

  AppServices& services_;
  std::function<void(QWidget*, const std::string&)> editDetails_;
  std::string mediaId_;
  bool hasLine_ = false;
  QLabel* icon_;
  QLabel* line_;
  QLabel* edited_;
  QPushButton* details_;
  QPushButton* useAsText_;
};

}  // namespace tolvara
