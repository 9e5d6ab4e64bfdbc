// The choices the settings record holds, as plain values: the theme, the media and the
// widgets take them from here without reaching up to the settings record in state/.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class ThemeModeSetting { system, light, dark };
enum class AccentChoice { tolvara, coral, ocean, jade, magenta, amber, custom };
enum class TextCardTheme { dark, light };
enum class TextCardFont { original, platform, tiktokSans, instagramSans, timesNewRoman, arial };
enum class TextCardShape { automatic, square, landscape, wide };
enum class TextCardLayout { full, panel };
enum class UpdateCheckMode { ask, automatic, off };
enum class FontDownloadMode { ask, on, off };
enum class PublishedPostRetention {
  discardOnCompletion,
  retainSevenDays,
  retainThirtyDays,
  retainIndefinitely
};
enum class TimestampDisplay { relative, exact };
enum class ClockFormat { system, twelveHour, twentyFourHour };
enum class TextCardAlignment { left, center, right, justify, distributed };
enum class CornerStyle { rounded, square };
enum class NavigationChromeStyle { brand, theme, accent, transparent, custom };
enum class InterfaceDensity { comfortable, compact };
enum class ThreadMediaLayout { perPart, singleTray };

template <>
struct EnumTraits<ThemeModeSetting> {
  static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};
template <>
struct EnumTraits<AccentChoice> {
  static constexpr std::array<std::string_view, 7> names{"tolvara", "coral", "ocean", "jade",
                                                         "magenta", "amber", "custom"};
};
template <>
struct EnumTraits<TextCardTheme> {
  static constexpr std::array<std::string_view, 2> names{"dark", "light"};
};
template <>
struct EnumTraits<TextCardFont> {
  static constexpr std::array<std::string_view, 6> names{
      "original", "platform", "tiktokSans", "instagramSans", "timesNewRoman", "arial"};
};
template <>
struct EnumTraits<TextCardShape> {
  static constexpr std::array<std::string_view, 4> names{"automatic", "square", "landscape",
                                                         "wide"};
};
template <>
struct EnumTraits<TextCardLayout> {
  static constexpr std::array<std::string_view, 2> names{"full", "panel"};
};
template <>
struct EnumTraits<UpdateCheckMode> {
  static constexpr std::array<std::string_view, 3> names{"ask", "automatic", "off"};
};
template <>
struct EnumTraits<FontDownloadMode> {
  static constexpr std::array<std::string_view, 3> names{"ask", "on", "off"};
};
template <>
struct EnumTraits<PublishedPostRetention> {
  static constexpr std::array<std::string_view, 4> names{"discardOnCompletion", "retainSevenDays",
                                                         "retainThirtyDays", "retainIndefinitely"};
};
template <>
struct EnumTraits<TimestampDisplay> {
  static constexpr std::array<std::string_view, 2> names{"relative", "exact"};
};
template <>
struct EnumTraits<ClockFormat> {
  static constexpr std::array<std::string_view, 3> names{"system", "twelveHour", "twentyFourHour"};
};
template <>
struct EnumTraits<TextCardAlignment> {
  static constexpr std::array<std::string_view, 5> names{"left", "center", "right", "justify",
                                                         "distributed"};
};
template <>
struct EnumTraits<CornerStyle> {
  static constexpr std::array<std::string_view, 2> names{"rounded", "square"};
};
template <>
struct EnumTraits<NavigationChromeStyle> {
  static constexpr std::array<std::string_view, 5> names{"brand", "theme", "accent", "transparent",
                                                         "custom"};
};
template <>
struct EnumTraits<InterfaceDensity> {
  static constexpr std::array<std::string_view, 2> names{"comfortable", "compact"};
};
template <>
struct EnumTraits<ThreadMediaLayout> {
  static constexpr std::array<std::string_view, 2> names{"perPart", "singleTray"};
};

}  // namespace tolvara
