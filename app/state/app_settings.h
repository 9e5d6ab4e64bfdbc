// The user's settings as one immutable record, stored in "settings.json". Reading is lenient
// key by key: a value of the wrong type falls back to that key's default (and is reported), so
// one bad value never costs the rest of the record or the start of the application.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/artwork_details.h"
#include "model/photo_fit.h"
#include "model/post_placement.h"
#include "model/visibility.h"
#include "publish/publish_options.h"
#include "resolver/resolver_options.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"
#include "values/setting_values.h"

namespace tolvara {

struct AppSettings {
  using TextMap = std::map<std::string, std::string>;
  using PlacementMap = std::vector<std::pair<std::string, PostPlacement>>;  // file order kept

  static constexpr std::string_view kDefaultAudioTextTemplate =
      "{artist} \u2013 {title} ({album}, {year})";

  // One field per key of "settings.json", in the order the file is written.
  ThemeModeSetting themeMode{ThemeModeSetting::system};
  AccentChoice accent{AccentChoice::tolvara};
  OverflowStrategy overflow{OverflowStrategy::threadOrError};
  bool threadNumbering{true};
  bool appendHashtags{true};
  bool appendLink{true};
  bool fallbackToHandoff{true};
  bool confirmBeforePosting{false};
  Visibility defaultVisibility{Visibility::public_};
  bool startAtLogin{false};
  bool minimizeToTray{true};
  bool notifyOnPublish{true};
  std::optional<std::string> mediaHostId{};
  TextMap mediaHostConfig{};
  std::optional<std::string> fallbackMediaHostId{};
  TextMap fallbackMediaHostConfig{};
  std::vector<std::string> defaultTargetIds{};
  bool onboarded{false};
  bool compactPreviews{false};
  bool textCards{true};
  TextCardTheme textCardTheme{TextCardTheme::dark};
  TextCardFont textCardFont{TextCardFont::original};
  std::vector<std::string> textCardPlainPlatforms{};
  bool delegateSchedules{true};
  bool browserExtension{true};
  bool browserQuickPost{true};
  bool browserOpenInFirst{true};
  PhotoFitMode photoFit{PhotoFitMode::pad};
  std::vector<std::string> fillFramePlatforms{"tiktok", "instagram"};
  std::vector<std::string> captionPhotoPlatforms{};
  bool captionOnStory{true};
  std::vector<std::string> movedAccountIds{};
  std::optional<Timestamp> movedAt{};
  std::optional<std::string> syncProviderId{};
  TextMap syncConfig{};
  double uiZoom{1.0};
  PublishedPostRetention publishedPostRetention{PublishedPostRetention::discardOnCompletion};
  TimestampDisplay timestampDisplay{TimestampDisplay::relative};
  ClockFormat clockFormat{ClockFormat::system};
  bool discordMentionEveryone{true};
  std::vector<std::string> textCardHandleHiddenPlatforms{};
  TextCardAlignment textCardAlignment{TextCardAlignment::left};
  Json captionStyle = Json::object();
  CornerStyle cornerStyle{CornerStyle::rounded};
  NavigationChromeStyle navigationChrome{NavigationChromeStyle::brand};
  std::optional<std::int64_t> customAccentColor{};
  InterfaceDensity interfaceDensity{InterfaceDensity::comfortable};
  bool seamlessSurfaces{false};
  double mobileTextScale{1.0};
  std::vector<std::string> collapsedSettingsSections{};
  bool targetPickerFolded{false};
  bool automaticHandoffPosting{false};
  std::vector<std::string> automaticHandoffExcludedPlatforms{"x", "linkedin", "snapchat"};
  bool advanceHandoffOnReturn{true};
  ArtworkMaturity artworkMaturity{ArtworkMaturity::general};
  bool artworkDisallowAiTraining{true};
  bool shrinkOversizedVideos{false};
  std::optional<std::string> backgroundImagePath{};
  double backgroundBlur{0.0};
  double backgroundDim{0.4};
  UpdateCheckMode updateCheck{UpdateCheckMode::ask};
  std::optional<Timestamp> updateCheckedAt{};
  Json updateLatestRelease = Json::object();
  std::optional<std::string> updateDismissedVersion{};
  FontDownloadMode fontDownloads{FontDownloadMode::ask};
  std::vector<std::string> emojiRecents{};
  int emojiSkinTone{0};
  std::vector<std::string> characterFavourites{};
  std::optional<Timestamp> notificationPromptAt{};
  std::optional<Timestamp> notificationOsAskedAt{};
  std::optional<Timestamp> notificationHintShownAt{};
  std::optional<Timestamp> notificationBannerClosedAt{};
  std::optional<Timestamp> syncOfferAnsweredAt{};
  bool textCardEveryNetwork{false};
  double navigationChromeOpacity{0.0};
  double navigationChromeBlur{0.0};
  std::optional<std::uint32_t> navigationChromeColor{};
  std::optional<std::uint32_t> navigationChromeTint{};
  std::string audioTextTemplate{kDefaultAudioTextTemplate};
  Json textCardCustomFont = Json::object();
  Json textCardDesign = Json::object();
  Json audioCardDesign = Json::object();
  std::vector<Json> cardPresets{};
  TextCardShape textCardShape{TextCardShape::automatic};
  TextCardLayout textCardLayout{TextCardLayout::full};
  std::vector<std::string> publishingOrder{};
  PlacementMap defaultPlacements{};
  ThreadMediaLayout threadMediaLayout{ThreadMediaLayout::perPart};
  bool operator==(const AppSettings&) const = default;

  // Keys whose value could not be used; each took its default.
  struct ReadProblem {
    std::string key{};
    std::string message{};
  };

  // Never throws: a key holding an unusable value takes its default and is listed in
  // `problems` when given. Unknown keys are ignored.
  static AppSettings fromJson(const Json& json, std::vector<ReadProblem>* problems = nullptr);
  // For imports that must refuse a damaged record: throws JsonReadError naming the first key
  // that could not be read.
  static AppSettings fromJsonStrict(const Json& json);
  [[nodiscard]] Json toJson() const;

  // A value left unset keeps the old one; a clear flag wins over a value for the same field.
  // `onboarded` is never changed here.
  struct Changes {
    std::optional<ThemeModeSetting> themeMode{};
    std::optional<AccentChoice> accent{};
    std::optional<OverflowStrategy> overflow{};
    std::optional<bool> threadNumbering{};
    std::optional<bool> appendHashtags{};
    std::optional<bool> appendLink{};
    std::optional<bool> fallbackToHandoff{};
    std::optional<bool> confirmBeforePosting{};
    std::optional<Visibility> defaultVisibility{};
    std::optional<bool> startAtLogin{};
    std::optional<bool> minimizeToTray{};
    std::optional<bool> notifyOnPublish{};
    std::optional<std::optional<std::string>> mediaHostId{};
    std::optional<TextMap> mediaHostConfig{};
    std::optional<std::optional<std::string>> fallbackMediaHostId{};
    std::optional<TextMap> fallbackMediaHostConfig{};
    std::optional<std::vector<std::string>> defaultTargetIds{};
    std::optional<bool> compactPreviews{};
    std::optional<bool> textCards{};
    std::optional<TextCardTheme> textCardTheme{};
    std::optional<TextCardFont> textCardFont{};
    std::optional<std::vector<std::string>> textCardPlainPlatforms{};
    std::optional<bool> delegateSchedules{};
    std::optional<bool> browserExtension{};
    std::optional<bool> browserQuickPost{};
    std::optional<bool> browserOpenInFirst{};
    std::optional<PhotoFitMode> photoFit{};
    std::optional<std::vector<std::string>> fillFramePlatforms{};
    std::optional<std::vector<std::string>> captionPhotoPlatforms{};
    std::optional<bool> captionOnStory{};
    std::optional<std::vector<std::string>> movedAccountIds{};
    std::optional<std::optional<Timestamp>> movedAt{};
    std::optional<std::optional<std::string>> syncProviderId{};
    std::optional<TextMap> syncConfig{};
    std::optional<double> uiZoom{};
    std::optional<PublishedPostRetention> publishedPostRetention{};
    std::optional<TimestampDisplay> timestampDisplay{};
    std::optional<ClockFormat> clockFormat{};
    std::optional<bool> discordMentionEveryone{};
    std::optional<std::vector<std::string>> textCardHandleHiddenPlatforms{};
    std::optional<TextCardAlignment> textCardAlignment{};
    std::optional<Json> captionStyle{};
    std::optional<CornerStyle> cornerStyle{};
    std::optional<NavigationChromeStyle> navigationChrome{};
    std::optional<std::optional<std::int64_t>> customAccentColor{};
    std::optional<InterfaceDensity> interfaceDensity{};
    std::optional<bool> seamlessSurfaces{};
    std::optional<double> mobileTextScale{};
    std::optional<std::vector<std::string>> collapsedSettingsSections{};
    std::optional<bool> targetPickerFolded{};
    std::optional<bool> automaticHandoffPosting{};
    std::optional<std::vector<std::string>> automaticHandoffExcludedPlatforms{};
    std::optional<bool> advanceHandoffOnReturn{};
    std::optional<ArtworkMaturity> artworkMaturity{};
    std::optional<bool> artworkDisallowAiTraining{};
    std::optional<bool> shrinkOversizedVideos{};
    std::optional<std::optional<std::string>> backgroundImagePath{};
    std::optional<double> backgroundBlur{};
    std::optional<double> backgroundDim{};
    std::optional<UpdateCheckMode> updateCheck{};
    std::optional<std::optional<Timestamp>> updateCheckedAt{};
    std::optional<Json> updateLatestRelease{};
    std::optional<std::optional<std::string>> updateDismissedVersion{};
    std::optional<FontDownloadMode> fontDownloads{};
    std::optional<std::vector<std::string>> emojiRecents{};
    std::optional<int> emojiSkinTone{};
    std::optional<std::vector<std::string>> characterFavourites{};
    std::optional<std::optional<Timestamp>> notificationPromptAt{};
    std::optional<std::optional<Timestamp>> notificationOsAskedAt{};
    std::optional<std::optional<Timestamp>> notificationHintShownAt{};
    std::optional<std::optional<Timestamp>> notificationBannerClosedAt{};
    std::optional<std::optional<Timestamp>> syncOfferAnsweredAt{};
    std::optional<bool> textCardEveryNetwork{};
    std::optional<double> navigationChromeOpacity{};
    std::optional<double> navigationChromeBlur{};
    std::optional<std::optional<std::uint32_t>> navigationChromeColor{};
    std::optional<std::optional<std::uint32_t>> navigationChromeTint{};
    std::optional<std::string> audioTextTemplate{};
    std::optional<Json> textCardCustomFont{};
    std::optional<Json> textCardDesign{};
    std::optional<Json> audioCardDesign{};
    std::optional<std::vector<Json>> cardPresets{};
    std::optional<TextCardShape> textCardShape{};
    std::optional<TextCardLayout> textCardLayout{};
    std::optional<std::vector<std::string>> publishingOrder{};
    std::optional<PlacementMap> defaultPlacements{};
    std::optional<ThreadMediaLayout> threadMediaLayout{};
    bool clearMediaHost = false;
    bool clearFallbackMediaHost = false;
    bool clearMoved = false;
    bool clearSync = false;
    bool clearBackgroundImage = false;
    bool clearNavigationChromeTint = false;
  };
  [[nodiscard]] AppSettings copyWith(const Changes& changes) const;

  [[nodiscard]] ResolverOptions resolverOptions() const;
  [[nodiscard]] PublishOptions publishOptions() const;
  [[nodiscard]] bool captionOnPhoto(std::string_view platformId) const;
  [[nodiscard]] bool fillsFrame(std::string_view platformId) const;
  [[nodiscard]] bool textCardBranded(std::string_view platformId) const;
  [[nodiscard]] bool textCardShowsHandle(std::string_view platformId) const;
  [[nodiscard]] bool postsHandoffAutomatically(std::string_view platformId) const;

  // Whether the two records name different media hosts (id or plain settings of either).
  [[nodiscard]] bool mediaHostDiffers(const AppSettings& other) const;
};

// Whether `a` and `b` differ in nothing but light or dark, which only the look of the window
// reads: what is built from the settings (previews, sign-in risks) stays as it is.
[[nodiscard]] bool sameButThemeMode(const AppSettings& a, const AppSettings& b);

// The networks whose hand-offs can be posted by the browser extension on its own.
const std::vector<std::string>& automaticHandoffPlatformIds();

}  // namespace tolvara
