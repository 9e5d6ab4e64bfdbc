// Pointers from other pages to a section of the settings page ("Settings > Activity and
// history"): the location that opens the page on that section, and a label whose pointer text
// becomes a link there.
#pragma once

#include <QString>
#include <functional>

class QLabel;

namespace tolvara {

// "/settings?section=" with the title encoded for a query.
QString settingsSectionLocation(const QString& sectionTitle);

// Turns "Settings > " + the title in the label's text into a link that goes to the section.
void linkSettingsPointer(QLabel* label, const QString& sectionTitle,
                         std::function<void(const QString& location)> go);

}  // namespace tolvara
