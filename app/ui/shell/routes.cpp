#include "ui/shell/routes.h"

#include <QUrl>
#include <QUrlQuery>

namespace tolvara {

namespace {
struct Parsed {
  QString path;
  QMap<QString, QString> query;
};

std::optional<Parsed> parse(const QString& location) {
  if (!location.startsWith(QLatin1Char('/'))) return std::nullopt;
  const QUrl url(location, QUrl::StrictMode);
  if (!url.isValid() || !url.scheme().isEmpty() || !url.host().isEmpty()) return std::nullopt;
  Parsed out;
  out.path = url.path();
  if (out.path.size() > 1 && out.path.endsWith(QLatin1Char('/'))) out.path.chop(1);
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
    out.query.insert(key, value);
  return out;
}
}  // namespace

QString routeKey(RouteName route) {
  switch (route) {
    case RouteName::compose:
      return QStringLiteral("compose");
    case RouteName::queue:
      return QStringLiteral("queue");
    case RouteName::activity:
      return QStringLiteral("activity");
    case RouteName::postDetail:
      return QStringLiteral("post-detail");
    case RouteName::accounts:
      return QStringLiteral("accounts");
    case RouteName::addAccount:
      return QStringLiteral("add-account");
    case RouteName::signIns:
      return QStringLiteral("sign-ins");
    case RouteName::settings:
      return QStringLiteral("settings");
  }
  return {};
}

std::optional<RouteMatch> matchRoute(const QString& location) {
  const auto parsed = parse(location);
  if (!parsed) return std::nullopt;
  const QStringList parts = parsed->path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  RouteMatch m{RouteName::compose, AppSection::compose, location, parsed->path, {}, {}, true};
  const auto root = [&](RouteName route, AppSection section) {
    m.route = route;
    m.section = section;
    return m;
  };
  const auto child = [&](RouteName route, AppSection section) {
    m.route = route;
    m.section = section;
    m.branchRoot = false;
    return m;
  };
  if (parts.size() == 1) {
    const QString& first = parts[0];
    if (first == QLatin1String("compose")) {
      if (parsed->query.contains(QStringLiteral("post")))
        m.queryParams.insert(QStringLiteral("post"), parsed->query.value(QStringLiteral("post")));
      return root(RouteName::compose, AppSection::compose);
    }
    if (first == QLatin1String("queue")) return root(RouteName::queue, AppSection::queue);
    if (first == QLatin1String("activity")) return root(RouteName::activity, AppSection::activity);
    if (first == QLatin1String("accounts")) return root(RouteName::accounts, AppSection::accounts);
    if (first == QLatin1String("settings")) {
      // "section": the section the page opens and shows.
      if (parsed->query.contains(QStringLiteral("section")))
        m.queryParams.insert(QStringLiteral("section"),
                             parsed->query.value(QStringLiteral("section")));
      return root(RouteName::settings, AppSection::settings);
    }
    return std::nullopt;
  }
  if (parts.size() == 2 && parts[0] == QLatin1String("accounts")) {
    if (parts[1] == QLatin1String("add")) {
      m.queryParams = parsed->query;  // "platform", "tier", "step", "account", "withTier"
      return child(RouteName::addAccount, AppSection::accounts);
    }
    if (parts[1] == QLatin1String("sign-ins"))
      return child(RouteName::signIns, AppSection::accounts);
    return std::nullopt;
  }
  if (parts.size() == 3 && parts[0] == QLatin1String("activity") &&
      parts[1] == QLatin1String("post") && !parts[2].isEmpty()) {
    m.pathParams.insert(QStringLiteral("id"), parts[2]);
    return child(RouteName::postDetail, AppSection::activity);
  }
  return std::nullopt;
}

QString historyLocationOf(const QString& location) {
  const auto parsed = parse(location);
  if (parsed && parsed->path == QLatin1String("/compose")) return QStringLiteral("/compose");
  return location;
}

}  // namespace tolvara
