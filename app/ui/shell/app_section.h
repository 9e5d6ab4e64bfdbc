// The five sections of the window, in the order of the navigation and the router's branches.
#pragma once

#include <QString>
#include <array>

#include "theme/icons.h"

namespace tolvara {

enum class AppSection { compose, queue, activity, accounts, settings };

struct AppSectionInfo {
  AppSection section;
  QString name;
  QString location;
  QString label;
  TlIcon icon;
  TlIcon selectedIcon;
};

const std::array<AppSection, 5>& allSections();
const AppSectionInfo& sectionInfo(AppSection section);
inline int branchIndex(AppSection section) {
  return static_cast<int>(section);
}

}  // namespace tolvara
