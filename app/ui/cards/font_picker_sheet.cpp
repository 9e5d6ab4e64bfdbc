#include "ui/cards/font_picker_sheet.h"

#include <QAccessible>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "media/text_card.h"
#include "media/text_card_font.h"
#include "platform/app_storage.h"
#include "state/app_services.h"
#include "state/background.h"
#include "state/font_downloads.h"
#include "state/providers.h"
#include "theme/color_math.h"
#include "theme/focus_ring.h"
#include "theme/theme.h"
#include "ui/cards/font_download_prompts.h"
#include "ui/sheets/sheet_dialog.h"
#include "values/future_watch.h"
#include "values/qt_text.h"
#include "widgets/buttons.h"
#include "widgets/failure_text.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_chain.h"
#include "widgets/host_window.h"
#include "widgets/plain_text.h"
#include "widgets/selection_marks.h"
#include "widgets/text_label.h"
#include "widgets/toast.h"

namespace tolvara {

namespace {

constexpr std::size_t kRowsPerStep = 40;  // rows made at once; more as the list scrolls down

const std::pair<const char*, const char*> kCatalogScripts[] = {
    {"latin", "Latin"},
    {"cyrillic", "Cyrillic"},
    {"greek", "Greek"},
    {"arabic", "Arabic"},
    {"hebrew", "Hebrew"},
    {"devanagari", "Devanagari"},
    {"thai", "Thai"},
    {"vietnamese", "Vietnamese"},
    {"japanese", "Japanese"},
    {"korean", "Korean"},
    {"chinese-simplified", "Chinese (simplified)"},
    {"chinese-traditional", "Chinese (traditional)"},
};
const char* const kCatalogCategories[] = {"sans-serif", "serif", "display", "handwriting",
                                          "monospace"};

const TextCardFont kBuiltInFonts[] = {TextCardFont::original,      TextCardFont::platform,
                                      TextCardFont::tiktokSans,    TextCardFont::instagramSans,
                                      TextCardFont::timesNewRoman, TextCardFont::arial};

QString builtInLabel(TextCardFont font) {
  switch (font) {
    case TextCardFont::original:
      return QStringLiteral("Inter");
    case TextCardFont::platform:
      return QStringLiteral("Each network's own");
    default:
      return qText(textCardFontLabel(font));
  }
}

QString lowered(const QString& text) {
  return text.toLower();
}

QFont interAt20() {
  PictureTextStyle style;
  style.families = {QStringLiteral("Inter")};
  style.size = 20;
  return style.font();
}

// One row of the list: the name drawn in its own font, a muted line under it, a check mark when
// it is the current font, and an optional control at the end.
class FontRow : public QAbstractButton {
 public:
  FontRow(QString label, QFont sample, QString subtitle, bool selected, QWidget* trailing,
          QWidget* parent)
      : QAbstractButton(parent),
        label_(std::move(label)),
        sample_(std::move(sample)),
        subtitle_(std::move(subtitle)) {
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(label_);
    setAccessibleDescription(subtitle_);
    // The name is drawn in the font it stands for; tests and tools read which one here.
    setProperty("sampleFamily", sample_.families().value(0, sample_.family()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addStretch(1);
    if (selected) {
      auto* mark = new QLabel(this);
      mark->setObjectName(QStringLiteral("font-row-check"));
      mark->setPixmap(iconPixmap(TlIcon::check, 20, currentTheme().tl.accent));
      mark->setAttribute(Qt::WA_TransparentForMouseEvents);
      row->addWidget(mark);
    }
    if (trailing) {
      trailing->setParent(this);
      row->addWidget(trailing);
    }
  }
  QSize sizeHint() const override {
    const int lines = static_cast<int>(std::ceil(20 * 1.25)) +
                      (subtitle_.isEmpty() ? 0 : QFontMetrics(subtitleFont()).height() + 2);
    return {240, std::max(lines, 34) + 16};
  }
  QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

 protected:
  void nextCheckState() override {}  // the selected state is the sheet's, not the click's
  void paintEvent(QPaintEvent*) override {
    const TlColors& tl = currentTheme().tl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = Radii::circular(10);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(tl.accentSoft);
      p.drawRoundedRect(box, r, r);
    } else if (underMouse() && isEnabled()) {
      p.setPen(Qt::NoPen);
      p.setBrush(tl.surfaceHover);
      p.drawRoundedRect(box, r, r);
    }
    // The text stops where the check mark and the control begin.
    int right = width() - 8;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
      if (child->isVisible()) right = std::min(right, child->x() - 8);
    const int textWidth = std::max(0, right - 8);
    const int lineHeight = static_cast<int>(std::ceil(20 * 1.25));
    const QFont subFont = subtitleFont();
    const int total = lineHeight + (subtitle_.isEmpty() ? 0 : QFontMetrics(subFont).height() + 2);
    int y = (height() - total) / 2;
    p.setFont(sample_);
    p.setPen(tl.text);
    p.drawText(QRect(8, y, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(sample_).elidedText(label_, Qt::ElideRight, textWidth));
    if (!subtitle_.isEmpty()) {
      y += lineHeight + 2;
      p.setFont(subFont);
      p.setPen(tl.textMuted);
      p.drawText(QRect(8, y, textWidth, QFontMetrics(subFont).height()),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 QFontMetrics(subFont).elidedText(subtitle_, Qt::ElideRight, textWidth));
    }
    paintFocusRingIfFocused(p, *this, r);
  }

 private:
  static QFont subtitleFont() { return currentTheme().text.bodySmall.font(); }

  QString label_;
  QFont sample_;
  QString subtitle_;
};

// A catalogue row asks for its preview only once it stayed 300 ms while the list was at rest, so
// flinging through the catalogue downloads nothing.
class CatalogPreviewTimer : public QObject {
 public:
  CatalogPreviewTimer(QWidget* row, const FontPickerSheet* sheet, FontDownloadsNotifier* fonts,
                      FontCatalogEntry entry)
      : QObject(row), sheet_(sheet), fonts_(fonts), entry_(std::move(entry)) {
    timer_.setSingleShot(true);
    timer_.setInterval(300);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (!sheet_) return;
      if (sheet_->scrolling()) {
        timer_.start();
        return;
      }
      (void)fonts_->requestPreview(entry_);
    });
    timer_.start();
  }

 private:
  QPointer<const FontPickerSheet> sheet_;
  QPointer<FontDownloadsNotifier> fonts_;
  FontCatalogEntry entry_;
  QTimer timer_;
};

}  // namespace

enum class FontEntryKind { header, builtIn, custom, downloaded, catalog, missing, catalogStatus };

struct FontPickerSheet::Entry {
  FontEntryKind kind = FontEntryKind::header;
  QString title{};  // header text
  TextCardFont font = TextCardFont::original;
  std::optional<CaptionFontReference> custom{};
  QString subtitle{};
  std::optional<DownloadedFont> downloaded{};
  std::optional<FontCatalogEntry> catalog{};
  // What a screen reader calls the row when its label alone is another row's too.
  QString accessibleName{};
};

FontPickerSheet::FontPickerSheet(AppServices& services, FontChoice current,
                                 std::optional<std::string> platformId, QString title, bool compact,
                                 QWidget* parent)
    : QWidget(parent),
      services_(services),
      current_(std::move(current)),
      platformId_(std::move(platformId)),
      compact_(compact) {
  setObjectName(QStringLiteral("font-picker-sheet"));
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  pickFile_ = [](QWidget* over) -> std::optional<QString> {
    const QString path =
        QFileDialog::getOpenFileName(over, QStringLiteral("Import a font file"), QString(),
                                     QStringLiteral("Fonts (*.ttf *.otf *.ttc *.otc)"));
    if (path.isEmpty()) return std::nullopt;
    return path;
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QVBoxLayout;
  header->setContentsMargins(24, 20, 16, 8);
  header->setSpacing(4);
  auto* heading = makeTextLabel(title, theme.text.titleLarge, tl.text, this);
  heading->setObjectName(QStringLiteral("font-picker-title"));
  header->addWidget(heading);
  subtitle_ = makeTextLabel(QString(), theme.text.bodyMedium, tl.textMuted, this);
  subtitle_->setObjectName(QStringLiteral("font-picker-subtitle"));
  header->addWidget(subtitle_);
  column->addLayout(header);

  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(24, 8, 24, 8);
  searchRow->setSpacing(8);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("font-search"));
  search_->setPlaceholderText(QStringLiteral("Search fonts"));
  search_->setAccessibleName(QStringLiteral("Search fonts"));
  search_->addAction(iconOf(TlIcon::search, 16, tl.textMuted), QLineEdit::LeadingPosition)
      ->setText(QStringLiteral("Search"));
  search_->setClearButtonEnabled(true);
  searchRow->addWidget(search_, 1);
  import_ = makeOutlinedButton(QString(), TlIcon::upload, this);
  import_->setObjectName(QStringLiteral("font-import"));
  searchRow->addWidget(import_);
  column->addLayout(searchRow);

  auto* findRow = new QHBoxLayout;
  findRow->setContentsMargins(16, 0, 24, 0);
  findMore_ = makeTextButton(QString(), TlIcon::download, this);
  findMore_->setObjectName(QStringLiteral("font-find-more"));
  findRow->addWidget(findMore_);
  findRow->addStretch(1);
  column->addLayout(findRow);

  lookingForInstalled_ = makeTextLabel(QStringLiteral("Looking for installed fonts…"),
                                       theme.text.bodySmall, tl.textMuted, this);
  lookingForInstalled_->setObjectName(QStringLiteral("font-looking"));
  lookingForInstalled_->setContentsMargins(24, 4, 24, 4);
  column->addWidget(lookingForInstalled_);

  noMatch_ = makeTextLabel(QString(), theme.text.bodyMedium, tl.textMuted, this);
  noMatch_->setObjectName(QStringLiteral("font-no-match"));
  noMatch_->setAlignment(Qt::AlignCenter);
  column->addWidget(noMatch_, 1);

  scroll_ = makeSheetScroll(this, QStringLiteral("font-list"));
  column->addWidget(scroll_, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1;").arg(hexColor(tl.divider)));
  column->addWidget(divider);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(24, 8, 24, 12);
  footer->addStretch(1);
  auto* cancel = makeTextButton(QStringLiteral("Cancel"), std::nullopt, this);
  cancel->setObjectName(QStringLiteral("font-picker-cancel"));
  footer->addWidget(cancel);
  column->addLayout(footer);

  rebuildSoon_.setSingleShot(true);
  rebuildSoon_.setInterval(0);
  connect(&rebuildSoon_, &QTimer::timeout, this, &FontPickerSheet::rebuild);
  // The list stops moving once no scroll came for a moment.
  scrollEnd_.setSingleShot(true);
  scrollEnd_.setInterval(150);
  connect(&scrollEnd_, &QTimer::timeout, this, [this] { scrolling_ = false; });
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    scrolling_ = true;
    scrollEnd_.start();
    // More rows as the end of the made ones comes near.
    if (built_ < shown_.size() && value >= scroll_->verticalScrollBar()->maximum() - 400)
      addRows(built_ + kRowsPerStep);
  });

  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  connect(import_, &QPushButton::clicked, this, &FontPickerSheet::importFont);
  connect(findMore_, &QPushButton::clicked, this, &FontPickerSheet::toggleCatalogView);
  connect(cancel, &QPushButton::clicked, this, [this] {
    closed_ = true;
    Q_EMIT cancelled();
  });
  connect(services_.fontDownloads(), &FontDownloadsNotifier::changed, this, [this] {
    // A font that arrived or went away changes the downloaded group.
    if (services_.fontDownloads()->state().installs.size() != shownInstalls_) loadDownloaded();
    shownInstalls_ = services_.fontDownloads()->state().installs.size();
    scheduleRebuild();
  });
  connect(services_.settingsNotifier(), &SettingsNotifier::changed, this,
          &FontPickerSheet::scheduleRebuild);

  // The rows are made again whenever a font arrives or the search changes, after Cancel was made:
  // Tab still goes from the search down the list to Cancel.
  keepFocusInLayoutOrder(this);

  loadOwnFonts();
  // Whether the current font is here decides if it is offered for download first.
  if (current_.custom) watchReadiness(*current_.custom);
  rebuild();
  // After the first frame: the catalogue, when downloads are on (nothing otherwise).
  QTimer::singleShot(0, this, [this] { openCatalog(false); });
}

FontPickerSheet::~FontPickerSheet() {
  closed_ = true;
}

bool FontPickerSheet::downloadsOffered() const {
  return services_.settingsNotifier()->state().fontDownloads != FontDownloadMode::off;
}

bool FontPickerSheet::downloadsAllowed() const {
  return services_.settingsNotifier()->state().fontDownloads == FontDownloadMode::on;
}

void FontPickerSheet::loadOwnFonts() {
  const std::filesystem::path dataDir = services_.storage()->root();
  runInBackground(
      this, [dataDir] { return loadImportedFonts(dataDir); },
      [this](std::vector<ImportedFont> fonts) {
        imported_ = std::move(fonts);
        scheduleRebuild();
      });
  QPointer<FontPickerSheet> self(this);
  whenFinished(CaptionFonts::instance().loadInstalledFonts(dataDir), this,
               [self](QFuture<InstalledFontCatalog> done) {
                 if (!self) return;
                 try {
                   self->installed_ = done.result();
                 } catch (...) {  // no installed fonts to offer this time
                   self->installed_ = InstalledFontCatalog{};
                 }
                 self->scheduleRebuild();
               });
  loadDownloaded();
}

void FontPickerSheet::loadDownloaded() {
  const std::filesystem::path dataDir = services_.storage()->root();
  runInBackground(
      this, [dataDir] { return listDownloadedFonts(dataDir); },
      [this](std::vector<DownloadedFont> fonts) {
        downloaded_ = std::move(fonts);
        scheduleRebuild();
      });
}

void FontPickerSheet::watchReadiness(const CaptionFontReference& font) {
  const std::string key = font.loadKey();
  if (ready_.contains(key)) return;
  ready_[key] = std::nullopt;
  QPointer<FontPickerSheet> self(this);
  whenFinished(CaptionFonts::instance().prepare(services_.storage()->root(), font), this,
               [self, key](QFuture<bool> done) {
                 if (!self) return;
                 bool ready = false;
                 try {
                   ready = done.result();
                 } catch (...) {  // a font that cannot be loaded is listed as unreadable
                 }
                 self->ready_[key] = ready;
                 self->scheduleRebuild();
               });
}

std::optional<bool> FontPickerSheet::readiness(const CaptionFontReference& font) const {
  const auto found = ready_.find(font.loadKey());
  return found == ready_.end() ? std::nullopt : found->second;
}

std::vector<FontPickerSheet::Entry> FontPickerSheet::entries() const {
  const QString query = lowered(search_->text().trimmed());
  const std::string needle = query.toStdString();
  const FontDownloadsState& downloads = services_.fontDownloads()->state();
  std::set<std::string> downloadedIds;
  for (const DownloadedFont& font : downloaded_) downloadedIds.insert(font.id);
  const bool offered = downloadsOffered();
  const bool allowed = downloadsAllowed();
  const auto matches = [&](const std::string& family) {
    return needle.empty() || lowerFamily(family).find(needle) != std::string::npos;
  };

  std::vector<Entry> out;
  // The current font when it is a catalogue font this device does not have.
  if (current_.custom && current_.custom->source && offered &&
      !downloadedIds.contains(current_.custom->source->id) &&
      readiness(*current_.custom) == std::optional<bool>(false)) {
    out.push_back({.kind = FontEntryKind::header, .title = QStringLiteral("Not on this device")});
    out.push_back({.kind = FontEntryKind::missing, .custom = current_.custom});
  }
  if (!catalogView_) {
    std::vector<Entry> builtIn, imported, downloaded, installed;
    for (const TextCardFont font : kBuiltInFonts)
      if (query.isEmpty() || lowered(builtInLabel(font)).contains(query))
        builtIn.push_back(
            {.kind = FontEntryKind::builtIn,
             .font = font,
             .subtitle = font == TextCardFont::platform
                             ? QStringLiteral("TikTok Sans on TikTok, Instagram Sans on "
                                              "Instagram")
                             : QString()});
    for (const ImportedFont& font : imported_)
      if (matches(font.font.family))
        imported.push_back({.kind = FontEntryKind::custom,
                            .custom = font.font,
                            .subtitle = QStringLiteral("Imported")});
    for (const DownloadedFont& font : downloaded_)
      if (matches(font.family))
        downloaded.push_back(
            {.kind = FontEntryKind::downloaded, .custom = captionFontOf(font), .downloaded = font});
    if (installed_) {
      for (const auto& [family, faces] : installed_->families()) {
        if (faces.empty() || !matches(family)) continue;
        CaptionFontReference font;
        font.family = family;
        font.path = faces.front().path;
        installed.push_back({.kind = FontEntryKind::custom,
                             .custom = font,
                             .subtitle = faces.size() == 1 ? QStringLiteral("1 style")
                                                           : QString::number(faces.size()) +
                                                                 QStringLiteral(" styles")});
      }
    }
    const std::pair<QString, std::vector<Entry>*> groups[] = {
        {QStringLiteral("Built in"), &builtIn},
        {QStringLiteral("Imported"), &imported},
        {QStringLiteral("Downloaded"), &downloaded},
        {QStringLiteral("On this device"), &installed}};
    for (const auto& [title, group] : groups) {
      if (group->empty()) continue;
      out.push_back({.kind = FontEntryKind::header, .title = title});
      out.insert(out.end(), group->begin(), group->end());
    }
  }
  // The bundled Inter and an installed Inter are two rows of one name: a screen reader, which
  // does not read the group headers with the rows, hears which group each comes from.
  std::map<QString, int> sameLabel;
  const auto labelOf = [](const Entry& e) {
    if (e.kind == FontEntryKind::builtIn) return builtInLabel(e.font);
    if (e.kind == FontEntryKind::custom || e.kind == FontEntryKind::downloaded ||
        e.kind == FontEntryKind::missing)
      return qText(e.custom->family);
    return QString();
  };
  for (const Entry& e : out)
    if (const QString label = labelOf(e); !label.isEmpty()) ++sameLabel[label.toCaseFolded()];
  QString group;
  for (Entry& e : out) {
    if (e.kind == FontEntryKind::header) group = e.title.toLower();
    const QString label = labelOf(e);
    if (!label.isEmpty() && sameLabel[label.toCaseFolded()] > 1)
      e.accessibleName = label + QStringLiteral(", ") + group;
  }
  if (allowed) {
    out.push_back({.kind = FontEntryKind::header, .title = QStringLiteral("Download")});
    out.push_back({.kind = FontEntryKind::catalogStatus});
    if (downloads.catalog) {
      for (FontCatalogEntry& entry : downloads.catalog->search(needle, category_, script_))
        if (!downloadedIds.contains(entry.id))
          out.push_back({.kind = FontEntryKind::catalog, .catalog = std::move(entry)});
    }
  }
  return out;
}

void FontPickerSheet::scheduleRebuild() {
  if (!rebuildSoon_.isActive()) rebuildSoon_.start();
}

void FontPickerSheet::rebuild() {
  rebuildSoon_.stop();
  const bool offered = downloadsOffered();
  subtitle_->setText(
      QStringLiteral(
          "The built-in fonts, the fonts installed on this computer, or a font file you import") +
      (offered ? QStringLiteral(" or download") : QString()) + QStringLiteral("."));
  import_->setText(importing_ ? QStringLiteral("Importing…")
                   : compact_ ? QStringLiteral("Import…")
                              : QStringLiteral("Import a font file…"));
  import_->setEnabled(!importing_);
  findMore_->setVisible(offered);
  findMore_->setText(catalogView_ ? QStringLiteral("Show all my fonts")
                                  : QStringLiteral("Find more fonts"));
  lookingForInstalled_->setVisible(!installed_);

  shown_ = entries();
  const bool empty = shown_.empty();
  noMatch_->setText(QStringLiteral("No font matches “") + search_->text().trimmed() +
                    QStringLiteral("”."));
  noMatch_->setVisible(empty);
  scroll_->setVisible(!empty);

  // The list keeps its place while its rows are made again.
  const int at = scroll_->verticalScrollBar()->value();
  const std::size_t keep = std::max(built_, kRowsPerStep);
  QWidget* old = scroll_->takeWidget();
  if (old) old->deleteLater();
  body_ = new QWidget;
  body_->setObjectName(QStringLiteral("font-list-body"));
  rows_ = new QVBoxLayout(body_);
  rows_->setContentsMargins(16, 0, 16, 12);
  rows_->setSpacing(0);
  rows_->addStretch(1);
  scroll_->setWidget(body_);
  built_ = 0;
  addRows(keep);
  scroll_->verticalScrollBar()->setValue(at);
}

void FontPickerSheet::addRows(std::size_t upTo) {
  upTo = std::min(upTo, shown_.size());
  for (; built_ < upTo; ++built_) {
    QWidget* row = rowFor(shown_[built_], body_);
    if (!shown_[built_].accessibleName.isEmpty())
      row->setAccessibleName(shown_[built_].accessibleName);
    rows_->insertWidget(rows_->count() - 1, row);
  }
}

QWidget* FontPickerSheet::rowFor(const Entry& entry, QWidget* parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const FontDownloadsState& downloads = services_.fontDownloads()->state();
  switch (entry.kind) {
    case FontEntryKind::header: {
      auto* label = makeTextLabel(entry.title, theme.text.labelLarge, tl.textMuted, parent);
      label->setObjectName(QStringLiteral("font-section"));
      label->setContentsMargins(8, 16, 8, 4);
      return label;
    }
    case FontEntryKind::catalogStatus:
      return catalogStatusRow(parent);
    case FontEntryKind::builtIn: {
      TextCardFont sampleFont = entry.font;
      if (entry.font == TextCardFont::platform) {
        sampleFont = platformId_ == "tiktok"      ? TextCardFont::tiktokSans
                     : platformId_ == "instagram" ? TextCardFont::instagramSans
                                                  : TextCardFont::original;
      }
      PictureTextStyle style = textCardFontStyle(sampleFont, tl.text, 20, 1.25);
      // A name needs no emoji: without those fallbacks the spaces keep the font's own width.
      style.families = style.families.mid(
          0, std::max<qsizetype>(1, style.families.size() - textCardEmojiFallbacks().size()));
      const QFont sample = style.font();
      const bool selected = !current_.custom && current_.font == entry.font;
      auto* row =
          new FontRow(builtInLabel(entry.font), sample, entry.subtitle, selected, nullptr, parent);
      row->setObjectName(QStringLiteral("font-builtin-") +
                         qText(std::string(enumName(entry.font))));
      connect(row, &QAbstractButton::clicked, this, [this, font = entry.font] {
        choose(FontChoice{font, std::nullopt});
      });
      return row;
    }
    case FontEntryKind::custom:
    case FontEntryKind::downloaded: {
      const CaptionFontReference& font = *entry.custom;
      watchReadiness(font);
      const std::optional<bool> ready = readiness(font);
      QFont sample = interAt20();
      if (ready == std::optional<bool>(true)) {
        QStringList families{qText(font.alias())};
        families += CaptionFonts::instance().subsetAliases(font);
        families << QStringLiteral("Inter");
        sample.setFamily(families.front());
        sample.setFamilies(families);
      }
      QString subtitle = entry.subtitle;
      QWidget* trailing = nullptr;
      if (entry.kind == FontEntryKind::downloaded) {
        const DownloadedFont& downloaded = *entry.downloaded;
        const std::size_t weights = downloaded.weights().size();
        subtitle = qText(fontLicenseLabel(downloaded.license)) + QStringLiteral(" · ") +
                   (weights == 1 ? QStringLiteral("1 weight")
                                 : QString::number(weights) + QStringLiteral(" weights"));
        if (downloads.installs.contains(downloaded.id)) {
          trailing = new BusySpinner(20);
          trailing->setObjectName(QStringLiteral("font-progress-") + qText(downloaded.id));
        } else {
          auto* menuButton = new ToolButton(
              TlIcon::more, QStringLiteral("More about ") + qText(downloaded.family));
          menuButton->setObjectName(QStringLiteral("font-menu-") + qText(downloaded.id));
          connect(menuButton, &QAbstractButton::clicked, this, [this, menuButton, downloaded] {
            QMenu menu(menuButton);
            menu.setObjectName(QStringLiteral("font-menu"));
            QPointer<FontPickerSheet> self(this);
            if (downloadsAllowed()) {
              QAction* weights = menu.addAction(QStringLiteral("Add more weights…"));
              weights->setData(QStringLiteral("weights"));
            }
            menu.addAction(QStringLiteral("Licence"))->setData(QStringLiteral("licence"));
            menu.addAction(QStringLiteral("Remove from this device"))
                ->setData(QStringLiteral("remove"));
            QAction* picked = menu.exec(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
            if (!picked || !self) return;
            const QString what = picked->data().toString();
            if (what == QStringLiteral("weights")) {
              showAddFontWeightsDialog(this, services_, downloaded);
            } else if (what == QStringLiteral("licence")) {
              showFontLicenseDialog(this, services_, downloaded);
            } else {
              whenFinished(services_.fontDownloads()->remove(downloaded), this,
                           [self](const QFuture<void>&) {
                             if (self) self->loadDownloaded();
                           });
            }
          });
          trailing = menuButton;
        }
      }
      if (ready == std::optional<bool>(false)) subtitle += QStringLiteral(" · cannot be read");
      const bool selected =
          current_.custom && lowerFamily(current_.custom->family) == lowerFamily(font.family);
      auto* row = new FontRow(qText(font.family), sample, subtitle, selected, trailing, parent);
      row->setObjectName((entry.kind == FontEntryKind::downloaded
                              ? QStringLiteral("font-downloaded-")
                              : QStringLiteral("font-custom-")) +
                         qText(font.family));
      const FontChoice choice{current_.font, font};
      connect(row, &QAbstractButton::clicked, this, [this, choice] { choose(choice); });
      return row;
    }
    case FontEntryKind::missing: {
      const CaptionFontReference& font = *entry.custom;
      const std::string id = font.source->id;
      const bool busy = downloads.installs.contains(id);
      auto* icon = new QLabel;
      icon->setPixmap(iconPixmap(TlIcon::download, 20, tl.accent));
      icon->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* row = new FontRow(qText(font.family), interAt20(),
                              busy ? QStringLiteral("Downloading…") : fontDownloadLabel(font),
                              false, icon, parent);
      row->setObjectName(QStringLiteral("font-picker-missing"));
      connect(row, &QAbstractButton::clicked, this, [this, id] {
        if (!services_.fontDownloads()->state().installs.contains(id)) download(id);
      });
      return row;
    }
    case FontEntryKind::catalog: {
      const FontCatalogEntry& font = *entry.catalog;
      const QString licence = qText(fontLicenseLabel(font.license));
      const QString category = qText(fontCategoryLabel(font.category));
      const auto install = downloads.installs.find(font.id);
      const bool installing = install != downloads.installs.end();
      QString subtitle = licence + QStringLiteral(" · ") + category;
      if (installing) {
        subtitle = install->second.total <= 0
                       ? QStringLiteral("Starting…")
                       : QStringLiteral("Downloading ") + QString::number(install->second.done) +
                             QStringLiteral(" of ") + QString::number(install->second.total) +
                             QStringLiteral(" files");
      }
      QFont sample = interAt20();
      if (const auto preview = downloads.previews.find(font.id);
          preview != downloads.previews.end()) {
        sample.setFamily(preview->second);
        sample.setFamilies({preview->second, QStringLiteral("Inter")});
      }
      QWidget* trailing = nullptr;
      if (installing) {
        auto* stop = new ToolButton(TlIcon::close, QStringLiteral("Stop downloading"));
        stop->setObjectName(QStringLiteral("font-cancel-") + qText(font.id));
        connect(stop, &QAbstractButton::clicked, this,
                [this, id = font.id] { services_.fontDownloads()->cancelInstall(id); });
        trailing = stop;
      } else {
        auto* icon = new QLabel;
        icon->setPixmap(iconPixmap(TlIcon::download, 20, tl.accent));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        trailing = icon;
      }
      auto* row = new FontRow(qText(font.family), sample, subtitle, false, trailing, parent);
      row->setObjectName(QStringLiteral("font-catalog-") + qText(font.id));
      row->setAccessibleName(QStringLiteral("Download ") + qText(font.family) +
                             QStringLiteral(", ") + licence + QStringLiteral(", ") + category);
      if (!installing)
        connect(row, &QAbstractButton::clicked, this, [this, id = font.id] { download(id); });
      new CatalogPreviewTimer(row, this, services_.fontDownloads(), font);
      return row;
    }
  }
  return new QWidget(parent);
}

QWidget* FontPickerSheet::catalogStatusRow(QWidget* parent) {
  const Theme& theme = currentTheme();
  const TlColors& tl = theme.tl;
  const FontDownloadsState& downloads = services_.fontDownloads()->state();
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("font-catalog-status"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(8, 0, 8, 8);
  column->setSpacing(6);
  column->addWidget(makeTextLabel(
      QStringLiteral("Free fonts from Fontsource, with open licences. Click one to download it."),
      theme.text.bodySmall, tl.textMuted, box));
  if (downloads.loadingCatalog)
    column->addWidget(makeTextLabel(QStringLiteral("Getting the font list…"), theme.text.bodySmall,
                                    tl.textMuted, box));
  if (downloads.catalogProblem) {
    auto* problem =
        makeTextLabel(qText(*downloads.catalogProblem), theme.text.bodySmall, tl.danger, box);
    problem->setObjectName(QStringLiteral("font-catalog-problem"));
    column->addWidget(problem);
    auto* retry = makeTextButton(QStringLiteral("Try again"), std::nullopt, box);
    retry->setObjectName(QStringLiteral("font-catalog-retry"));
    retry->setEnabled(!downloads.loadingCatalog);
    connect(retry, &QPushButton::clicked, this, [this] { openCatalog(true); });
    column->addWidget(retry, 0, Qt::AlignLeft);
  }
  if (downloads.catalog) {
    auto* chips = new QWidget(box);
    auto* flow = new FlowLayout(chips, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto chip = [&](const QString& key, const QString& text,
                          const std::vector<std::pair<std::string, QString>>& options,
                          const QString& anyLabel, std::optional<std::string>* filter) {
      auto* button =
          new OptionPill(text, filter->has_value(), TlIcon::chevronDown, QString(), chips);
      button->setObjectName(key);
      connect(button, &QAbstractButton::clicked, this, [this, button, options, anyLabel, filter] {
        QMenu menu(button);
        menu.setObjectName(button->objectName() + QStringLiteral("-menu"));
        QAction* any = menu.addAction(anyLabel);
        any->setData(QString());
        for (const auto& [value, label] : options) menu.addAction(label)->setData(qText(value));
        QPointer<FontPickerSheet> self(this);
        QAction* picked = menu.exec(button->mapToGlobal(QPoint(0, button->height())));
        if (!picked || !self) return;
        const QString value = picked->data().toString();
        *filter = value.isEmpty() ? std::nullopt : std::optional<std::string>(value.toStdString());
        scheduleRebuild();
      });
      flow->addWidget(button);
    };
    std::vector<std::pair<std::string, QString>> categories;
    for (const char* category : kCatalogCategories)
      categories.emplace_back(category, qText(fontCategoryLabel(category)));
    std::vector<std::pair<std::string, QString>> scripts;
    for (const auto& [value, label] : kCatalogScripts)
      scripts.emplace_back(value, QString::fromLatin1(label));
    const auto labelOf = [](const std::vector<std::pair<std::string, QString>>& options,
                            const std::optional<std::string>& value, const QString& any) {
      if (value)
        for (const auto& [v, label] : options)
          if (v == *value) return label;
      return any;
    };
    chip(QStringLiteral("font-filter-category"),
         labelOf(categories, category_, QStringLiteral("Any kind")), categories,
         QStringLiteral("Any kind"), &category_);
    chip(QStringLiteral("font-filter-script"),
         labelOf(scripts, script_, QStringLiteral("Any script")), scripts,
         QStringLiteral("Any script"), &script_);
    column->addWidget(chips);
    const bool anyEntry = std::any_of(shown_.begin(), shown_.end(), [](const Entry& e) {
      return e.kind == FontEntryKind::catalog;
    });
    if (!anyEntry)
      column->addWidget(makeTextLabel(QStringLiteral("No font in the list matches."),
                                      theme.text.bodySmall, tl.textMuted, box));
  }
  return box;
}

void FontPickerSheet::choose(const FontChoice& choice) {
  if (closed_) return;
  closed_ = true;
  Q_EMIT chosen(choice);
}

void FontPickerSheet::download(const std::string& id) {
  QPointer<FontPickerSheet> self(this);
  downloadFontWithPrompts(this, services_, id, [self](std::optional<CaptionFontReference> font) {
    if (!self || !font) return;
    self->choose(FontChoice{self->current_.font, *font});
  });
}

void FontPickerSheet::importFont() {
  importing_ = true;
  rebuild();
  QPointer<FontPickerSheet> self(this);
  const std::optional<QString> path = pickFile_ ? pickFile_(this) : std::nullopt;
  if (!self) return;
  if (!path) {
    importing_ = false;
    rebuild();
    return;
  }
  const std::filesystem::path dataDir = services_.storage()->root();
  const QString picked = *path;
  runInBackground(
      this,
      [dataDir, picked] {
        QFile file(picked);
        if (!file.open(QIODevice::ReadOnly))
          throw FontImportException("TOLVARA could not read " +
                                    QFileInfo(picked).fileName().toStdString() + ".");
        const QByteArray bytes = file.readAll();
        return importCaptionFont(dataDir, QFileInfo(picked).fileName().toStdString(),
                                 bytes.toStdString());
      },
      [this](CaptionFontReference font) {
        importing_ = false;
        loadOwnFonts();
        choose(FontChoice{current_.font, font});
      },
      [this](std::exception_ptr error) {
        try {
          std::rethrow_exception(error);
        } catch (const FontImportException& e) {
          showToast(this, qText(e.what()), TlIcon::warning);
        } catch (...) {
          showToast(this, QStringLiteral("Could not import the font: ") + failureReason(error),
                    TlIcon::error);
        }
        importing_ = false;
        rebuild();
      });
}

void FontPickerSheet::toggleCatalogView() {
  if (catalogView_) {
    catalogView_ = false;
    rebuild();
    return;
  }
  QPointer<FontPickerSheet> self(this);
  ensureFontDownloadConsent(this, services_, [self](bool allowed) {
    if (!allowed || !self) return;
    self->catalogView_ = true;
    self->openCatalog(false);
    self->rebuild();
  });
}

void FontPickerSheet::openCatalog(bool refresh) {
  QPointer<FontPickerSheet> self(this);
  whenFinished(services_.fontDownloads()->openCatalog(refresh), this, [self](QFuture<void> done) {
    try {
      done.waitForFinished();
    } catch (...) {
      if (self)
        showToast(self,
                  QStringLiteral("Could not get the font list: ") +
                      failureReason(std::current_exception()),
                  TlIcon::error);
    }
  });
}

std::optional<FontChoice> showFontChoiceSheet(QWidget* parent, AppServices& services,
                                              const FontChoice& current,
                                              const std::optional<std::string>& platformId,
                                              const QString& title) {
  const bool compact = sheetIsCompact(parent);
  SheetDialog frame(parent, compact);
  frame.setObjectName(QStringLiteral("font-picker-frame"));
  frame.setWindowTitle(title);
  auto* sheet = new FontPickerSheet(services, current, platformId, title, compact, &frame);
  frame.setContent(sheet);
  new ToastHost(&frame);  // the sheet's messages show over the sheet itself
  std::optional<FontChoice> answer;
  QObject::connect(sheet, &FontPickerSheet::chosen, &frame, [&](const FontChoice& choice) {
    answer = choice;
    frame.accept();
  });
  QObject::connect(sheet, &FontPickerSheet::cancelled, &frame,
                   [&] { frame.done(QDialog::Rejected); });
  if (compact) sheet->setMinimumHeight(static_cast<int>(hostWindowOf(parent)->height() * 0.88));
  frame.execSized({560, 760});
  return answer;
}

std::optional<FontChoice> showFontPickerSheet(QWidget* parent, AppServices& services,
                                              const FontChoice& current,
                                              const std::optional<std::string>& platformId,
                                              const QString& title) {
  return showFontChoiceSheet(parent, services, current, platformId, title);
}

std::optional<CaptionStyle> showFontPickerSheet(QWidget* parent, AppServices& services,
                                                const std::optional<std::string>& platformId,
                                                const CaptionStyle& style) {
  FontChoice current{style.font, std::nullopt};
  if (style.customFont) current.custom = CaptionFontReference::tryParse(*style.customFont);
  const std::optional<FontChoice> choice =
      showFontChoiceSheet(parent, services, current, platformId);
  if (!choice) return std::nullopt;
  CaptionStyle next = style;
  if (choice->custom) {
    next.customFont = choice->custom->toJson();
  } else {
    next.font = choice->font;
    next.customFont = std::nullopt;
  }
  return next;
}

}  // namespace tolvara
