// The guide sheet a click opened, and whether it shows the shipped guide of that name rather than
// the "no guide named …" hint.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "support/wait_until.h"
#include "ui/sheets/guide_parsing.h"
#include "ui/sheets/guide_sheet.h"

namespace tolvara::testing_support {

// The visible guide sheet, waited for; none when no sheet opens.
inline GuideSheet* openGuideSheet() {
  GuideSheet* sheet = nullptr;
  waitUntil(
      [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
          if (auto* s = qobject_cast<GuideSheet*>(top); s && s->isVisible()) sheet = s;
          for (auto* s : top->findChildren<GuideSheet*>())
            if (s->isVisible()) sheet = s;
        }
        return sheet != nullptr;
      },
      5000);
  return sheet;
}

// Success when the sheet shows the sections of the shipped guide `asset`, in order.
inline ::testing::AssertionResult showsGuide(GuideSheet* sheet, const QString& asset) {
  if (!sheet) return ::testing::AssertionFailure() << "no guide sheet opened";
  if (sheet->findChild<QWidget*>(QStringLiteral("guide-sheet-missing")) || !sheet->body())
    return ::testing::AssertionFailure() << "the sheet says the guide is missing";
  const std::optional<QString> text = loadGuideAsset(asset);
  if (!text) return ::testing::AssertionFailure() << asset.toStdString() << " is not shipped";
  const auto expected = guideSectionsForDisplay(*text, std::nullopt);
  const auto& shown = sheet->body()->sections();
  if (shown.size() != expected.size())
    return ::testing::AssertionFailure() << "shows " << shown.size() << " sections, "
                                       << asset.toStdString() << " has " << expected.size();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i].title != expected[i].title || shown[i].body != expected[i].body)
      return ::testing::AssertionFailure()
             << "section " << i << " is not that of " << asset.toStdString();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tolvara::testing_support
