// The interface zoom: read from the settings at start, applied to every window while running
// (pixel ratio up, logical size down, clicks landing where things are drawn), kept across
// resizes, and stored through the frame's settings.
#include <gtest/gtest.h>

#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <fstream>

#include "main/startup_zoom.h"
#include "support/wait_until.h"
#include "support/screenshots.h"
#include "ui/app_frame_fixture.h"
#include "ui/compose/compose_screen.h"
#include "ui/compose/editor_card.h"
#include "ui/compose/post_text_edit.h"
#include "ui/shell/text_scale.h"
#include "ui/shell/tolvara_app.h"
#include "widgets/live_window_scale.h"
#include "widgets/toast.h"
#include "widgets/ui_zoom.h"

namespace tolvara {
namespace {

using testing_support::waitUntil;

TEST(StartupZoom, StoredZoomIsReadAndValidated) {
  struct Case {
    const char* content;  // none: no file
    double zoom;
  };
  const Case cases[] = {
      {nullptr, 1.0},
      {"{\"uiZoom\": 1.25}", 1.25},
      {"{\"uiZoom\": 7}", 3.0},
      {"{\"uiZoom\": \"big\"}", 1.0},
      {"{}", 1.0},
      {"[1, 2]", 1.0},
      {"not json at all", 1.0},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    if (c.content) {
      std::ofstream out(std::filesystem::path(folder.path().toStdString()) / "settings.json");
      out << c.content;
    }
    EXPECT_DOUBLE_EQ(storedInterfaceZoom(folder.path().toStdString()), c.zoom)
        << (c.content ? c.content : "no file");
  }
}

// A window with two buttons stacked, 600 by 400 at the desktop's scale.
struct ScaledWindow {
  ScaledWindow() {
    auto* layout = new QVBoxLayout(&window);
    first = new QPushButton(QStringLiteral("First"), &window);
    second = new QPushButton(QStringLiteral("Second"), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    QObject::connect(first, &QPushButton::clicked, [this] { clicked.push_back("first"); });
    QObject::connect(second, &QPushButton::clicked, [this] { clicked.push_back("second"); });
    window.resize(600, 400);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    desktop = window.windowHandle()->devicePixelRatio();
    deviceSize = nativeGeometry().size();
    margins = window.width() - second->width();
  }
  ~ScaledWindow() { setLiveWindowScale(1.0); }

  QRect nativeGeometry() { return window.windowHandle()->handle()->geometry(); }
  // A click the way the window system delivers it: in the window's device pixels.
  void clickAtDevicePixel(QPointF local) {
    QWindow* handle = window.windowHandle();
    const QPointF global = local + QPointF(nativeGeometry().topLeft());
    for (const auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
          handle, local, global, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
          Qt::LeftButton, type);
  }
  QPointF centreInDevicePixels(QWidget* widget, double scale) {
    return QPointF(widget->mapTo(&window, widget->rect().center())) * scale;
  }

  QWidget window;
  QPushButton* first;
  QPushButton* second;
  std::vector<std::string> clicked;
  double desktop = 1;
  QSize deviceSize;
  int margins = 0;
};

// QT_SCALE_FACTOR set by the user stays under the zoom (ctest runs these once with it set).
double userScaleFactor() {
  bool ok = false;
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  return ok && factor > 0 ? factor : 1.0;
}

TEST(LiveWindowScale, RaisesThePixelRatioShrinksTheLogicalSizeAndClicksLandWhereDrawn) {
  ScaledWindow f;
  EXPECT_DOUBLE_EQ(f.desktop, userScaleFactor());
  for (const double zoom : {1.5, 0.67, 3.0, 1.0}) {
    setLiveWindowScale(zoom);
    QApplication::processEvents();
    const double scale = f.desktop * zoom;
    EXPECT_DOUBLE_EQ(liveWindowScale(), zoom);
    EXPECT_DOUBLE_EQ(f.window.windowHandle()->devicePixelRatio(), scale) << zoom;
    EXPECT_NEAR(f.window.devicePixelRatioF(), scale, 1e-4) << zoom;  // passes through an int
    // Same size on the screen, fewer (or more) logical pixels laid out inside it.
    EXPECT_EQ(f.nativeGeometry().size(), f.deviceSize) << zoom;
    EXPECT_EQ(f.window.width(), qRound(f.deviceSize.width() / scale)) << zoom;
    EXPECT_EQ(f.second->width(), f.window.width() - f.margins) << zoom;
    const QImage drawn = f.window.grab().toImage();
    EXPECT_NEAR(drawn.width(), f.deviceSize.width(), 2) << zoom;
    for (QPushButton* button : {f.second, f.first}) {
      f.clicked.clear();
      f.clickAtDevicePixel(f.centreInDevicePixels(button, scale));
      EXPECT_EQ(f.clicked, std::vector<std::string>{button == f.first ? "first" : "second"})
          << zoom;
    }
  }
}

// Qt's widgets leave parts of a window unpainted below one device pixel per logical pixel: the
// lowest zoom is the desktop's, whatever zoom is in force.
TEST(LiveWindowScale, LowestZoomKeepsOneDevicePixelPerLogicalPixel) {
  ScaledWindow f;
  const double expected = f.desktop >= 2.0 ? 0.5 : 1.0;
  for (const double zoom : {1.0, 1.5, 3.0}) {
    setLiveWindowScale(zoom);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(lowestZoom(), expected) << zoom;
    EXPECT_DOUBLE_EQ(zoomInForce(0.5), expected) << zoom;
  }
  setLiveWindowScale(1.0);
}

TEST(LiveWindowScale, ResizingKeepsTheScale) {
  ScaledWindow f;
  setLiveWindowScale(1.5);
  const double scale = f.desktop * 1.5;
  // The user drags the window larger: the window system reports device pixels.
  const QRect larger(f.nativeGeometry().topLeft(), QSize(900, 600) * f.desktop);
  QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
      f.window.windowHandle(), larger);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(f.window.windowHandle()->devicePixelRatio(), scale);
  EXPECT_EQ(f.window.width(), qRound(900 * f.desktop / scale));
  // The application resizes it itself, in logical pixels.
  f.window.resize(500, 300);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(f.window.windowHandle()->devicePixelRatio(), scale);
  EXPECT_EQ(f.nativeGeometry().size(), QSize(750, 450) * f.desktop);
  f.clickAtDevicePixel(f.centreInDevicePixels(f.second, scale));
  EXPECT_EQ(f.clicked, std::vector<std::string>{"second"});
  // Back to 100 %: the window keeps its size on screen and lays out at it.
  setLiveWindowScale(1.0);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(f.window.windowHandle()->devicePixelRatio(), f.desktop);
  EXPECT_EQ(f.window.size(), QSize(750, 450));
}

TEST(LiveWindowScale, WindowRectOfIsWhereTheControlIsDrawn) {
  ScaledWindow f;
  for (const double zoom : {1.0, 1.5, 0.5}) {
    setLiveWindowScale(zoom);
    QApplication::processEvents();
    const QRectF rect = windowRectOf(f.second);
    EXPECT_EQ(rect, QRectF(QPointF(f.second->mapTo(&f.window, QPoint(0, 0))) * zoom,
                           QSizeF(f.second->size()) * zoom))
        << zoom;
    // A popup anchored there in the desktop's unzoomed pixels sits on the control.
    f.clicked.clear();
    f.clickAtDevicePixel(rect.center() * f.desktop);
    EXPECT_EQ(f.clicked, std::vector<std::string>{"second"}) << zoom;
  }
}

TEST(LiveWindowScale, HoverFollowsWhatIsUnderThePointerAfterAZoom) {
  ScaledWindow f;
  // The buttons sit at the top and the pointer rests near the bottom of the lower one: at 200 %
  // everything is drawn twice as large, and the upper button reaches down under the pointer.
  f.window.layout()->setAlignment(Qt::AlignTop);
  QApplication::processEvents();
  const QPoint spot = f.second->mapToGlobal(QPoint(f.second->width() / 2, f.second->height() - 3));
  QCursor::setPos(spot);
  ASSERT_TRUE(waitUntil([&] { return f.second->underMouse(); }));
  for (const auto& [zoom, over] :
       std::vector<std::pair<double, QPushButton*>>{{2.0, f.first}, {1.0, f.second}}) {
    setLiveWindowScale(zoom);
    QApplication::processEvents();
    const QPoint now = QCursor::pos();
    for (QPushButton* button : {f.first, f.second})
      EXPECT_EQ(button->underMouse(), button->rect().contains(button->mapFromGlobal(now)))
          << zoom << (button == f.first ? " first" : " second");
    EXPECT_TRUE(over->underMouse()) << zoom;
  }
}

TEST(TextScaleRules, CombinedScalerTable) {
  struct Case {
    LinearTextScaler base;
    double factor;
    double fontSize, scaled, linear;
    const char* text;
  };
  const Case cases[] = {
      {{1.0}, 1.5, 14, 21, 1.5, "combined (linear (1x) × 1.5)"},
      {{1.25}, 2.0, 12, 30, 2.5, "combined (linear (1.25x) × 2)"},
      {{2.0}, 0.5, 15, 15, 1.0, "combined (linear (2x) × 0.5)"},
  };
  for (const Case& c : cases) {
    const CombinedTextScaler scaler(c.base, c.factor);
    EXPECT_DOUBLE_EQ(scaler.scale(c.fontSize), c.scaled) << c.text;
    EXPECT_DOUBLE_EQ(scaler.linearFactor(), c.linear) << c.text;
    EXPECT_EQ(scaler.toString(), c.text);
  }
  EXPECT_EQ(CombinedTextScaler({1.25}, 2.0), CombinedTextScaler({1.25}, 2.0));
  EXPECT_NE(CombinedTextScaler({1.25}, 2.0), CombinedTextScaler({1.0}, 2.0));
  EXPECT_NE(CombinedTextScaler({1.25}, 2.0), CombinedTextScaler({1.25}, 2.5));

  // At 1.0 the child keeps its text as it is; otherwise the desktop's scaler (none here: a
  // linear 1.0) comes first.
  EXPECT_FALSE(TextScale{1.0}.scalerFor(LinearTextScaler{1.5}));
  EXPECT_EQ(TextScale{2.0}.scalerFor(std::nullopt), CombinedTextScaler({1.0}, 2.0));
  EXPECT_EQ(TextScale{2.0}.scalerFor(LinearTextScaler{1.5}), CombinedTextScaler({1.5}, 2.0));
  QWidget child;
  QFont font = child.font();
  font.setPixelSize(13);
  child.setFont(font);
  EXPECT_EQ(TextScale{1.0}.wrap(&child), &child);
  EXPECT_EQ(child.font().pixelSize(), 13);
  TextScale{2.0}.wrap(&child);
  EXPECT_EQ(child.font().pixelSize(), 26);
}

double windowScale(QWidget* widget) {
  return widget->window()->windowHandle()->devicePixelRatio();
}

TEST(InterfaceZoomInTheApp, KeysZoomTheWindowAtOnceAndStoreTheZoom) {
  testing_support::AppFrameFixture f;
  ASSERT_NE(f.app->zoom(), nullptr);
  const double desktop = windowScale(f.app);
  const int deviceWidth = qRound(f.app->width() * desktop);
  f.press(Qt::Key_Equal);
  ASSERT_TRUE(waitUntil([&] { return f.services->settingsNotifier()->state().uiZoom == 1.1; }));
  EXPECT_DOUBLE_EQ(windowScale(f.app), desktop * 1.1);
  EXPECT_EQ(f.app->width(), qRound(deviceWidth / (desktop * 1.1)));
  EXPECT_EQ(f.app->zoom()->label()->text(), "110%");
  EXPECT_FALSE(ToastHost::of(f.app)->showing());
  f.press(Qt::Key_Plus);
  f.press(Qt::Key_Plus);
  f.press(Qt::Key_Minus);
  ASSERT_TRUE(waitUntil([&] { return f.services->settingsNotifier()->state().uiZoom == 1.25; }));
  EXPECT_DOUBLE_EQ(windowScale(f.app), desktop * 1.25);
  f.press(Qt::Key_0);
  ASSERT_TRUE(waitUntil([&] { return f.services->settingsNotifier()->state().uiZoom == 1.0; }));
  EXPECT_DOUBLE_EQ(windowScale(f.app), desktop);
  EXPECT_EQ(f.app->width(), qRound(deviceWidth / desktop));
}

TEST(InterfaceZoomInTheApp, AZoomSetElsewhereIsAppliedWithoutBeingReportedBack) {
  testing_support::AppFrameFixture f;
  const double desktop = windowScale(f.app);
  int reported = 0;
  QObject::connect(f.app->zoom(), &UiZoom::zoomChanged, f.app, [&] { ++reported; });
  int saves = 0;
  QObject::connect(f.services->settingsNotifier(), &SettingsNotifier::changed, f.app,
                   [&] { ++saves; });
  f.services->settingsNotifier()->update(
      [](const AppSettings& s) {
        AppSettings next = s;
        next.uiZoom = 1.5;
        return next;
      },
      [](const std::optional<QString>&) {});
  ASSERT_TRUE(waitUntil([&] { return f.app->zoom()->zoom() == 1.5; }));
  QTest::qWait(50);
  EXPECT_DOUBLE_EQ(windowScale(f.app), desktop * 1.5);
  EXPECT_EQ(reported, 1);
  EXPECT_EQ(saves, 1);  // the frame did not store it a second time
  // Turned off, the window shows at the desktop's scale; on again, at the zoom.
  f.app->zoom()->setEnabled(false);
  EXPECT_DOUBLE_EQ(windowScale(f.app), desktop);
  f.app->zoom()->setEnabled(true);
  EXPECT_DOUBLE_EQ(windowScale(f.app), desktop * 1.5);
}

TEST(InterfaceZoomInTheApp, TheWindowsGetTheirScaleBackWhenTheFrameGoesAway) {
  QWidget other;
  other.resize(300, 200);
  other.show();
  const double desktop = other.windowHandle()->devicePixelRatio();
  {
    testing_support::AppFrameFixture f;
    f.app->zoom()->setZoomFromOutside(2.0);
    EXPECT_DOUBLE_EQ(other.windowHandle()->devicePixelRatio(), desktop * 2.0);
  }
  EXPECT_DOUBLE_EQ(other.windowHandle()->devicePixelRatio(), desktop);
  EXPECT_DOUBLE_EQ(liveWindowScale(), 1.0);
}

TEST(InterfaceZoomInTheApp, LabelSitsCentredAtTheTopAndFadesAway) {
  testing_support::AppFrameFixture f;
  f.press(Qt::Key_Equal);
  f.press(Qt::Key_Equal);
  f.press(Qt::Key_Equal);
  QLabel* label = f.app->zoom()->label();
  EXPECT_EQ(label->text(), "150%");
  ASSERT_TRUE(label->isVisible());
  EXPECT_EQ(label->y(), 16);
  EXPECT_NEAR(label->x() + label->width() / 2.0, f.app->width() / 2.0, 1.0);
  EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(label->font().weight(), QFont::DemiBold);
  // Padding of 14 by 7 around the text.
  const QSize text = label->fontMetrics().size(0, label->text());
  EXPECT_GE(label->width(), text.width() + 28);
  EXPECT_GE(label->height(), text.height() + 14);
  // Still there 1 s after the last step, gone after 1.2 s and the 160 ms fade.
  QTest::qWait(1000);
  EXPECT_TRUE(label->isVisible());
  EXPECT_TRUE(waitUntil([&] { return !label->isVisible(); }));
}

// Screenshots for a person to look at: the compose screen in the whole frame at 150 %.
TEST(InterfaceZoomScreenshots, ComposeAt150PercentLightAndDark) {
  const QString folder = testing_support::screenshotFolder();
  for (const bool dark : {false, true}) {
    for (const int width : {720, 1180}) {
      testing_support::AppFrameFixture f;
      bool saved = false;
      f.services->settingsNotifier()->update(
          [dark](const AppSettings& s) {
            AppSettings next = s;
            next.themeMode = dark ? ThemeModeSetting::dark : ThemeModeSetting::light;
            return next;
          },
          [&](const std::optional<QString>&) { saved = true; });
      ASSERT_TRUE(waitUntil([&] { return saved; }));
      const double desktop = windowScale(f.app);
      // Zoomed first: the window then shrinks on screen through the narrower layouts, as a
      // user would drag it.
      f.app->zoom()->setZoomFromOutside(1.5);
      f.app->resize(qRound(width / 1.5), 600);
      QApplication::processEvents();
      auto* compose = f.app->findChild<ComposeScreen*>();
      ASSERT_NE(compose, nullptr);
      compose->editor()->textEdit()->insertPlainText(
          "Spring release is out! Threads, scheduling and per-network versions in one place. "
          "Read more at https://tolvara.app/blog/spring #release");
      QTest::qWait(300);
      const QImage shot = f.app->grab().toImage();
      EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), desktop * 1.5);
      // At least the width asked for: the screens' own minimum widths may hold it wider.
      EXPECT_GE(shot.width(), width * desktop - 2);
      const QString path = QDir(folder).absoluteFilePath(
          QStringLiteral("zoom150-compose-%1-%2.png").arg(dark ? "dark" : "light").arg(width));
      EXPECT_TRUE(shot.save(path));
      std::printf("screenshot: %s\n", qPrintable(path));
    }
  }
  TolvaraApp::applyTheme(AppSettings{});
}

}  // namespace
}  // namespace tolvara
