#include "state/app_settings.h"

#include <algorithm>
#include <cmath>

namespace tolvara {

namespace {

// Reads one key after another; a key whose value has the wrong type takes the default given
// and is noted, so the rest of the record is still read.
class Reader {
 public:
  Reader(const Json& json, std::vector<AppSettings::ReadProblem>* problems)
      : json_(json), problems_(problems) {}

  bool flag(const char* key, bool fallback) {
    const Json* v = value(key);
    if (!v) return fallback;
    if (v->is_boolean()) return v->get<bool>();
    return wrong(key, "true or false", fallback);
  }

  std::optional<std::string> text(const char* key) {
    const Json* v = value(key);
    if (!v) return std::nullopt;
    if (v->is_string()) return v->get<std::string>();
    return wrong(key, "a text", std::optional<std::string>());
  }

  AppSettings::TextMap textMap(const char* key) {
    const Json* v = value(key);
    if (!v) return {};
    if (!v->is_object()) return wrong(key, "an object of texts", AppSettings::TextMap());
    AppSettings::TextMap map;
    for (const auto& [k, member] : v->items()) {
      if (!member.is_string()) return wrong(key, "an object of texts", AppSettings::TextMap());
      map[k] = member.get<std::string>();
    }
    return map;
  }

  Json object(const char* key) {
    const Json* v = value(key);
    if (!v) return Json::object();
    if (v->is_object()) return *v;
    return wrong(key, "an object", Json(Json::object()));
  }

  std::vector<std::string> textList(const char* key, const std::vector<std::string>& fallback) {
    const Json* v = value(key);
    if (!v) return fallback;
    if (!v->is_array()) return wrong(key, "a list of texts", fallback);
    // Members that are not texts are dropped rather than failing the whole list.
    return strings(key, false);
  }

  std::vector<std::string> strings(const char* key, bool nonEmpty) {
    const Json* v = value(key);
    if (!v) return {};
    if (!v->is_array()) return wrong(key, "a list", std::vector<std::string>());
    std::vector<std::string> out;
    for (const auto& member : *v) {
      if (!member.is_string()) continue;
      auto s = member.get<std::string>();
      if (nonEmpty && s.empty()) continue;
      out.push_back(std::move(s));
    }
    return out;
  }

  std::vector<Json> objects(const char* key) {
    const Json* v = value(key);
    if (!v) return {};
    if (!v->is_array()) return wrong(key, "a list", std::vector<Json>());
    std::vector<Json> out;
    for (const auto& member : *v) {
      if (member.is_object()) out.push_back(member);
    }
    return out;
  }

  int skinTone(const char* key) {
    const Json* v = value(key);
    if (!v) return 0;
    if (!v->is_number()) return wrong(key, "a number", 0);
    const double d = v->get<double>();
    if (!std::isfinite(d)) return wrong(key, "a finite number", 0);
    return static_cast<int>(std::clamp(std::trunc(d), 0.0, 5.0));
  }

  std::optional<std::int64_t> integer(const char* key) {
    const Json* v = value(key);
    if (!v) return std::nullopt;
    if (json::isInteger(*v)) {
      if (v->is_number_unsigned()) return static_cast<std::int64_t>(v->get<std::uint64_t>());
      return v->get<std::int64_t>();
    }
    return wrong(key, "a whole number", std::optional<std::int64_t>());
  }

 private:
  const Json* value(const char* key) const {
    auto it = json_.find(key);
    if (it == json_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  template <typename T>
  T wrong(const char* key, const char* expected, T fallback) {
    if (problems_) {
      problems_->push_back({key, std::string("Setting \"") + key + "\" is not " + expected +
                                     "; using its default."});
    }
    return fallback;
  }

  const Json& json_;
  std::vector<AppSettings::ReadProblem>* problems_;
};

const Json* present(const Json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return nullptr;
  return &*it;
}

template <typename E>
E readChoice(const Json& json, const char* key, E fallback) {
  const Json* v = present(json, key);
  if (!v || !v->is_string()) return fallback;
  return enumFromName<E>(v->get_ref<const std::string&>()).value_or(fallback);
}

bool readExactlyTrue(const Json& json, const char* key) {
  const Json* v = present(json, key);
  return v && v->is_boolean() && v->get<bool>();
}

std::optional<Timestamp> readDate(const Json& json, const char* key) {
  const Json* v = present(json, key);
  if (!v) return std::nullopt;
  // The text form of any value: only a text can hold a date.
  if (!v->is_string()) return std::nullopt;
  return parseTimestamp(v->get_ref<const std::string&>());
}

double readRange(const Json& json, const char* key, double lo, double hi, double fallback) {
  const Json* v = present(json, key);
  if (!v || !v->is_number()) return fallback;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return fallback;
  return std::clamp(d, lo, hi);
}

std::optional<std::uint32_t> readColour(const Json& json, const char* key) {
  const Json* v = present(json, key);
  if (!v || !json::isInteger(*v)) return std::nullopt;
  const std::uint64_t raw = v->is_number_unsigned()
                                ? v->get<std::uint64_t>()
                                : static_cast<std::uint64_t>(v->get<std::int64_t>());
  return static_cast<std::uint32_t>(raw & 0xFFFFFFFFu) | 0xFF000000u;
}

AppSettings::PlacementMap readPlacements(const Json& json, const char* key) {
  AppSettings::PlacementMap out;
  const Json* v = present(json, key);
  if (!v || !v->is_object()) return out;
  for (const auto& [k, member] : v->items()) {
    if (!member.is_string()) continue;
    const auto& name = member.get_ref<const std::string&>();
    if (name == "story") out.emplace_back(k, PostPlacement::story);
    if (name == "feedAndStory") out.emplace_back(k, PostPlacement::feedAndStory);
  }
  return out;
}

Json placementsJson(const AppSettings::PlacementMap& map) {
  Json out = Json::object();
  for (const auto& [k, placement] : map) out[k] = std::string(enumName(placement));
  return out;
}

bool contains(const std::vector<std::string>& list, std::string_view id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

}  // namespace

AppSettings AppSettings::fromJson(const Json& json, std::vector<ReadProblem>* problems) {
  AppSettings s;
  if (!json.is_object()) {
    if (problems) problems->push_back({"", "The settings are not a JSON object."});
    return s;
  }
  Reader reader(json, problems);
  s.themeMode = readChoice(json, "themeMode", s.themeMode);
  s.accent = readChoice(json, "accent", s.accent);
  s.overflow = readChoice(json, "overflow", s.overflow);
  s.threadNumbering = reader.flag("threadNumbering", s.threadNumbering);
  s.appendHashtags = reader.flag("appendHashtags", s.appendHashtags);
  s.appendLink = reader.flag("appendLink", s.appendLink);
  s.fallbackToHandoff = reader.flag("fallbackToHandoff", s.fallbackToHandoff);
  s.confirmBeforePosting = reader.flag("confirmBeforePosting", s.confirmBeforePosting);
  s.defaultVisibility = readChoice(json, "defaultVisibility", s.defaultVisibility);
  s.startAtLogin = reader.flag("startAtLogin", s.startAtLogin);
  s.minimizeToTray = reader.flag("minimizeToTray", s.minimizeToTray);
  s.notifyOnPublish = reader.flag("notifyOnPublish", s.notifyOnPublish);
  s.mediaHostId = reader.text("mediaHostId");
  s.mediaHostConfig = reader.textMap("mediaHostConfig");
  s.fallbackMediaHostId = reader.text("fallbackMediaHostId");
  s.fallbackMediaHostConfig = reader.textMap("fallbackMediaHostConfig");
  s.defaultTargetIds = reader.textList("defaultTargetIds", s.defaultTargetIds);
  s.onboarded = reader.flag("onboarded", s.onboarded);
  s.compactPreviews = reader.flag("compactPreviews", s.compactPreviews);
  s.textCards = reader.flag("textCards", s.textCards);
  s.textCardTheme = readChoice(json, "textCardTheme", s.textCardTheme);
  s.textCardFont = readChoice(json, "textCardFont", s.textCardFont);
  s.textCardPlainPlatforms = reader.textList("textCardPlainPlatforms", s.textCardPlainPlatforms);
  s.delegateSchedules = reader.flag("delegateSchedules", s.delegateSchedules);
  s.browserExtension = reader.flag("browserExtension", s.browserExtension);
  s.browserQuickPost = reader.flag("browserQuickPost", s.browserQuickPost);
  s.browserOpenInFirst = reader.flag("browserOpenInFirst", s.browserOpenInFirst);
  s.photoFit = readChoice(json, "photoFit", s.photoFit);
  s.fillFramePlatforms = reader.textList("fillFramePlatforms", s.fillFramePlatforms);
  s.captionPhotoPlatforms = reader.textList("captionPhotoPlatforms", s.captionPhotoPlatforms);
  s.captionOnStory = reader.flag("captionOnStory", s.captionOnStory);
  s.movedAccountIds = reader.textList("movedAccountIds", s.movedAccountIds);
  s.movedAt = readDate(json, "movedAt");
  s.syncProviderId = reader.text("syncProviderId");
  s.syncConfig = reader.textMap("syncConfig");
  s.uiZoom = readRange(json, "uiZoom", 0.5, 3.0, 1.0);
  s.publishedPostRetention = readChoice(json, "publishedPostRetention", s.publishedPostRetention);
  s.timestampDisplay = readChoice(json, "timestampDisplay", s.timestampDisplay);
  s.clockFormat = readChoice(json, "clockFormat", s.clockFormat);
  s.discordMentionEveryone = reader.flag("discordMentionEveryone", s.discordMentionEveryone);
  s.textCardHandleHiddenPlatforms =
      reader.textList("textCardHandleHiddenPlatforms", s.textCardHandleHiddenPlatforms);
  s.textCardAlignment = readChoice(json, "textCardAlignment", s.textCardAlignment);
  s.captionStyle = reader.object("captionStyle");
  s.cornerStyle = readChoice(json, "cornerStyle", s.cornerStyle);
  s.navigationChrome = readChoice(json, "navigationChrome", s.navigationChrome);
  s.customAccentColor = reader.integer("customAccentColor");
  s.interfaceDensity = readChoice(json, "interfaceDensity", s.interfaceDensity);
  s.seamlessSurfaces = readExactlyTrue(json, "seamlessSurfaces");
  s.mobileTextScale = readRange(json, "mobileTextScale", 0.85, 1.5, 1.0);
  s.collapsedSettingsSections =
      reader.textList("collapsedSettingsSections", s.collapsedSettingsSections);
  s.targetPickerFolded = reader.flag("targetPickerFolded", s.targetPickerFolded);
  s.automaticHandoffPosting = reader.flag("automaticHandoffPosting", s.automaticHandoffPosting);
  s.automaticHandoffExcludedPlatforms =
      reader.textList("automaticHandoffExcludedPlatforms", s.automaticHandoffExcludedPlatforms);
  s.advanceHandoffOnReturn = reader.flag("advanceHandoffOnReturn", s.advanceHandoffOnReturn);
  s.artworkMaturity = readChoice(json, "artworkMaturity", s.artworkMaturity);
  s.artworkDisallowAiTraining =
      reader.flag("artworkDisallowAiTraining", s.artworkDisallowAiTraining);
  s.shrinkOversizedVideos = reader.flag("shrinkOversizedVideos", s.shrinkOversizedVideos);
  s.backgroundImagePath = reader.text("backgroundImagePath");
  s.backgroundBlur = readRange(json, "backgroundBlur", 0.0, 40.0, 0.0);
  s.backgroundDim = readRange(json, "backgroundDim", 0.0, 1.0, 0.4);
  s.updateCheck = readChoice(json, "updateCheck", s.updateCheck);
  s.updateCheckedAt = readDate(json, "updateCheckedAt");
  s.updateLatestRelease = reader.object("updateLatestRelease");
  s.updateDismissedVersion = reader.text("updateDismissedVersion");
  s.fontDownloads = readChoice(json, "fontDownloads", s.fontDownloads);
  s.emojiRecents = reader.strings("emojiRecents", false);
  s.emojiSkinTone = reader.skinTone("emojiSkinTone");
  s.characterFavourites = reader.strings("characterFavourites", true);
  s.notificationPromptAt = readDate(json, "notificationPromptAt");
  s.notificationOsAskedAt = readDate(json, "notificationOsAskedAt");
  s.notificationHintShownAt = readDate(json, "notificationHintShownAt");
  s.notificationBannerClosedAt = readDate(json, "notificationBannerClosedAt");
  s.syncOfferAnsweredAt = readDate(json, "syncOfferAnsweredAt");
  s.textCardEveryNetwork = reader.flag("textCardEveryNetwork", s.textCardEveryNetwork);
  s.navigationChromeOpacity = readRange(json, "navigationChromeOpacity", 0.0, 1.0, 0.0);
  s.navigationChromeBlur = readRange(json, "navigationChromeBlur", 0.0, 24.0, 0.0);
  s.navigationChromeColor = readColour(json, "navigationChromeColor");
  s.navigationChromeTint = readColour(json, "navigationChromeTint");
  s.audioTextTemplate = reader.text("audioTextTemplate").value_or(s.audioTextTemplate);
  s.textCardCustomFont = reader.object("textCardCustomFont");
  s.textCardDesign = reader.object("textCardDesign");
  s.audioCardDesign = reader.object("audioCardDesign");
  s.cardPresets = reader.objects("cardPresets");
  s.textCardShape = readChoice(json, "textCardShape", s.textCardShape);
  s.textCardLayout = readChoice(json, "textCardLayout", s.textCardLayout);
  s.publishingOrder = reader.strings("publishingOrder", false);
  s.defaultPlacements = readPlacements(json, "defaultPlacements");
  s.threadMediaLayout = readChoice(json, "threadMediaLayout", s.threadMediaLayout);
  return s;
}

AppSettings AppSettings::fromJsonStrict(const Json& json) {
  std::vector<ReadProblem> problems;
  AppSettings s = fromJson(json, &problems);
  if (!problems.empty()) throw JsonReadError(problems.front().message);
  return s;
}

Json AppSettings::toJson() const {
  Json out = Json::object();
  out["themeMode"] = std::string(enumName(themeMode));
  out["accent"] = std::string(enumName(accent));
  out["overflow"] = std::string(enumName(overflow));
  out["threadNumbering"] = threadNumbering;
  out["appendHashtags"] = appendHashtags;
  out["appendLink"] = appendLink;
  out["fallbackToHandoff"] = fallbackToHandoff;
  out["confirmBeforePosting"] = confirmBeforePosting;
  out["defaultVisibility"] = std::string(enumName(defaultVisibility));
  out["startAtLogin"] = startAtLogin;
  out["minimizeToTray"] = minimizeToTray;
  out["notifyOnPublish"] = notifyOnPublish;
  if (mediaHostId) out["mediaHostId"] = *mediaHostId;
  out["mediaHostConfig"] = Json(mediaHostConfig);
  if (fallbackMediaHostId) out["fallbackMediaHostId"] = *fallbackMediaHostId;
  out["fallbackMediaHostConfig"] = Json(fallbackMediaHostConfig);
  out["defaultTargetIds"] = Json(defaultTargetIds);
  out["onboarded"] = onboarded;
  out["compactPreviews"] = compactPreviews;
  out["textCards"] = textCards;
  out["textCardTheme"] = std::string(enumName(textCardTheme));
  out["textCardFont"] = std::string(enumName(textCardFont));
  out["textCardPlainPlatforms"] = Json(textCardPlainPlatforms);
  out["delegateSchedules"] = delegateSchedules;
  out["browserExtension"] = browserExtension;
  out["browserQuickPost"] = browserQuickPost;
  out["browserOpenInFirst"] = browserOpenInFirst;
  out["photoFit"] = std::string(enumName(photoFit));
  out["fillFramePlatforms"] = Json(fillFramePlatforms);
  out["captionPhotoPlatforms"] = Json(captionPhotoPlatforms);
  out["captionOnStory"] = captionOnStory;
  if (!movedAccountIds.empty()) out["movedAccountIds"] = Json(movedAccountIds);
  if (movedAt) out["movedAt"] = formatTimestamp(*movedAt);
  if (syncProviderId) out["syncProviderId"] = *syncProviderId;
  if (!syncConfig.empty()) out["syncConfig"] = Json(syncConfig);
  if (uiZoom != 1.0) out["uiZoom"] = uiZoom;
  out["publishedPostRetention"] = std::string(enumName(publishedPostRetention));
  out["timestampDisplay"] = std::string(enumName(timestampDisplay));
  out["clockFormat"] = std::string(enumName(clockFormat));
  out["discordMentionEveryone"] = discordMentionEveryone;
  out["textCardHandleHiddenPlatforms"] = Json(textCardHandleHiddenPlatforms);
  out["textCardAlignment"] = std::string(enumName(textCardAlignment));
  if (!captionStyle.empty()) out["captionStyle"] = captionStyle;
  out["cornerStyle"] = std::string(enumName(cornerStyle));
  out["navigationChrome"] = std::string(enumName(navigationChrome));
  if (customAccentColor) out["customAccentColor"] = *customAccentColor;
  out["interfaceDensity"] = std::string(enumName(interfaceDensity));
  out["seamlessSurfaces"] = seamlessSurfaces;
  if (mobileTextScale != 1.0) out["mobileTextScale"] = mobileTextScale;
  if (!collapsedSettingsSections.empty())
    out["collapsedSettingsSections"] = Json(collapsedSettingsSections);
  if (targetPickerFolded) out["targetPickerFolded"] = true;
  out["automaticHandoffPosting"] = automaticHandoffPosting;
  out["automaticHandoffExcludedPlatforms"] = Json(automaticHandoffExcludedPlatforms);
  out["advanceHandoffOnReturn"] = advanceHandoffOnReturn;
  out["artworkMaturity"] = std::string(enumName(artworkMaturity));
  out["artworkDisallowAiTraining"] = artworkDisallowAiTraining;
  out["shrinkOversizedVideos"] = shrinkOversizedVideos;
  if (backgroundImagePath) out["backgroundImagePath"] = *backgroundImagePath;
  if (backgroundBlur != 0.0) out["backgroundBlur"] = backgroundBlur;
  if (backgroundDim != 0.4) out["backgroundDim"] = backgroundDim;
  out["updateCheck"] = std::string(enumName(updateCheck));
  if (updateCheckedAt) out["updateCheckedAt"] = formatTimestamp(*updateCheckedAt);
  if (!updateLatestRelease.empty()) out["updateLatestRelease"] = updateLatestRelease;
  if (updateDismissedVersion) out["updateDismissedVersion"] = *updateDismissedVersion;
  out["fontDownloads"] = std::string(enumName(fontDownloads));
  if (!emojiRecents.empty()) out["emojiRecents"] = Json(emojiRecents);
  if (emojiSkinTone != 0) out["emojiSkinTone"] = emojiSkinTone;
  if (!characterFavourites.empty()) out["characterFavourites"] = Json(characterFavourites);
  if (notificationPromptAt) out["notificationPromptAt"] = formatTimestamp(*notificationPromptAt);
  if (notificationOsAskedAt) out["notificationOsAskedAt"] = formatTimestamp(*notificationOsAskedAt);
  if (notificationHintShownAt)
    out["notificationHintShownAt"] = formatTimestamp(*notificationHintShownAt);
  if (notificationBannerClosedAt)
    out["notificationBannerClosedAt"] = formatTimestamp(*notificationBannerClosedAt);
  if (syncOfferAnsweredAt) out["syncOfferAnsweredAt"] = formatTimestamp(*syncOfferAnsweredAt);
  out["textCardEveryNetwork"] = textCardEveryNetwork;
  if (navigationChromeOpacity != 0.0) out["navigationChromeOpacity"] = navigationChromeOpacity;
  if (navigationChromeBlur != 0.0) out["navigationChromeBlur"] = navigationChromeBlur;
  if (navigationChromeColor) out["navigationChromeColor"] = *navigationChromeColor;
  if (navigationChromeTint) out["navigationChromeTint"] = *navigationChromeTint;
  out["audioTextTemplate"] = audioTextTemplate;
  if (!textCardCustomFont.empty()) out["textCardCustomFont"] = textCardCustomFont;
  if (!textCardDesign.empty()) out["textCardDesign"] = textCardDesign;
  if (!audioCardDesign.empty()) out["audioCardDesign"] = audioCardDesign;
  if (!cardPresets.empty()) out["cardPresets"] = Json(cardPresets);
  out["textCardShape"] = std::string(enumName(textCardShape));
  out["textCardLayout"] = std::string(enumName(textCardLayout));
  out["publishingOrder"] = Json(publishingOrder);
  if (!defaultPlacements.empty()) out["defaultPlacements"] = placementsJson(defaultPlacements);
  out["threadMediaLayout"] = std::string(enumName(threadMediaLayout));
  return out;
}

AppSettings AppSettings::copyWith(const Changes& c) const {
  AppSettings s = *this;
  if (c.themeMode) s.themeMode = *c.themeMode;
  if (c.accent) s.accent = *c.accent;
  if (c.overflow) s.overflow = *c.overflow;
  if (c.threadNumbering) s.threadNumbering = *c.threadNumbering;
  if (c.appendHashtags) s.appendHashtags = *c.appendHashtags;
  if (c.appendLink) s.appendLink = *c.appendLink;
  if (c.fallbackToHandoff) s.fallbackToHandoff = *c.fallbackToHandoff;
  if (c.confirmBeforePosting) s.confirmBeforePosting = *c.confirmBeforePosting;
  if (c.defaultVisibility) s.defaultVisibility = *c.defaultVisibility;
  if (c.startAtLogin) s.startAtLogin = *c.startAtLogin;
  if (c.minimizeToTray) s.minimizeToTray = *c.minimizeToTray;
  if (c.notifyOnPublish) s.notifyOnPublish = *c.notifyOnPublish;
  if (c.mediaHostId) s.mediaHostId = *c.mediaHostId;
  if (c.mediaHostConfig) s.mediaHostConfig = *c.mediaHostConfig;
  if (c.fallbackMediaHostId) s.fallbackMediaHostId = *c.fallbackMediaHostId;
  if (c.fallbackMediaHostConfig) s.fallbackMediaHostConfig = *c.fallbackMediaHostConfig;
  if (c.defaultTargetIds) s.defaultTargetIds = *c.defaultTargetIds;
  if (c.compactPreviews) s.compactPreviews = *c.compactPreviews;
  if (c.textCards) s.textCards = *c.textCards;
  if (c.textCardTheme) s.textCardTheme = *c.textCardTheme;
  if (c.textCardFont) s.textCardFont = *c.textCardFont;
  if (c.textCardPlainPlatforms) s.textCardPlainPlatforms = *c.textCardPlainPlatforms;
  if (c.delegateSchedules) s.delegateSchedules = *c.delegateSchedules;
  if (c.browserExtension) s.browserExtension = *c.browserExtension;
  if (c.browserQuickPost) s.browserQuickPost = *c.browserQuickPost;
  if (c.browserOpenInFirst) s.browserOpenInFirst = *c.browserOpenInFirst;
  if (c.photoFit) s.photoFit = *c.photoFit;
  if (c.fillFramePlatforms) s.fillFramePlatforms = *c.fillFramePlatforms;
  if (c.captionPhotoPlatforms) s.captionPhotoPlatforms = *c.captionPhotoPlatforms;
  if (c.captionOnStory) s.captionOnStory = *c.captionOnStory;
  if (c.movedAccountIds) s.movedAccountIds = *c.movedAccountIds;
  if (c.movedAt) s.movedAt = *c.movedAt;
  if (c.syncProviderId) s.syncProviderId = *c.syncProviderId;
  if (c.syncConfig) s.syncConfig = *c.syncConfig;
  if (c.uiZoom) s.uiZoom = *c.uiZoom;
  if (c.publishedPostRetention) s.publishedPostRetention = *c.publishedPostRetention;
  if (c.timestampDisplay) s.timestampDisplay = *c.timestampDisplay;
  if (c.clockFormat) s.clockFormat = *c.clockFormat;
  if (c.discordMentionEveryone) s.discordMentionEveryone = *c.discordMentionEveryone;
  if (c.textCardHandleHiddenPlatforms)
    s.textCardHandleHiddenPlatforms = *c.textCardHandleHiddenPlatforms;
  if (c.textCardAlignment) s.textCardAlignment = *c.textCardAlignment;
  if (c.captionStyle) s.captionStyle = *c.captionStyle;
  if (c.cornerStyle) s.cornerStyle = *c.cornerStyle;
  if (c.navigationChrome) s.navigationChrome = *c.navigationChrome;
  if (c.customAccentColor) s.customAccentColor = *c.customAccentColor;
  if (c.interfaceDensity) s.interfaceDensity = *c.interfaceDensity;
  if (c.seamlessSurfaces) s.seamlessSurfaces = *c.seamlessSurfaces;
  if (c.mobileTextScale) s.mobileTextScale = *c.mobileTextScale;
  if (c.collapsedSettingsSections) s.collapsedSettingsSections = *c.collapsedSettingsSections;
  if (c.targetPickerFolded) s.targetPickerFolded = *c.targetPickerFolded;
  if (c.automaticHandoffPosting) s.automaticHandoffPosting = *c.automaticHandoffPosting;
  if (c.automaticHandoffExcludedPlatforms)
    s.automaticHandoffExcludedPlatforms = *c.automaticHandoffExcludedPlatforms;
  if (c.advanceHandoffOnReturn) s.advanceHandoffOnReturn = *c.advanceHandoffOnReturn;
  if (c.artworkMaturity) s.artworkMaturity = *c.artworkMaturity;
  if (c.artworkDisallowAiTraining) s.artworkDisallowAiTraining = *c.artworkDisallowAiTraining;
  if (c.shrinkOversizedVideos) s.shrinkOversizedVideos = *c.shrinkOversizedVideos;
  if (c.backgroundImagePath) s.backgroundImagePath = *c.backgroundImagePath;
  if (c.backgroundBlur) s.backgroundBlur = *c.backgroundBlur;
  if (c.backgroundDim) s.backgroundDim = *c.backgroundDim;
  if (c.updateCheck) s.updateCheck = *c.updateCheck;
  if (c.updateCheckedAt) s.updateCheckedAt = *c.updateCheckedAt;
  if (c.updateLatestRelease) s.updateLatestRelease = *c.updateLatestRelease;
  if (c.updateDismissedVersion) s.updateDismissedVersion = *c.updateDismissedVersion;
  if (c.fontDownloads) s.fontDownloads = *c.fontDownloads;
  if (c.emojiRecents) s.emojiRecents = *c.emojiRecents;
  if (c.emojiSkinTone) s.emojiSkinTone = *c.emojiSkinTone;
  if (c.characterFavourites) s.characterFavourites = *c.characterFavourites;
  if (c.notificationPromptAt) s.notificationPromptAt = *c.notificationPromptAt;
  if (c.notificationOsAskedAt) s.notificationOsAskedAt = *c.notificationOsAskedAt;
  if (c.notificationHintShownAt) s.notificationHintShownAt = *c.notificationHintShownAt;
  if (c.notificationBannerClosedAt) s.notificationBannerClosedAt = *c.notificationBannerClosedAt;
  if (c.syncOfferAnsweredAt) s.syncOfferAnsweredAt = *c.syncOfferAnsweredAt;
  if (c.textCardEveryNetwork) s.textCardEveryNetwork = *c.textCardEveryNetwork;
  if (c.navigationChromeOpacity) s.navigationChromeOpacity = *c.navigationChromeOpacity;
  if (c.navigationChromeBlur) s.navigationChromeBlur = *c.navigationChromeBlur;
  if (c.navigationChromeColor) s.navigationChromeColor = *c.navigationChromeColor;
  if (c.navigationChromeTint) s.navigationChromeTint = *c.navigationChromeTint;
  if (c.audioTextTemplate) s.audioTextTemplate = *c.audioTextTemplate;
  if (c.textCardCustomFont) s.textCardCustomFont = *c.textCardCustomFont;
  if (c.textCardDesign) s.textCardDesign = *c.textCardDesign;
  if (c.audioCardDesign) s.audioCardDesign = *c.audioCardDesign;
  if (c.cardPresets) s.cardPresets = *c.cardPresets;
  if (c.textCardShape) s.textCardShape = *c.textCardShape;
  if (c.textCardLayout) s.textCardLayout = *c.textCardLayout;
  if (c.publishingOrder) s.publishingOrder = *c.publishingOrder;
  if (c.defaultPlacements) s.defaultPlacements = *c.defaultPlacements;
  if (c.threadMediaLayout) s.threadMediaLayout = *c.threadMediaLayout;
  if (c.clearMediaHost) {
    s.mediaHostId.reset();
    s.mediaHostConfig.clear();
  }
  if (c.clearFallbackMediaHost) {
    s.fallbackMediaHostId.reset();
    s.fallbackMediaHostConfig.clear();
  }
  if (c.clearMoved) {
    s.movedAccountIds.clear();
    s.movedAt.reset();
  }
  if (c.clearSync) {
    s.syncProviderId.reset();
    s.syncConfig.clear();
  }
  if (c.clearBackgroundImage) s.backgroundImagePath.reset();
  if (c.clearNavigationChromeTint) s.navigationChromeTint.reset();
  return s;
}

ResolverOptions AppSettings::resolverOptions() const {
  return ResolverOptions{overflow, threadNumbering, appendHashtags, appendLink};
}

PublishOptions AppSettings::publishOptions() const {
  PublishOptions options;
  options.fallbackToHandoff = fallbackToHandoff;
  return options;
}

bool AppSettings::captionOnPhoto(std::string_view id) const {
  return contains(captionPhotoPlatforms, id);
}
bool AppSettings::fillsFrame(std::string_view id) const {
  return contains(fillFramePlatforms, id);
}
bool AppSettings::textCardBranded(std::string_view id) const {
  return !contains(textCardPlainPlatforms, id);
}
bool AppSettings::textCardShowsHandle(std::string_view id) const {
  return !contains(textCardHandleHiddenPlatforms, id);
}
bool AppSettings::postsHandoffAutomatically(std::string_view id) const {
  return automaticHandoffPosting && contains(automaticHandoffPlatformIds(), id) &&
         !contains(automaticHandoffExcludedPlatforms, id);
}

bool AppSettings::mediaHostDiffers(const AppSettings& other) const {
  return mediaHostId != other.mediaHostId || mediaHostConfig != other.mediaHostConfig ||
         fallbackMediaHostId != other.fallbackMediaHostId ||
         fallbackMediaHostConfig != other.fallbackMediaHostConfig;
}

const std::vector<std::string>& automaticHandoffPlatformIds() {
  static const std::vector<std::string> ids{
      "x",       "bluesky",  "threads",         "linkedin",   "facebook",    "youtube_posts",
      "youtube", "substack", "tiktok",          "instagram",  "pinterest",   "reddit",
      "tumblr",  "whatsapp", "google_business", "snapchat",   "behance",     "artstation",
      "cara",    "pixiv",    "itaku",           "newgrounds", "furaffinity", "weasyl"};
  return ids;
}

bool sameButThemeMode(const AppSettings& a, const AppSettings& b) {
  if (a.themeMode == b.themeMode) return a == b;
  AppSettings same = b;
  same.themeMode = a.themeMode;
  return a == same;
}

}  // namespace tolvara
