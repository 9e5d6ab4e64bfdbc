// A network's posting limit in use: the window ("Last 24 hours"), "12 / 300", and a thin bar
// that grows to the share used.
#pragma once

#include <QString>
#include <QWidget>
#include <chrono>

#include "quota/quota_status.h"

class QVariantAnimation;

namespace tolvara {

// "This month" from 28 days, "Last 24 hours" for one day, "Last 7 days", else the largest
// non-zero unit: "Last 6 h", "Last 15 min", "Last 30 s".
[[nodiscard]] QString quotaWindowLabel(std::chrono::seconds window);
// "12 / 300".
[[nodiscard]] QString quotaUseLabel(const QuotaStatus& status);

class QuotaMeter : public QWidget {
  Q_OBJECT
 public:
  explicit QuotaMeter(const QuotaStatus& status, QWidget* parent = nullptr);
  void setStatus(const QuotaStatus& status);
  [[nodiscard]] double shownFraction() const { return shown_; }
  [[nodiscard]] double targetFraction() const { return target_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QuotaStatus status_;
  double shown_ = 0;
  double target_ = 0;
  QVariantAnimation* grow_;
};

}  // namespace tolvara
