// Text cut to a few lines, the last ending in "…" when some was left out, for cards that must
// keep their height whatever the text.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <utility>
#include <vector>

namespace tolvara {

// The lines of `text` laid out at `width`, at most `maxLines`; the last one shown ends with an
// ellipsis when text was left out.
[[nodiscard]] QStringList clampedTextLines(const QString& text, const QFont& font, double width,
                                           int maxLines);

// Draws `text` clamped to `maxLines` lines of `lineHeight` pixels; its height follows its width.
class ClampedText : public QWidget {
 public:
  ClampedText(QString text, QFont font, int maxLines, double lineHeight, QWidget* parent = nullptr);
  // The post card's spacing: 1.3 times the font's height.
  ClampedText(QString text, QFont font, int maxLines, QWidget* parent = nullptr);

  const QString& text() const { return text_; }
  // Drawn in the theme's muted text colour instead of its text colour.
  void setMuted(bool muted) {
    muted_ = muted;
    update();
  }
  QStringList shownLines() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {320, heightForWidth(320)}; }
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  QFont font_;
  int maxLines_;
  double lineHeight_;
  bool muted_ = false;
  // Heights already laid out, by width: a list of many of these is asked for every height
  // several times at each layout pass, and the text and font never change.
  static constexpr std::size_t kKeptWidths = 4;
  mutable std::vector<std::pair<int, int>> heights_;
};

}  // namespace tolvara
