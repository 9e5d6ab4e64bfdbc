// "Appearance": theme, accent, the navigation bar's colour and see-through style, corners,
// density, lines, a background picture, compact previews and the zoom. The theme, the backdrop
// and the zoom of the frame follow the settings as soon as they are stored.
#include <QBoxLayout>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <algorithm>
#include <cmath>

#include "platform/app_storage.h"
#include "platform/media_library.h"
#include "state/app_services.h"
#include "state/background.h"
#include "theme/accent_choice.h"
#include "theme/color_math.h"
#include "theme/style_roles.h"
#include "theme/theme.h"
#include "theme/themed_style.h"
#include "ui/settings/color_choice_dialog.h"
#include "ui/settings/settings_screen.h"
#include "ui/settings/settings_sections.h"
#include "util/enum_names.h"
#include "widgets/backdrop_picture.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/toast.h"
#include "widgets/ui_zoom.h"

namespace tolvara {

namespace {

void colour(QLabel* label, const QColor& c) {
  setTextColour(label, c);
}

// A filled dot of a colour, with a thin outline so white shows on white; without a colour of its
// own, the page colour of the theme in force.
class ColorDot : public QWidget {
 public:
  ColorDot(std::optional<QColor> c, int size, QWidget* parent) : QWidget(parent), colour_(c) {
    setFixedSize(size, size);
    connect(&ThemeHost::instance(), &ThemeHost::changed, this, qOverload<>(&QWidget::update));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(currentTheme().tl.borderStrong, 1));
    p.setBrush(colour_.value_or(currentTheme().tl.background));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  std::optional<QColor> colour_;
};

// The colour in use as a dot and its name, then "Custom color…". No colour: the page colour.
QWidget* colorInUse(const QString& key, std::optional<QColor> shown, const QString& label,
                    std::function<void()> custom) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new ColorDot(shown, 22, box));
  auto* name = new QLabel(label, box);
  name->setObjectName(key + QStringLiteral("-label"));
  name->setFont(currentTheme().text.labelLarge.font());
  colour(name, currentTheme().tl.text);
  row->addWidget(name);
  auto* button = makeTextButton(QStringLiteral("Custom color\u2026"), TlIcon::palette, box);
  button->setObjectName(key + QStringLiteral("-custom"));
  QObject::connect(button, &QPushButton::clicked, box, std::move(custom));
  row->addWidget(button);
  row->addStretch(1);
  return box;
}

// One labelled slider line: label 52 wide, the slider, the value 44 wide on the right. The
// value is written when the user lets go (or with each key step), so a drag is not rebuilt
// under the pointer.
QWidget* sliderLine(const QString& key, const QString& label, int steps, int position,
                    std::function<QString(int)> valueText, std::function<void(int)> write) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  const TlColors& tl = currentTheme().tl;
  auto* name = new QLabel(label, box);
  name->setFixedWidth(52);
  name->setFont(currentTheme().text.labelLarge.font());
  colour(name, tl.text);
  row->addWidget(name);
  auto* slider = new QSlider(Qt::Horizontal, box);
  slider->setObjectName(key);
  slider->setRange(0, steps);
  slider->setValue(position);
  slider->setPageStep(1);
  row->addWidget(slider, 1);
  auto* value = new QLabel(valueText(position), box);
  value->setObjectName(key + QStringLiteral("-value"));
  value->setFixedWidth(44);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  value->setFont(currentTheme().text.labelLarge.font());
  colour(value, tl.textMuted);
  row->addWidget(value);
  QObject::connect(slider, &QSlider::valueChanged, box, [slider, value, valueText, write](int v) {
    value->setText(valueText(v));
    if (!slider->isSliderDown()) write(v);
  });
  QObject::connect(slider, &QSlider::sliderReleased, box,
                   [slider, write] { write(slider->value()); });
  return box;
}

QString percent(double fraction) {
  return QString::number(std::lround(fraction * 100)) + QStringLiteral("%");
}

QString blurText(int v) {
  return v == 0 ? QStringLiteral("Off") : QString::number(v);
}

double toTwentieth(int step) {
  return step / 20.0;
}

// A strip in the navigation colours derived from the picked colour.
class ChromePreview : public QWidget {
 public:
  ChromePreview(const TlColors& derived, const QColor& picked, QWidget* parent = nullptr)
      : QWidget(parent), colors_(derived) {
    setObjectName(QStringLiteral("chrome-preview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    strip_ = new QWidget(this);
    strip_->setFixedHeight(48);
    column->addWidget(strip_);
    if (derived.chrome.rgb() != picked.rgb()) {
      auto* note = new QLabel(QStringLiteral("Adjusted a little so the labels stay readable."));
      note->setObjectName(QStringLiteral("chrome-preview-adjusted"));
      note->setWordWrap(true);
      note->setFont(currentTheme().text.bodySmall.font());
      colour(note, currentTheme().tl.textMuted);
      column->addWidget(note);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(strip_->geometry());
    const double r = Radii::circular(10);
    p.setPen(Qt::NoPen);
    p.setBrush(colors_.chrome);
    p.drawRoundedRect(box, r, r);
    QFont font = currentTheme().text.labelLarge.font();
    p.setFont(font);
    const QFontMetrics metrics(font);
    double x = box.left() + 10;
    const QStringList labels{QStringLiteral("Compose"), QStringLiteral("Queue"),
                             QStringLiteral("Activity")};
    for (int i = 0; i < labels.size(); ++i) {
      const double w = metrics.horizontalAdvance(labels[i]) + 24;
      const QRectF pill(x, box.center().y() - 14, w, 28);
      if (i == 0) {
        p.setBrush(colors_.chromeIndicator);
        p.drawRoundedRect(pill, Radii::circular(14), Radii::circular(14));
      }
      p.setPen(i == 0 ? colors_.onChromeIndicator : colors_.chromeText);
      p.drawText(pill, Qt::AlignCenter, labels[i]);
      p.setPen(Qt::NoPen);
      x += w + 6;
    }
  }

 private:
  TlColors colors_;
  QWidget* strip_;
};

// The accent preview: a chip in the adjusted shade and words in the link shade.
QWidget* accentPreview(quint32 picked) {
  const QColor chosen = QColor::fromRgba(picked);
  const AccentShades shades = accentShadesOf(chosen);
  const bool dark = currentTheme().tl.isDark;
  const QColor button = dark ? shades.onDark : shades.onLight;
  const QColor link = dark ? shades.onDark : shades.onLight;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("accent-preview"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* chip = new QLabel(QStringLiteral("Button"), box);
  chip->setFont(currentTheme().text.labelLarge.font());
  chip->setStyleSheet(QStringLiteral("background: %1; color: #FFFFFF; border-radius: %2px;"
                                     " padding: 4px 12px;")
                          .arg(hexColor(button))
                          .arg(static_cast<int>(Radii::circular(12))));
  row->addWidget(chip);
  auto* words = new QLabel(QStringLiteral("Link text"), box);
  words->setFont(currentTheme().text.bodyMedium.font());
  colour(words, link);
  row->addWidget(words);
  row->addStretch(1);
  column->addLayout(row);
  if (button.rgb() != chosen.rgb() || link.rgb() != chosen.rgb()) {
    auto* note = new QLabel(
        QStringLiteral("Adjusted a little so text on it and beside it stays readable."), box);
    note->setObjectName(QStringLiteral("accent-preview-adjusted"));
    note->setWordWrap(true);
    note->setFont(currentTheme().text.bodySmall.font());
    colour(note, currentTheme().tl.textMuted);
    column->addWidget(note);
  }
  return box;
}

// Segmented buttons with an icon on each segment, inked for the segment's state in the theme in
// force. Every press reaches `chosen`, which compares with the setting itself: the theme row is
// not built again when the theme changes, so a value known when it was built goes stale.
QWidget* iconSegments(const QString& key,
                      const std::vector<std::tuple<std::string, QString, TlIcon>>& segments,
                      const std::string& current, std::function<void(const std::string&)> chosen) {
  std::vector<std::pair<std::string, QString>> plain;
  for (const auto& [value, label, icon] : segments) plain.emplace_back(value, label);
  QWidget* box = makeSegments(key, plain, {}, std::move(chosen));
  std::vector<std::pair<QPushButton*, TlIcon>> inked;
  for (const auto& [value, label, icon] : segments) {
    auto* button =
        box->findChild<QPushButton*>(key + QLatin1Char('-') + QString::fromStdString(value));
    if (!button) continue;
    button->setChecked(value == current);
    button->setIconSize(QSize(16, 16));
    inked.emplace_back(button, icon);
  }
  const auto ink = [inked] {
    const TlColors& tl = currentTheme().tl;
    for (const auto& [button, icon] : inked)
      button->setIcon(iconOf(icon, 16, button->isChecked() ? tl.onAccent : tl.text));
  };
  onThemeChange(box, ink);
  for (const auto& [button, icon] : inked)
    QObject::connect(button, &QPushButton::toggled, box, ink);
  return box;
}

class AppearanceSection : public SettingsPageSection {
 public:
  explicit AppearanceSection(SettingsContext& c)
      : SettingsPageSection(c, QStringLiteral("Appearance"), TlIcon::contrast) {}

 protected:
  void build() override {
    const AppSettings& s = ctx_.settings();

    addRow(new SettingRow(QStringLiteral("Theme"), {},
                          iconSegments(QStringLiteral("themeMode"),
                                       {{"system", QStringLiteral("System"), TlIcon::desktop},
                                        {"light", QStringLiteral("Light"), TlIcon::sun},
                                        {"dark", QStringLiteral("Dark"), TlIcon::moon}},
                                       enumNameString(s.themeMode), [this](const std::string& v) {
                                         const auto mode =
                                             enumFromNameOr(v, ThemeModeSetting::system);
                                         if (mode == ctx_.settings().themeMode) return;
                                         AppSettings::Changes c;
                                         c.themeMode = mode;
                                         ctx_.changes(this, c);
                                       })));

    addRow(accentRow(s));
    addChromeRows(s);

    addRow(new SettingRow(
        QStringLiteral("Corners"),
        QStringLiteral("Square makes every corner sharp: cards, buttons, menus and pictures."),
        iconSegments(QStringLiteral("cornerStyle"),
                     {{"rounded", QStringLiteral("Rounded"), TlIcon::circle},
                      {"square", QStringLiteral("Square"), TlIcon::squareShape}},
                     enumNameString(s.cornerStyle), [this](const std::string& v) {
                       const auto style = enumFromNameOr(v, CornerStyle::rounded);
                       if (style == ctx_.settings().cornerStyle) return;
                       AppSettings::Changes c;
                       c.cornerStyle = style;
                       ctx_.changes(this, c);
                     })));
    addRow(new SettingRow(
        QStringLiteral("Density"),
        QStringLiteral("Compact puts less space around things, so more fits on the screen."),
        makeSegments(QStringLiteral("interfaceDensity"),
                     {{"comfortable", QStringLiteral("Comfortable")},
                      {"compact", QStringLiteral("Compact")}},
                     enumNameString(s.interfaceDensity), [this](const std::string& v) {
                       AppSettings::Changes c;
                       c.interfaceDensity = enumFromNameOr(v, InterfaceDensity::comfortable);
                       ctx_.changes(this, c);
                     })));
    auto* seamless = new SettingSwitch(
        QStringLiteral("Seamless"),
        QStringLiteral("No lines around cards, panels, menus and dialogs. Text fields, buttons "
                       "and selected items keep theirs."),
        s.seamlessSurfaces, [this](bool v) {
          AppSettings::Changes c;
          c.seamlessSurfaces = v;
          ctx_.changes(this, c);
        });
    seamless->setObjectName(QStringLiteral("seamlessSurfaces"));
    addRow(seamless);

    addRow(backgroundRow(s));

    auto* compact = new SettingSwitch(
        QStringLiteral("Compact previews"),
        QStringLiteral("Smaller preview cards in the composer, so more of them fit on the "
                       "screen."),
        s.compactPreviews, [this](bool v) {
          AppSettings::Changes c;
          c.compactPreviews = v;
          ctx_.changes(this, c);
        });
    compact->setObjectName(QStringLiteral("compactPreviews"));
    addRow(compact);

    addRow(zoomRow(s));
  }

 private:
  std::optional<quint32> chooseColor(const ColorChoiceRequest& request) {
    if (ctx_.hooks.chooseColor) return ctx_.hooks.chooseColor(this, request);
    return runColorChoiceDialog(this, request);
  }

  ColorChoiceRequest chromeColorRequest(std::optional<quint32> current) const {
    ColorChoiceRequest r;
    r.title = QStringLiteral("Navigation bar color");
    r.message = QStringLiteral(
        "Pick a color on the wheel or below it, or type its hex code. TOLVARA darkens it where "
        "needed so the labels stay readable.");
    r.initial = current;
    r.swatches = navigationChromeSwatches();
    r.preview = [](quint32 picked) -> QWidget* {
      const QColor c = QColor::fromRgba(picked);
      return new ChromePreview(currentTheme().tl.withColorChrome(c), c);
    };
    return r;
  }

  ColorChoiceRequest chromeTintRequest(std::optional<quint32> current) const {
    ColorChoiceRequest r;
    r.title = QStringLiteral("See-through tint");
    r.message = QStringLiteral(
        "The color over what shows through the navigation bar, in place of the page color. "
        "TOLVARA softens it where needed so the labels stay readable.");
    r.initial = current;
    r.swatches = accentSwatches();
    r.resetLabel = QStringLiteral("Use the page color");
    r.preview = [](quint32 picked) -> QWidget* {
      const QColor c = QColor::fromRgba(picked);
      TlColors derived = currentTheme().tl;
      derived.chrome = derived.seeThroughTint(c);
      derived.chromeText = readableOn(derived.chrome);
      derived.chromeIndicator = derived.accent;
      derived.onChromeIndicator = readableOn(derived.accent);
      return new ChromePreview(derived, c);
    };
    return r;
  }

  SettingRow* accentRow(const AppSettings& s) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("accent"));
    auto* flow = new FlowLayout(box, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto choose = [this](AccentChoice choice, std::optional<quint32> custom) {
      AppSettings::Changes c;
      c.accent = choice;
      if (custom) c.customAccentColor = static_cast<std::int64_t>(*custom);
      ctx_.changes(this, c);
    };
    // Each preset in the shade the theme in force gives it.
    const auto shade = [](AccentChoice choice) {
      const AccentShades shades = accentShades(choice);
      return (currentTheme().tl.isDark ? shades.onDark : shades.onLight).rgba();
    };
    for (const AccentChoice choice : accentPresets()) {
      auto* swatch = new ColorSwatch(shade(choice), box);
      followThemeChanges(swatch, [swatch, shade, choice] { swatch->setArgb(shade(choice)); });
      swatch->setRingWhenChosen(true);
      swatch->setLabel(accentLabel(choice));
      swatch->setChosen(s.accent == choice);
      swatch->setObjectName(QStringLiteral("accent-") +
                            QString::fromStdString(enumNameString(choice)));
      connect(swatch, &QAbstractButton::clicked, this, [choose, choice, current = s.accent] {
        if (current != choice) choose(choice, std::nullopt);
      });
      flow->addWidget(swatch);
    }
    if (s.customAccentColor) {
      const auto argb = static_cast<quint32>(*s.customAccentColor) | 0xFF000000u;
      auto* swatch = new ColorSwatch(argb, box);
      swatch->setRingWhenChosen(true);
      swatch->setLabel(QStringLiteral("Your color (") + hexColor(QColor::fromRgba(argb)) +
                       QStringLiteral(")"));
      swatch->setChosen(s.accent == AccentChoice::custom);
      swatch->setObjectName(QStringLiteral("accent-custom"));
      connect(swatch, &QAbstractButton::clicked, this, [choose, current = s.accent] {
        if (current != AccentChoice::custom) choose(AccentChoice::custom, std::nullopt);
      });
      flow->addWidget(swatch);
    }
    auto* custom = makeTextButton(QStringLiteral("Custom color\u2026"), TlIcon::palette, box);
    custom->setObjectName(QStringLiteral("accent-custom-color"));
    connect(custom, &QPushButton::clicked, this, [this, choose] {
      const AppSettings& now = ctx_.settings();
      ColorChoiceRequest r;
      r.title = QStringLiteral("Your accent color");
      r.message = QStringLiteral(
          "Pick a color on the wheel or below it, or type its hex code. TOLVARA adjusts it "
          "where needed so text stays readable.");
      if (now.customAccentColor)
        r.initial = static_cast<quint32>(*now.customAccentColor) | 0xFF000000u;
      r.swatches = accentSwatches();
      r.preview = accentPreview;
      const auto picked = chooseColor(r);
      if (picked && *picked != 0) choose(AccentChoice::custom, *picked | 0xFF000000u);
    });
    flow->addWidget(custom);
    auto* row = new SettingRow(QStringLiteral("Accent color"),
                               QStringLiteral("Used for highlights and the main button."));
    row->setUnder(box);
    return row;
  }

  void addChromeRows(const AppSettings& s) {
    addRow(new SettingChoice(
        QStringLiteral("navigationChrome"), QStringLiteral("Navigation bar"),
        QStringLiteral("The sidebar, the rail beside the page and the bar along the bottom of "
                       "narrow windows."),
        enumNameString(s.navigationChrome),
        {{"brand", QStringLiteral("TOLVARA purple"), QStringLiteral("Deep purple in both themes.")},
         {"theme", QStringLiteral("Match the theme"),
          QStringLiteral("Light in the light theme, dark in the dark theme.")},
         {"accent", QStringLiteral("Your accent color"),
          QStringLiteral("The accent color chosen above.")},
         {"custom", QStringLiteral("Your own color"),
          QStringLiteral("Any color, picked on the color wheel. Labels stay readable.")},
         {"transparent", QStringLiteral("See-through"),
          QStringLiteral("Your background picture, or the page, shows through. Labels stay "
                         "readable.")}},
        [this](const std::string& v) {
          const auto style = enumFromNameOr(v, NavigationChromeStyle::brand);
          AppSettings::Changes c;
          c.navigationChrome = style;
          if (style == NavigationChromeStyle::custom && !ctx_.settings().navigationChromeColor) {
            const auto picked = chooseColor(chromeColorRequest(std::nullopt));
            if (!picked || *picked == 0) {
              // The radio moved on its own; show the style still in force.
              refresh();
              return;
            }
            c.navigationChromeColor = *picked;
          }
          ctx_.changes(this, c);
        }));

    if (s.navigationChrome == NavigationChromeStyle::custom) {
      const auto stored = s.navigationChromeColor;
      auto* row =
          new SettingRow(QStringLiteral("Navigation bar color"),
                         QStringLiteral("TOLVARA darkens it a little where the labels need it."),
                         colorInUse(QStringLiteral("navigationChromeColor"),
                                    QColor::fromRgba(stored.value_or(kBrandChromeColor)),
                                    stored ? hexColor(QColor::fromRgba(*stored))
                                           : QStringLiteral("TOLVARA purple"),
                                    [this, stored] {
                                      const auto picked = chooseColor(chromeColorRequest(stored));
                                      if (!picked || *picked == 0) return;
                                      AppSettings::Changes c;
                                      c.navigationChromeColor = *picked;
                                      ctx_.changes(this, c);
                                    }));
      row->setObjectName(QStringLiteral("navigation-chrome-color"));
      addRow(row);
    }

    if (s.navigationChrome == NavigationChromeStyle::transparent) {
      const bool picture = s.backgroundImagePath && !s.backgroundImagePath->empty();
      auto* row = new SettingRow(
          QStringLiteral("See-through navigation"),
          picture ? QStringLiteral("Opacity 0% shows all of your background picture. TOLVARA "
                                   "covers it more where the labels need it.")
                  : QStringLiteral("Opacity 0% shows the page color. Blur frosts a background "
                                   "picture, when you set one below."));
      row->setObjectName(QStringLiteral("see-through-navigation"));
      auto* block = new QWidget(row);
      auto* column = new QVBoxLayout(block);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(8);
      column->addWidget(sliderLine(
          QStringLiteral("navigationChromeOpacity"), QStringLiteral("Opacity"), 20,
          static_cast<int>(std::lround(s.navigationChromeOpacity * 20)),
          [](int v) { return percent(v / 20.0); },
          [this](int v) {
            const double next = std::clamp(toTwentieth(v), 0.0, 1.0);
            if (next == ctx_.settings().navigationChromeOpacity) return;
            AppSettings::Changes c;
            c.navigationChromeOpacity = next;
            ctx_.changes(this, c);
          }));
      if (picture)
        column->addWidget(sliderLine(
            QStringLiteral("navigationChromeBlur"), QStringLiteral("Blur"), 24,
            static_cast<int>(std::lround(s.navigationChromeBlur)), blurText, [this](int v) {
              const double next = std::clamp(static_cast<double>(v), 0.0, 24.0);
              if (next == ctx_.settings().navigationChromeBlur) return;
              AppSettings::Changes c;
              c.navigationChromeBlur = next;
              ctx_.changes(this, c);
            }));
      const auto tint = s.navigationChromeTint;
      auto* tintLine = new QWidget(block);
      auto* tintRow = new QHBoxLayout(tintLine);
      tintRow->setContentsMargins(0, 0, 0, 0);
      tintRow->setSpacing(8);
      auto* tintName = new QLabel(QStringLiteral("Tint"), tintLine);
      tintName->setFixedWidth(52);
      tintName->setFont(currentTheme().text.labelLarge.font());
      colour(tintName, currentTheme().tl.text);
      tintRow->addWidget(tintName);
      tintRow->addWidget(colorInUse(
          QStringLiteral("navigationChromeTint"),
          tint ? std::optional<QColor>(QColor::fromRgba(*tint)) : std::nullopt,
          tint ? hexColor(QColor::fromRgba(*tint)) : QStringLiteral("Page color"), [this, tint] {
            const auto picked = chooseColor(chromeTintRequest(tint));
            if (!picked) return;
            AppSettings::Changes c;
            if (*picked == 0)
              c.clearNavigationChromeTint = true;
            else
              c.navigationChromeTint = *picked;
            ctx_.changes(this, c);
          }));
      column->addWidget(tintLine);
      row->setUnder(block);
      addRow(row);
    }
  }

  SettingRow* backgroundRow(const AppSettings& s) {
    const bool picture = s.backgroundImagePath && !s.backgroundImagePath->empty();
    auto* row = new SettingRow(
        QStringLiteral("Background"),
        QStringLiteral("A picture of your own behind the pages, on this device only. TOLVARA "
                       "dims it as much as text needs to stay readable."));
    row->setObjectName(QStringLiteral("background"));
    auto* block = new QWidget(row);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QWidget* segments = makeSegments(
        QStringLiteral("backgroundImage"),
        {{"none", QStringLiteral("None")}, {"image", QStringLiteral("Image")}},
        picture ? "image" : "none",
        [this](const std::string& v) { v == "image" ? choosePicture() : removePicture(); });
    segments->setEnabled(!busy_);
    column->addWidget(segments, 0, Qt::AlignLeft);
    if (picture) {
      auto* line = new QWidget(block);
      auto* lineRow = new QHBoxLayout(line);
      lineRow->setContentsMargins(0, 0, 0, 0);
      lineRow->setSpacing(12);
      auto* thumb = new QLabel(line);
      thumb->setObjectName(QStringLiteral("background-thumbnail"));
      thumb->setAccessibleName(QStringLiteral("The background picture"));
      thumb->setFixedSize(72, 48);
      thumb->setPixmap(thumbnailOf(QString::fromStdString(*s.backgroundImagePath)));
      lineRow->addWidget(thumb);
      auto* another = makeOutlinedButton(QStringLiteral("Choose another"), TlIcon::photo, line);
      another->setObjectName(QStringLiteral("background-choose"));
      another->setEnabled(!busy_);
      connect(another, &QPushButton::clicked, this, [this] { choosePicture(); });
      lineRow->addWidget(another);
      auto* remove = makeTextButton(QStringLiteral("Remove"), std::nullopt, line);
      remove->setObjectName(QStringLiteral("background-remove"));
      remove->setEnabled(!busy_);
      connect(remove, &QPushButton::clicked, this, [this] { removePicture(); });
      lineRow->addWidget(remove);
      lineRow->addStretch(1);
      column->addWidget(line);
      column->addWidget(
          sliderLine(QStringLiteral("backgroundBlur"), QStringLiteral("Blur"), 40,
                     static_cast<int>(std::lround(s.backgroundBlur)), blurText, [this](int v) {
                       const double next = std::clamp(static_cast<double>(v), 0.0, 40.0);
                       if (next == ctx_.settings().backgroundBlur) return;
                       AppSettings::Changes c;
                       c.backgroundBlur = next;
                       ctx_.changes(this, c);
                     }));
      column->addWidget(sliderLine(
          QStringLiteral("backgroundDim"), QStringLiteral("Dim"), 20,
          static_cast<int>(std::lround(s.backgroundDim * 20)),
          [](int v) { return percent(v / 20.0); },
          [this](int v) {
            const double next = std::clamp(toTwentieth(v), 0.0, 1.0);
            if (next == ctx_.settings().backgroundDim) return;
            AppSettings::Changes c;
            c.backgroundDim = next;
            ctx_.changes(this, c);
          }));
    }
    row->setUnder(block);
    return row;
  }

  QPixmap thumbnailOf(const QString& path) const {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (full.isValid() && full.width() > 144)
      reader.setScaledSize(QSize(144, std::max(1, full.height() * 144 / full.width())));
    const QImage image = reader.read();
    QPixmap out(QSize(72, 48) * 2);
    out.setDevicePixelRatio(2);
    out.fill(Qt::transparent);
    if (image.isNull()) return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const double r = Radii::circular(10);
    clip.addRoundedRect(QRectF(0, 0, 72, 48), r, r);
    p.setClipPath(clip);
    const QSize scaled = image.size().scaled(QSize(72, 48), Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF((72 - scaled.width()) / 2.0, (48 - scaled.height()) / 2.0, scaled.width(),
                       scaled.height()),
                image);
    return out;
  }

  void setBusy(bool busy) {
    busy_ = busy;
    refresh();
  }

  void choosePicture() {
    if (busy_) return;
    setBusy(true);
    const QString title = QStringLiteral("Choose a background picture");
    const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("png"), QStringLiteral("webp"),
                                 QStringLiteral("gif"), QStringLiteral("bmp")};
    std::optional<QString> chosen;
    if (ctx_.hooks.chooseFile) {
      chosen = ctx_.hooks.chooseFile(this, title, extensions);
    } else {
      QStringList patterns;
      for (const auto& e : extensions) patterns << QStringLiteral("*.") + e;
      const QString path = QFileDialog::getOpenFileName(
          this, title, {},
          QStringLiteral("Pictures (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")"));
      if (!path.isEmpty()) chosen = path;
    }
    if (!chosen) {
      setBusy(false);
      return;
    }
    const QString path = *chosen;
    // The extension kept is the file's own when it looks like one.
    static const QRegularExpression extensionPattern(QStringLiteral("^[A-Za-z0-9]{1,5}$"));
    const QString name = QFileInfo(path).fileName();
    const int dot = static_cast<int>(name.lastIndexOf(QLatin1Char('.')));
    QString extension = dot >= 0 ? name.mid(dot + 1) : QString();
    if (!extensionPattern.match(extension).hasMatch()) extension = QStringLiteral("img");
    const std::filesystem::path root = ctx_.services.storage()->root();
    struct Saved {
      bool picture = false;
      std::string path;
    };
    QPointer<AppearanceSection> self(this);
    runInBackground(
        this,
        [path, extension, root]() -> Saved {
          QFile file(path);
          if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
          const QByteArray bytes = file.readAll();
          if (!isDecodablePicture(bytes)) return {};
          const auto saved =
              saveBackgroundImage(root, bytes.toStdString(), extension.toStdString());
          return {true, saved.string()};
        },
        [self, root](Saved saved) {
          if (!self) return;
          if (!saved.picture) {
            showToast(self, QStringLiteral("Choose a picture (JPEG, PNG, WebP, GIF or BMP)"),
                      TlIcon::error);
            self->setBusy(false);
            return;
          }
          const auto previous = self->ctx_.settings().backgroundImagePath;
          AppSettings::Changes c;
          c.backgroundImagePath = saved.path;
          // The new path is stored before the old file goes, so a failed delete leaves a
          // valid setting.
          self->ctx_.changes(self, c, [root, previous, path = saved.path] {
            if (previous && !previous->empty() && *previous != path)
              deleteBackgroundImage(root, *previous);
          });
          self->setBusy(false);
        },
        [self](std::exception_ptr error) {
          if (!self) return;
          showToast(self,
                    QStringLiteral("Could not use that picture: ") +
                        QString::fromStdString(describeError(error)),
                    TlIcon::error);
          self->setBusy(false);
        });
  }

  void removePicture() {
    const auto previous = ctx_.settings().backgroundImagePath;
    const std::filesystem::path root = ctx_.services.storage()->root();
    AppSettings::Changes c;
    c.clearBackgroundImage = true;
    ctx_.changes(this, c, [root, previous] {
      if (previous && !previous->empty()) deleteBackgroundImage(root, *previous);
    });
  }

  SettingRow* zoomRow(const AppSettings& s) {
    const double zoom = zoomInForce(s.uiZoom);
    const double lowest = lowestZoom();
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto write = [this](double next) {
      if (next == ctx_.settings().uiZoom) return;
      AppSettings::Changes c;
      c.uiZoom = next;
      ctx_.changes(this, c);
    };
    auto* out = new ToolButton(TlIcon::zoomOut, QStringLiteral("Zoom out"), 34, box);
    out->setObjectName(QStringLiteral("zoom-out"));
    out->setAccessibleName(QStringLiteral("Zoom out"));
    out->setEnabled(zoom > lowest + 1e-9);
    connect(out, &QAbstractButton::clicked, this,
            [write, zoom, lowest] { write(zoomOut(zoom, lowest)); });
    row->addWidget(out);
    auto* label = new QLabel(zoomLabel(zoom), box);
    label->setObjectName(QStringLiteral("zoom-label"));
    label->setFixedWidth(56);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(currentTheme().text.labelLarge.font());
    colour(label, currentTheme().tl.text);
    row->addWidget(label);
    auto* in = new ToolButton(TlIcon::zoomIn, QStringLiteral("Zoom in"), 34, box);
    in->setObjectName(QStringLiteral("zoom-in"));
    in->setAccessibleName(QStringLiteral("Zoom in"));
    in->setEnabled(zoom < 3.0 - 1e-9);
    connect(in, &QAbstractButton::clicked, this, [write, zoom] { write(zoomIn(zoom)); });
    row->addWidget(in);
    auto* reset = makeTextButton(QStringLiteral("Reset"), std::nullopt, box);
    reset->setObjectName(QStringLiteral("zoom-reset"));
    reset->setEnabled(std::abs(zoom - 1.0) > 1e-9);
    connect(reset, &QPushButton::clicked, this, [write] { write(1.0); });
    row->addWidget(reset);
    auto* zoomSetting = new SettingRow(
        QStringLiteral("Zoom"),
        QStringLiteral("Makes everything bigger or smaller on this computer. Shortcuts: Ctrl + "
                       "to zoom in, Ctrl \u2212 to zoom out, Ctrl 0 for 100%, or hold Ctrl and "
                       "turn the mouse wheel."),
        box);
    zoomSetting->setObjectName(QStringLiteral("uiZoom"));
    return zoomSetting;
  }

  bool busy_ = false;
};

}  // namespace

SettingsPageSection* makeAppearanceSection(SettingsContext& c) {
  return new AppearanceSection(c);
}

}  // namespace tolvara
