#include "ui/compose/account_grid.h"

#include <algorithm>
#include <cmath>
#include <set>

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
  std::vector<ConnectedAccount> out;
  for (const bool late : {false, true}) {
    std::vector<std::string> platforms;
    for (const auto& a : accounts)
      if (last(a) == late &&
          std::find(platforms.begin(), platforms.end(), a.platformId) == platforms.end())
        platforms.push_back(a.platformId);
    for (const auto& p : platforms)
      for (const auto& a : accounts)
        if (last(a) == late && a.platformId == p) out.push_back(a);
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

}  // namespace tolvara
