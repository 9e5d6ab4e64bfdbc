#include "ui/shell/app_section.h"

namespace tolvara {

const std::array<AppSection, 5>& allSections() {
  static const std::array<AppSection, 5> sections{AppSection::compose, AppSection::queue,
                                                  AppSection::activity, AppSection::accounts,
                                                  AppSection::settings};
  return sections;
}

const AppSectionInfo& sectionInfo(AppSection section) {
  static const std::array<AppSectionInfo, 5> infos{{
      {AppSection::compose, QStringLiteral("compose"), QStringLiteral("/compose"),
       QStringLiteral("Compose"), TlIcon::compose, TlIcon::composeSelected},
      {AppSection::queue, QStringLiteral("queue"), QStringLiteral("/queue"),
       QStringLiteral("Queue"), TlIcon::queue, TlIcon::queueSelected},
      {AppSection::activity, QStringLiteral("activity"), QStringLiteral("/activity"),
       QStringLiteral("Activity"), TlIcon::activity, TlIcon::activitySelected},
      {AppSection::accounts, QStringLiteral("accounts"), QStringLiteral("/accounts"),
       QStringLiteral("Accounts"), TlIcon::accounts, TlIcon::accountsSelected},
      {AppSection::settings, QStringLiteral("settings"), QStringLiteral("/settings"),
       QStringLiteral("Settings"), TlIcon::settings, TlIcon::settingsSelected},
  }};
  return infos[static_cast<std::size_t>(section)];
}

}  // namespace tolvara
