// The sections of the settings page, in page order, each built from the settings it shows.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace tolvara {

class SettingsContext;
class SettingsPageSection;
struct AppSettings;

// Chips, one per network, that put the network in or out of a list-valued setting; each is
// named `keyPrefix` and the network's id.
QWidget* networkChips(SettingsContext& ctx, QWidget* parent, const QString& keyPrefix,
                      const std::vector<std::string>& ids,
                      const std::function<bool(const std::string&)>& selected,
                      const std::function<AppSettings(const AppSettings&, const std::string& id,
                                                      bool select)>& toggle,
                      bool enabled = true);

SettingsPageSection* makeAppearanceSection(SettingsContext& context);
SettingsPageSection* makePostingSection(SettingsContext& context);
SettingsPageSection* makeSchedulingSection(SettingsContext& context);
SettingsPageSection* makeTextCardSection(SettingsContext& context);
SettingsPageSection* makeArtworkSection(SettingsContext& context);
SettingsPageSection* makeActivitySection(SettingsContext& context);
SettingsPageSection* makeMediaHostSection(SettingsContext& context);
SettingsPageSection* makeDesktopSection(SettingsContext& context);
SettingsPageSection* makeBrowserExtensionSection(SettingsContext& context);
SettingsPageSection* makeNotificationSection(SettingsContext& context);
SettingsPageSection* makeSyncSection(SettingsContext& context);
SettingsPageSection* makeWorkspaceSection(SettingsContext& context);
SettingsPageSection* makeDataSection(SettingsContext& context);
SettingsPageSection* makeUpdateSection(SettingsContext& context);
SettingsPageSection* makeAboutSection(SettingsContext& context);

}  // namespace tolvara
