// Text that came from outside (a server's error, a name) shows exactly as it was written: a
// label that read it as markup would load the file an <img> names on the interface thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "support/shown_text.h"
#include "widgets/page_layout.h"
#include "widgets/plain_text.h"
#include "widgets/switch_field.h"
#include "widgets/toast.h"

using namespace tolvara;
using tolvara::testing_support::shownText;
using tolvara::testing_support::shownToolTip;

namespace {
// Markup that a label left to guess would render: bold text and a picture from a file.
const QString kMarkup = QStringLiteral("<b>Bad gateway</b><img src='missing-picture.png'> nginx");

QLabel* labelNamed(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  EXPECT_NE(label, nullptr) << name;
  return label;
}
}  // namespace

TEST(OutsideText, SharedLabelsShowMarkupLiterally) {
  struct Case {
    const char* what;
    std::function<QWidget*(const QString&)> build;
    std::vector<const char*> labels;
  };
  const std::vector<Case> cases = {
      {"toast",
       [](const QString& text) {
         auto* window = new QWidget;
         window->resize(800, 600);
         new ToastHost(window);
         showToast(window, text);
         return window;
       },
       {"toast-message"}},
      {"page header",
       [](const QString& text) { return new PageHeader(text, text, text); },
       {"page-header-title", "page-header-subtitle", "page-header-eyebrow"}},
      {"section header",
       [](const QString& text) { return new SectionHeader(text, text); },
       {"section-header-title", "section-header-subtitle"}},
      {"empty state",
       [](const QString& text) { return new EmptyState(text, text); },
       {"empty-state-title", "empty-state-message"}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<QWidget> root(c.build(kMarkup));
    for (const char* name : c.labels) {
      QLabel* label = labelNamed(root.get(), name);
      if (!label) continue;
      const QString expected = QString::fromLatin1(name) == QLatin1String("page-header-eyebrow")
                                   ? kMarkup.toUpper()
                                   : kMarkup;
      EXPECT_EQ(shownText(label), expected) << c.what << " " << name;
    }
  }
}

TEST(OutsideText, ConfirmDialogShowsTitleAndMessageLiterally) {
  QString title;
  QString message;
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() != QLatin1String("confirm-dialog") || !top->isVisible()) continue;
      title = shownText(top->findChild<QLabel*>(QStringLiteral("confirm-title")));
      message = shownText(top->findChild<QLabel*>(QStringLiteral("confirm-message")));
      top->findChild<QPushButton*>(QStringLiteral("confirm-cancel"))->click();
    }
  });
  EXPECT_FALSE(confirmDialog(nullptr, kMarkup, kMarkup, QStringLiteral("Delete"), true));
  EXPECT_EQ(title, kMarkup);
  EXPECT_EQ(message, kMarkup);
}

TEST(OutsideText, ToolTipsShowMarkupLiterallyAndLeaveOrdinaryTextAlone) {
  const struct {
    QString text;
    bool unchanged;
  } cases[] = {
      {kMarkup, false},
      {QStringLiteral("&lt;b&gt; is how a bold tag is written"), false},
      {QStringLiteral("Line one\n<i>line two</i> stays as typed"), true},
      {QStringLiteral("The server answered HTTP 502."), true},
      {QStringLiteral("3 < 4 and 5 > 2"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shownToolTip(plainToolTip(c.text)).simplified(), c.text.simplified())
        << c.text.toStdString();
    EXPECT_EQ(plainToolTip(c.text) == c.text, c.unchanged) << c.text.toStdString();
  }
  // The probe tells the two apart: left to guess, the markup is read as markup.
  EXPECT_NE(shownToolTip(kMarkup), kMarkup);
  QWidget widget;
  setPlainToolTip(&widget, kMarkup);
  EXPECT_EQ(shownToolTip(widget.toolTip()), kMarkup);
}
