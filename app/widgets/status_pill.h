// Fully rounded pills that tell a state in a tone, and the pill style of a post's status.
#pragma once

#include <QWidget>
#include <optional>

#include "model/post.h"
#include "widgets/tone.h"

namespace tolvara {

class StatusPill : public QWidget {
  Q_OBJECT
 public:
  StatusPill(QString label, Tone tone, std::optional<TlIcon> icon = std::nullopt,
             bool compact = false, QWidget* parent = nullptr);
  QString label() const { return label_; }
  Tone tone() const { return tone_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont font() const;
  QString label_;
  Tone tone_;
  std::optional<TlIcon> icon_;
  bool compact_;
};

struct PostStatusStyle {
  QString label;
  Tone tone;
  TlIcon icon;
};
// A scheduled post with a target already out reads "Partly published".
PostStatusStyle postStatusStyleOf(const Post& post);

}  // namespace tolvara
