#include "ui/compose/account_grid.h"

#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "theme/theme.h"
#include "widgets/tone.h"

namespace tolvara {

namespace {
QString gridText(const std::string& s) {
  return QString::fromStdString(s);
}
QString baseName(const ConnectedAccount& a) {
  return a.handle && !a.handle->empty() ? gridText(*a.handle) : gridText(a.displayName);
}
}  // namespace

QString AccountEntry::stateWords() const {
  if (!enabled) return QStringLiteral("disabled in Accounts");
  if (artSite) return QStringLiteral("art site, choosing it turns on Artwork");
  if (selected) return QStringLiteral("posting");
  if (!leftOutReason) return QStringLiteral("left out");
  return QStringLiteral("left out, ") + *leftOutReason;
}

QString AccountEntry::tooltip() const {
  if (!enabled)
    return network + (identity ? QStringLiteral(" · ") + *identity : QString()) +
           QStringLiteral(" is disabled in Accounts");
  QString who = identity
                    ? *identity
                    : (account.handle && !account.handle->empty() ? gridText(*account.handle)
                                                                  : gridText(account.displayName));
  QString out = network + (who.isEmpty() ? QString() : QStringLiteral(" · ") + who);
  out += QStringLiteral("\n") + tierWord(account.tier) + QStringLiteral(": ") +
         tierSentence(account.tier);
  if (artSite) out += QStringLiteral("\nArt site: choosing it turns on Artwork");
  if (leftOutReason) out += QStringLiteral("\nLeft out by Automatic only: ") + *leftOutReason;
  return out;
}

QString AccountEntry::semanticLabel() const {
  QStringList parts{network};
  const QString who = identity ? *identity : gridText(account.handle.value_or(""));
  if (!who.isEmpty()) parts << who;
  parts << tierWord(account.tier) << stateWords();
  return parts.join(QStringLiteral(", "));
}

bool AccountEntry::matches(const QString& query) const {
  const std::vector<std::optional<QString>> texts = {
      network, name, handle,
      account.handle ? std::optional<QString>(gridText(*account.handle)) : std::nullopt,
      gridText(account.displayName)};
  return std::any_of(texts.begin(), texts.end(), [&](const std::optional<QString>& t) {
    return t && t->toLower().contains(query);
  });
}

std::vector<ConnectedAccount> orderedForAccountGrid(
    const std::vector<ConnectedAccount>& accounts,
    const std::function<bool(const ConnectedAccount&)>& last) {
  // Asked once per account: the answer may take a network's description to find.
  std::vector<bool> late;
  late.reserve(accounts.size());
  for (const auto& a : accounts) late.push_back(last(a));
  std::vector<ConnectedAccount> out;
  out.reserve(accounts.size());
  for (const bool group : {false, true}) {
    std::vector<std::string> platforms;
    for (std::size_t i = 0; i < accounts.size(); ++i)
      if (late[i] == group &&
          std::find(platforms.begin(), platforms.end(), accounts[i].platformId) == platforms.end())
        platforms.push_back(accounts[i].platformId);
    for (const auto& p : platforms)
      for (std::size_t i = 0; i < accounts.size(); ++i)
        if (late[i] == group && accounts[i].platformId == p) out.push_back(accounts[i]);
  }
  return out;
}

std::map<std::string, QString> accountGridIdentities(
    const std::vector<ConnectedAccount>& accounts) {
  std::map<std::string, QString> out;
  if (accounts.size() < 2) return out;
  for (size_t i = 0; i < accounts.size(); ++i) {
    const auto& a = accounts[i];
    const QString base = baseName(a);
    const auto othersWith = [&](const std::function<bool(const ConnectedAccount&)>& same) {
      for (size_t j = 0; j < accounts.size(); ++j)
        if (j != i && same(accounts[j])) return true;
      return false;
    };
    if (!base.isEmpty() &&
        !othersWith([&](const ConnectedAccount& o) { return baseName(o) == base; })) {
      out[a.id] = base;
    } else if (!a.displayName.empty() && !othersWith([&](const ConnectedAccount& o) {
                 return o.displayName == a.displayName;
               })) {
      out[a.id] = gridText(a.displayName);
    }
  }
  for (size_t i = 0; i < accounts.size(); ++i) {
    const auto& a = accounts[i];
    if (out.count(a.id)) continue;
    const QString base = baseName(a);
    const QString p = QString::number(i + 1);
    out[a.id] = base.isEmpty() ? QStringLiteral("Account ") + p
                               : QStringLiteral("#") + p + QStringLiteral(" ") + base;
  }
  return out;
}

std::map<std::string, QString> accountGridHandles(const std::vector<ConnectedAccount>& accounts) {
  const auto identities = accountGridIdentities(accounts);
  std::map<std::string, QString> local;
  if (identities.empty()) return local;
  for (const auto& a : accounts) {
    const QString identity = identities.at(a.id);
    const QString ending =
        QStringLiteral(" (") + gridText(a.handle.value_or("")) + QStringLiteral(")");
    QString form = identity;
    if (identity.endsWith(ending) && identity.size() > ending.size()) {
      form = identity.left(identity.size() - ending.size());
    } else if (identity == baseName(a) || identity == gridText(a.displayName)) {
      const int at = identity.indexOf(QLatin1Char('@'), 1);
      if (at >= 1) form = identity.left(at);
    }
    local[a.id] = form;
  }
  std::map<QString, int> uses;
  for (const auto& [id, form] : local) ++uses[form];
  for (auto& [id, form] : local)
    if (uses[form] > 1) form = identities.at(id);
  std::map<std::string, QString> out;
  for (const auto& [id, handle] : local) {
    int longest = 0;
    for (const auto& [otherId, other] : local) {
      if (otherId == id) continue;
      int n = 0;
      while (n < handle.size() && n < other.size() && handle[n] == other[n]) ++n;
      longest = std::max(longest, n);
    }
    out[id] = longest >= 10 && longest < handle.size() ? QStringLiteral("…") + handle.mid(longest)
                                                       : handle;
  }
  return out;
}

std::optional<QString> accountCountLabel(const std::vector<AccountEntry>& entries) {
  int candidates = 0;
  int posting = 0;
  for (const auto& e : entries) {
    if (e.artSite) continue;
    ++candidates;
    if (e.posting()) ++posting;
  }
  if (candidates == 0) return std::nullopt;
  return QString::number(posting) + QStringLiteral(" of ") + QString::number(candidates);
}

int accountGridColumns(AccountGridForm form, double width, double widestWord) {
  if (form == AccountGridForm::names) {
    const double minimum = std::max(std::ceil(widestWord) + 10, 72.0);
    return std::max(2, static_cast<int>(std::floor((width + 4) / (minimum + 4))));
  }
  return std::max(2, static_cast<int>(std::floor((width + 4) / 52)));
}

double accountGridCellWidth(double width, int columns) {
  return (width - 4.0 * (columns - 1)) / columns;
}

namespace {

TextStyle gridTextStyle(GridTextStyle style) {
  const TypeScale& text = currentTheme().text;
  TextStyle out;
  switch (style) {
    case GridTextStyle::name:
      out = text.bodyMedium;
      out.size = 12;
      out.weight = 600;
      out.lineHeight = 1.2;
      break;
    case GridTextStyle::handle:
      out = text.bodySmall;
      out.size = 10.5;
      out.lineHeight = 1.2;
      break;
    case GridTextStyle::small:
      out = text.bodySmall;
      break;
    case GridTextStyle::title:
      out = text.titleMedium;
      break;
    case GridTextStyle::label:
      out = text.labelLarge;
      break;
  }
  return out;
}

// Blocks of the grid: one in the tile forms; in the names form the art sites stand apart.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> accountGridBlocks(
    const std::vector<AccountEntry>& entries, AccountGridForm form) {
  std::vector<std::size_t> first;
  std::vector<std::size_t> art;
  for (std::size_t i = 0; i < entries.size(); ++i)
    (form == AccountGridForm::names && entries[i].artSite ? art : first).push_back(i);
  return {first, art};
}

}  // namespace

QFont gridTextFont(GridTextStyle style) {
  return gridTextStyle(style).font();
}

double gridTextLineHeight(GridTextStyle style) {
  const TextStyle s = gridTextStyle(style);
  return s.size * s.lineHeight;
}

GridTextMeasure themeGridTextMeasure() {
  GridTextMeasure measure;
  measure.size = [](const QString& text, GridTextStyle style, std::optional<int> maxLines,
                    std::optional<double> maxWidth) {
    const double lineHeight = gridTextLineHeight(style);
    if (text.isEmpty()) return QSizeF(0, lineHeight);
    QTextLayout layout(text, gridTextFont(style));
    QTextOption option;
    option.setWrapMode(maxWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    double width = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(maxWidth ? std::max(1.0, *maxWidth) : 1e7);
      width = std::max(width, line.naturalTextWidth());
      if (++lines == maxLines) break;
    }
    layout.endLayout();
    return QSizeF(width, std::max(1, lines) * lineHeight);
  };
  return measure;
}

int accountGridSpan(const AccountEntry& entry, AccountGridForm form, int columns) {
  if (form == AccountGridForm::names || !entry.handle) return 1;
  return std::min(2, columns);
}

std::vector<std::vector<std::size_t>> accountGridRows(const std::vector<AccountEntry>& entries,
                                                      const std::vector<std::size_t>& block,
                                                      AccountGridForm form, int columns) {
  std::vector<std::vector<std::size_t>> rows;
  int used = columns;
  for (const std::size_t i : block) {
    const int span = accountGridSpan(entries[i], form, columns);
    if (used + span > columns) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(i);
    used += span;
  }
  return rows;
}

double accountCellHeight(const AccountEntry& entry, AccountGridForm form, double cellWidth,
                         const GridTextMeasure& measure) {
  const double handle =
      entry.handle ? measure.size(*entry.handle, GridTextStyle::handle, 1, std::nullopt).height()
                   : 0;
  double height = 0;
  if (form != AccountGridForm::names) {
    height = entry.handle ? handle + 20 + 6 : 37 + 6;
  } else {
    const double inner = cellWidth - 10;
    const double name = measure.size(entry.name, GridTextStyle::name, 2, inner).height();
    const double reason =
        entry.leftOutReason
            ? measure.size(*entry.leftOutReason, GridTextStyle::handle, 2, inner).height()
            : 0;
    height = 26 + name + handle + reason;
  }
  return std::max(kAccountCellMinHeight, height);
}

int accountGridColumnsFor(const std::vector<AccountEntry>& entries, AccountGridForm form,
                          double width, const GridTextMeasure& measure) {
  double widest = 0;
  if (form == AccountGridForm::names) {
    std::set<QString> words;
    for (const auto& e : entries)
      for (const auto& word : e.name.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        words.insert(word);
    for (const auto& word : words)
      widest = std::max(widest, measure.width(word, GridTextStyle::name));
  }
  return accountGridColumns(form, width, widest);
}

AccountGridLayout accountGridLayout(const std::vector<AccountEntry>& entries, AccountGridForm form,
                                    double width, const GridTextMeasure& measure) {
  AccountGridLayout out;
  out.columns = accountGridColumnsFor(entries, form, width, measure);
  out.cellWidth = accountGridCellWidth(width, out.columns);
  const double rowGap = form == AccountGridForm::tilesNoGap ? 0 : kAccountGridGap;
  // Lays a block out from `top`; answers its height.
  const auto placeBlock = [&](const std::vector<std::size_t>& block, double top) {
    double y = top;
    const auto rows = accountGridRows(entries, block, form, out.columns);
    for (const auto& row : rows) {
      double height = 0;
      for (const std::size_t i : row)
        height = std::max(height, accountCellHeight(entries[i], form, out.cellWidth, measure));
      double x = 0;
      for (const std::size_t i : row) {
        const int span = accountGridSpan(entries[i], form, out.columns);
        const double w = span * out.cellWidth + (span - 1) * kAccountGridGap;
        out.cells.push_back({i, QRectF(x, y, w, height)});
        x += w + kAccountGridGap;
      }
      y += height + rowGap;
    }
    return rows.empty() ? 0.0 : y - rowGap - top;
  };
  const auto [first, art] = accountGridBlocks(entries, form);
  out.height = placeBlock(first, 0);
  if (!art.empty()) {
    const double top = out.height + (out.height > 0 ? 8 : 0);
    const double heading =
        measure.size(kArtSitesHeading, GridTextStyle::small, std::nullopt, width - 13 - 4).height();
    out.artHeading = QRectF(0, top, width, heading);
    const double artTop = top + heading + kAccountGridGap;
    out.height = artTop + placeBlock(art, artTop);
  }
  std::sort(out.cells.begin(), out.cells.end(),
            [](const auto& a, const auto& b) { return a.entry < b.entry; });
  return out;
}

double accountGridHeight(const std::vector<AccountEntry>& entries, AccountGridForm form,
                         double width, const GridTextMeasure& measure) {
  return accountGridLayout(entries, form, width, measure).height;
}

AccountGridHeaderWidths accountGridHeaderWidths(const std::vector<AccountEntry>& entries,
                                                const GridTextMeasure& measure) {
  const auto n = std::count_if(entries.begin(), entries.end(),
                               [](const AccountEntry& e) { return !e.artSite; });
  const auto choices = [&](double side) {
    double sum = 0;
    for (const auto* label : {"All", "Automatic only", "None"})
      sum += std::max(48.0,
                      measure.width(QString::fromLatin1(label), GridTextStyle::label) + 2 * side);
    return sum;
  };
  const double title = measure.width(QStringLiteral("Post to"), GridTextStyle::title);
  const std::optional<double> count =
      n == 0 ? std::nullopt
             : std::optional<double>(
                   measure.width(QString::number(n) + QStringLiteral(" of ") + QString::number(n),
                                 GridTextStyle::small));
  AccountGridHeaderWidths out;
  out.oneRow = title + (count ? *count + 8 : 0) + 2 + 20 + choices(8);
  out.tight = count.value_or(title) + 16 + choices(0) + 4;
  return out;
}

bool accountGridHeaderIsTight(const std::vector<AccountEntry>& entries, double width,
                              const GridTextMeasure& measure) {
  return accountGridHeaderWidths(entries, measure).oneRow > width;
}

double accountGridHeaderHeight(const std::vector<AccountEntry>& entries, double width,
                               const GridTextMeasure& measure) {
  return accountGridHeaderWidths(entries, measure).tight > width ? 96 : 48;
}

double accountGridArtworkSwitchHeight(double width, const GridTextMeasure& measure) {
  const double room = std::max(
      1.0, width - 22 - 68 - measure.width(QStringLiteral("Artwork"), GridTextStyle::label));
  const double sentence =
      measure
          .size(QStringLiteral("Art sites only receive artwork: add your image, a title and tags."),
                GridTextStyle::small, 2, room)
          .height();
  return std::max(48.0, sentence);
}

double accountGridOtherHeight(const std::vector<AccountEntry>& entries, double width,
                              bool artworkSwitch, bool search, const GridTextMeasure& measure) {
  return accountGridHeaderHeight(entries, width, measure) +
         (artworkSwitch ? accountGridArtworkSwitchHeight(width, measure) : 0) +
         (search ? kAccountGridSearchHeight : 0);
}

double composerTextRoom(const GridTextMeasure& measure) {
  return 25 * measure.textScale + 32 + 12 + 2 * 26.35 * measure.textScale;
}

AccountGridForm accountGridFormFor(const std::vector<AccountEntry>& entries, double otherHeight,
                                   double availableHeight, double width,
                                   const GridTextMeasure& measure) {
  if (availableHeight >= otherHeight +
                             accountGridHeight(entries, AccountGridForm::names, width, measure) +
                             composerTextRoom(measure))
    return AccountGridForm::names;
  if (availableHeight >=
      otherHeight + accountGridHeight(entries, AccountGridForm::tiles, width, measure))
    return AccountGridForm::tiles;
  return AccountGridForm::tilesNoGap;
}

}  // namespace tolvara
