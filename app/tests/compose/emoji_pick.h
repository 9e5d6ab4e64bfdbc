// Picks an emoji in the open character panel as a user does: the Emoji tab, a search, then a
// click on the emoji's cell.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include "support/wait_until.h"
#include "ui/characters/character_cells.h"
#include "ui/characters/emoji_sheet.h"

namespace tolvara::testing_support {

// `identity` is the cell's code points in hex ("1F600").
inline bool pickEmoji(const QString& search, const QString& identity) {
  EmojiPanel* panel = openEmojiPanel();
  if (!panel) return false;
  const auto visible = [&]<typename T>(T*, const QString& name) -> T* {
    for (T* found : panel->findChildren<T*>(name))
      if (found->isVisibleTo(panel)) return found;
    return nullptr;
  };
  auto* tab =
      visible(static_cast<QAbstractButton*>(nullptr), QStringLiteral("character-tab-emoji"));
  if (!tab) {
    ADD_FAILURE() << "no emoji tab";
    return false;
  }
  QTest::mouseClick(tab, Qt::LeftButton);
  QApplication::processEvents();
  auto* field = visible(static_cast<QLineEdit*>(nullptr), QStringLiteral("emoji-search"));
  if (!field) {
    ADD_FAILURE() << "no emoji search";
    return false;
  }
  field->setFocus();
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, search);
  CharacterGrid* grid = nullptr;
  if (!waitUntil(
          [&] {
            grid = nullptr;
            for (auto* g : panel->findChildren<CharacterGrid*>(QStringLiteral("emoji-grid")))
              if (g->isVisibleTo(panel) && g->indexOf(identity) >= 0) grid = g;
            return grid != nullptr;
          },
          30000)) {
    ADD_FAILURE() << "no cell " << identity.toStdString() << " after searching "
                  << field->text().toStdString();
    return false;
  }
  const QRect cell = grid->cellRect(grid->indexOf(identity));
  if (auto* area = qobject_cast<QScrollArea*>(grid->parentWidget()->parentWidget()->parentWidget()))
    area->ensureVisible(cell.center().x(), cell.center().y() + grid->y());
  QApplication::processEvents();
  QTest::mouseClick(grid, Qt::LeftButton, {}, cell.center());
  QApplication::processEvents();
  return true;
}

}  // namespace tolvara::testing_support
