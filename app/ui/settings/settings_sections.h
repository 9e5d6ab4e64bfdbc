// The sections of the settings page, in page order, each built from the settings it shows.
#pragma once

namespace tolvara {

class SettingsContext;
class SettingsPageSection;

SettingsPageSection* makePostingSection(SettingsContext& context);
SettingsPageSection* makeSchedulingSection(SettingsContext& context);
SettingsPageSection* makeArtworkSection(SettingsContext& context);
SettingsPageSection* makeActivitySection(SettingsContext& context);
SettingsPageSection* makeMediaHostSection(SettingsContext& context);
SettingsPageSection* makeDesktopSection(SettingsContext& context);
SettingsPageSection* makeBrowserExtensionSection(SettingsContext& context);
SettingsPageSection* makeNotificationSection(SettingsContext& context);
SettingsPageSection* makeUpdateSection(SettingsContext& context);
SettingsPageSection* makeAboutSection(SettingsContext& context);

}  // namespace tolvara
