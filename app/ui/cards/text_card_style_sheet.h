// The "Text & @handle" sheet of one network's text card: the card as it will be drawn beside
// the editor of its handle and words, both following every change at once.
#pragma once

#include <QWidget>
#include <string>

class QVBoxLayout;

namespace tolvara {

class AppServices;
class TextCardView;
struct TargetPreview;

class TextCardStyleSheet : public QWidget {
  Q_OBJECT
 public:
  // `accountId` names the target whose card is edited.
  TextCardStyleSheet(AppServices& services, std::string accountId, bool compact,
                     QWidget* parent = nullptr);

 Q_SIGNALS:
  void closeRequested();

 private:
  [[nodiscard]] const TargetPreview* preview() const;
  void showCard();

  AppServices& services_;
  std::string accountId_;
  bool compact_;
  QVBoxLayout* content_;
  QWidget* body_ = nullptr;
  TextCardView* picture_ = nullptr;
  bool gone_ = false;
};

// Shows the sheet (a dialog, or a bottom sheet on compact windows) until it is closed.
void showTextCardStyleSheet(QWidget* parent, AppServices& services, const std::string& accountId);

}  // namespace tolvara
