// The bodies of the add-account flow's first two steps (the platform picker and the tier
// picker) and the card grid that explains the three ways TOLVARA posts.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "model/platform_descriptor.h"
#include "ui/accounts/accounts_rules.h"

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace tolvara {

class AdapterRegistry;

class PlatformPicker : public QWidget {
  Q_OBJECT
 public:
  using Picked = std::function<void(const QString& platformId)>;
  // `accountCounts`: accounts per platform id.
  PlatformPicker(const AdapterRegistry& registry, std::map<std::string, int> accountCounts,
                 Picked picked, QWidget* parent = nullptr);

  PlatformFilter filter() const { return filter_; }
  void setFilter(PlatformFilter filter);
  void setSearch(const QString& text);
  // The platform ids shown, group by group.
  QStringList shownPlatforms() const;
  QString emptyTitle() const { return emptyTitle_; }

 private:
  void rebuild();
  QWidget* tile(const PlatformDescriptor& descriptor);

  std::vector<PlatformDescriptor> descriptors_;
  std::map<std::string, int> counts_;
  Picked picked_;
  PlatformFilter filter_;
  QString term_;
  QLineEdit* search_;
  QLabel* description_;
  QWidget* chips_;
  QVBoxLayout* groups_;
  QStringList shown_;
  QString emptyTitle_;
};

class TierPicker : public QWidget {
  Q_OBJECT
 public:
  TierPicker(PlatformDescriptor descriptor, std::function<void(PlatformTier)> chosen,
             QWidget* parent = nullptr);
  PlatformTier selected() const { return selected_; }
  void select(PlatformTier tier);

 private:
  void paintSelection();
  PlatformDescriptor descriptor_;
  PlatformTier selected_;
  std::vector<std::pair<PlatformTier, class TlCard*>> cards_;
};

// Three cards: posts automatically, uses your own keys, you click Post.
QWidget* makeTierExplainer(const AdapterRegistry& registry, QWidget* parent = nullptr);

}  // namespace tolvara
