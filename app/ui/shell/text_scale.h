// Text drawn larger than the rest of the interface: the desktop's own text scaling followed by a
// factor of ours. The application runs with a factor of 1.0, where nothing changes; text sizes
// otherwise come from the theme in pixels.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tolvara {

// Multiplies every font size by one factor.
struct LinearTextScaler {
  double factor = 1.0;

  double scale(double fontSize) const { return fontSize * factor; }
  double linearFactor() const { return factor; }
  QString toString() const;
  bool operator==(const LinearTextScaler&) const = default;
};

// The desktop's text scaling, when it asks for any; TOLVARA keeps its own pixel sizes, so none.
std::optional<LinearTextScaler> platformTextScaler();

// The desktop's scaler, then a factor on top.
class CombinedTextScaler {
 public:
  CombinedTextScaler(LinearTextScaler base, double factor) : base_(base), factor_(factor) {}

  double scale(double fontSize) const { return base_.scale(fontSize) * factor_; }
  double linearFactor() const { return base_.linearFactor() * factor_; }
  const LinearTextScaler& base() const { return base_; }
  double factor() const { return factor_; }
  QString toString() const;
  bool operator==(const CombinedTextScaler&) const = default;

 private:
  LinearTextScaler base_;
  double factor_;
};

// Scales the text of one widget (and what it holds) by `scale`.
struct TextScale {
  double scale = 1.0;

  // The scaler the child's text gets: none at 1.0, where the child is left as it is. Without a
  // scaler from the desktop, its scaling counts as a linear 1.0.
  std::optional<CombinedTextScaler> scalerFor(std::optional<LinearTextScaler> platform) const;
  // Gives `child` a font at the scale (its children inherit it) and returns it.
  QWidget* wrap(QWidget* child) const;
};

}  // namespace tolvara
