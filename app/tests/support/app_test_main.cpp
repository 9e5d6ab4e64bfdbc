// Runs every application test inside one QApplication on the offscreen platform, so widget
// and notifier tests need no display.
#include <gtest/gtest.h>

#include <QApplication>

#include "state/background.h"
#include "state/composer/composer_previews.h"
#include "ui/cards/card_design_view.h"
#include "ui/cards/text_card_words_fit.h"

// Now and then fontconfig's own pattern copies, made inside Qt's font matching, are reported as
// lost at exit: nothing of ours holds them, so the leak check leaves that library out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Workers are joined before the leak check runs at exit: a pool thread still ending while the
  // checker stops every thread can crash the checker itself.
  tolvara::finishCardPreviews();
  tolvara::finishWordsFitMeasures();
  tolvara::finishComposerPreviews();
  tolvara::finishBackgroundWork();
  return result;
}
