// Sentences about pictures made without something the user chose (a font, a style), published
// as they happen. Only those listening at that moment hear a sentence; nothing is kept.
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
