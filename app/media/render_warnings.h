// Tells the frame when a picture had to be drawn without the font or style the user picked,
// at the moment it happens. Only those listening at that moment hear a sentence; nothing is kept.
#pragma once

#include <QObject>
#include <QString>

namespace tolvara {

class RenderWarnings : public QObject {
  Q_OBJECT
 public:
  static RenderWarnings& instance();

 Q_SIGNALS:
  void warned(const QString& sentence);

 private:
  RenderWarnings() = default;
};

// Logs the sentence and publishes it to the listeners.
void reportRenderWarning(const QString& sentence);

}  // namespace tolvara
