#include "text/url_detector.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "util/shared_text_memo.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// Shorter texts are searched faster than they are looked up.
constexpr std::size_t kLinksRememberedFrom = 64;

#include "text/top_level_domains_table.inc"

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool isAsciiAlnum(char16_t c) {
  return isAsciiLetter(c) || isAsciiDigit(c);
}
bool isHexDigit(char16_t c) {
  return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
char16_t lowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Accented Latin letters (and their combining marks) count as word characters of a domain,
// so "ELPAÍS.com" is one name and not "S.com".
bool isLatinAccent(char16_t c) {
  if (c < 0xC0) return false;
  if (c <= 0x24F) return c != 0xD7 && c != 0xF7;
  switch (c) {
    case 0x253:
    case 0x254:
    case 0x256:
    case 0x257:
    case 0x259:
    case 0x25B:
    case 0x263:
    case 0x268:
    case 0x26F:
    case 0x272:
    case 0x289:
    case 0x28B:
    case 0x2BB:
      return true;
    default:
      return (c >= 0x300 && c <= 0x36F) || (c >= 0x1E00 && c <= 0x1EFF);
  }
}

bool isCyrillic(char16_t c) {
  return c >= 0x400 && c <= 0x4FF;
}

// A character of a name without a scheme: ASCII letters and digits, accented Latin letters.
bool isNameLetter(char16_t c) {
  return isAsciiAlnum(c) || isLatinAccent(c);
}

// Any non-ASCII code point that is neither space, punctuation, control nor format may stand in
// a host written after "http://" ("http://☃.net", "http://ああ.com").
bool isForeignHostChar(char32_t c) {
  if (c < 0x80) return false;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    default:
      return true;
  }
}

// Where a domain may not start: glued to a word, an address, a hashtag or a cashtag.
bool gluesBeforeScheme(char16_t c) {
  return isAsciiAlnum(c) || c == u'_' || c == u'@' || c == u'/' || c == u'$' || c == u'#' ||
         c == 0xFF20 || c == 0xFF03;
}
bool gluesBeforeName(char16_t c) {
  return gluesBeforeScheme(c) || isLatinAccent(c) || c == u'.' || c == u'-';
}

// Characters of a path; only some of them may end it, so that sentence punctuation after a
// link stays outside.
bool isPathChar(char16_t c) {
  if (isAsciiAlnum(c) || isCyrillic(c) || isLatinAccent(c) || c == 0x2013) return true;
  switch (c) {
    case u'!':
    case u'*':
    case u'\'':
    case u';':
    case u':':
    case u'=':
    case u'+':
    case u',':
    case u'.':
    case u'$':
    case u'/':
    case u'%':
    case u'#':
    case u'[':
    case u']':
    case u'-':
    case u'_':
    case u'~':
    case u'&':
    case u'|':
    case u'@':
      return true;
    default:
      return false;
  }
}
bool endsPathWell(char16_t c) {
  return isAsciiAlnum(c) || isCyrillic(c) || isLatinAccent(c) || c == u'+' || c == u'-' ||
         c == u'=' || c == u'#' || c == u'/';
}
bool isQueryChar(char16_t c) {
  if (isAsciiAlnum(c)) return true;
  switch (c) {
    case u'!':
    case u'?':
    case u'*':
    case u'\'':
    case u'@':
    case u'(':
    case u')':
    case u';':
    case u':':
    case u'&':
    case u'=':
    case u'+':
    case u'$':
    case u'/':
    case u'%':
    case u'#':
    case u'[':
    case u']':
    case u'-':
    case u'_':
    case u'.':
    case u',':
    case u'~':
    case u'|':
      return true;
    default:
      return false;
  }
}
bool endsQueryWell(char16_t c) {
  return isAsciiAlnum(c) || c == u'&' || c == u'=' || c == u'#' || c == u'/' || c == u'-' ||
         c == u'+';
}

char16_t lowerUnit(char16_t c) {
  if (c < 0x80) return lowerAscii(c);
  return static_cast<char16_t>(u_tolower(c));
}

// Length of the listed top-level domain that starts at `pos` and ends where a name may end, or
// 0. A name made of ASCII and accented Latin letters must be listed whole ("comm" is no "com");
// any other script is matched by its longest listed prefix ("みんなです" ends in "みんな").
size_t topLevelDomainAt(std::u16string_view text, size_t pos) {
  size_t end = pos;
  bool ascii = true;
  while (end < text.size() && (isNameLetter(text[end]) || text[end] == u'-')) {
    ascii = ascii && text[end] < 0x80;
    ++end;
  }
  if (end > pos) {
    const size_t length = end - pos;
    if (ascii) {
      if (length > 64) return 0;
      std::array<char, 64> lower{};
      for (size_t i = 0; i < length; ++i) lower[i] = static_cast<char>(lowerAscii(text[pos + i]));
      const std::string_view name(lower.data(), length);
      return std::binary_search(std::begin(kAsciiTopLevelDomains), std::end(kAsciiTopLevelDomains),
                                name)
                 ? length
                 : 0;
    }
    for (std::u16string_view name : kOtherTopLevelDomains) {
      if (name.size() != length) continue;
      bool same = true;
      for (size_t i = 0; i < length && same; ++i) same = lowerUnit(text[pos + i]) == name[i];
      if (same) return length;
    }
    return 0;
  }
  // Every listed name starts with a letter of a name or with a non-ASCII character: after
  // "word." and a space or punctuation, as in most sentences, there is nothing to look up.
  if (pos >= text.size() || text[pos] < 0x80) return 0;
  for (std::u16string_view name : kOtherTopLevelDomains) {
    if (name.size() > text.size() - pos) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i) same = lowerUnit(text[pos + i]) == name[i];
    if (!same) continue;
    const size_t after = pos + name.size();
    if (after < text.size() && (isNameLetter(text[after]) || text[after] == u'-')) continue;
    return name.size();
  }
  return 0;
}

struct Label {
  size_t start;
  size_t end;
};

// One label of a host: a run of letters, digits, "-" and "_" (and, after a scheme, any other
// script's letters and symbols).
size_t labelEnd(std::u16string_view text, size_t pos, bool foreignLetters) {
  while (pos < text.size()) {
    const char16_t c = text[pos];
    if (isNameLetter(c) || c == u'-' || c == u'_') {
      ++pos;
      continue;
    }
    if (!foreignLetters || c < 0x80) break;
    size_t next = pos;
    if (!isForeignHostChar(decodeUtf16At(text, next))) break;
    pos = next;
  }
  return pos;
}

bool edgesAreLetters(std::u16string_view label) {
  const auto bad = [](char16_t c) { return c == u'-' || c == u'_'; };
  return !label.empty() && !bad(label.front()) && !bad(label.back());
}

// A label must fit the 63 characters of DNS once encoded (Punycode plus "xn--" for a
// non-ASCII one); a label already written as Punycode must be ASCII.
bool fitsDns(std::u16string_view label) {
  const bool ascii = std::all_of(label.begin(), label.end(), [](char16_t c) { return c < 0x80; });
  if (ascii) return label.size() <= 63;
  if (label.size() >= 4 && lowerAscii(label[0]) == u'x' && lowerAscii(label[1]) == u'n' &&
      label[2] == u'-' && label[3] == u'-') {
    return false;
  }
  std::u32string lower = toUtf32(label);
  for (char32_t& c : lower) c = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  return 4 + UrlDetector::punycodeLength(std::u32string_view(lower)) <= 63;
}

// The end of the host starting at `pos`: labels joined by ".", the last before a listed
// top-level domain with no "_", every label beginning and ending with a letter or digit. The
// most labels that make a host win, as a greedy pattern would take them. nullopt when none.
std::optional<size_t> hostEnd(std::u16string_view text, size_t pos, bool foreignLetters) {
  std::array<Label, 32> labels;  // NOLINT: filled before use
  size_t count = 0;
  size_t at = pos;
  while (count < labels.size()) {
    const size_t end = labelEnd(text, at, foreignLetters);
    labels[count++] = Label{at, end};
    if (end == at || end + 1 >= text.size() || text[end] != u'.') break;
    at = end + 1;
  }
  for (size_t j = count; j-- > 1;) {
    const size_t tld = topLevelDomainAt(text, labels[j].start);
    if (tld == 0) continue;
    bool valid = true;
    for (size_t i = 0; i < j && valid; ++i) {
      const std::u16string_view label =
          text.substr(labels[i].start, labels[i].end - labels[i].start);
      valid = edgesAreLetters(label) && fitsDns(label) &&
              (i + 1 < j || label.find(u'_') == std::u16string_view::npos);
    }
    if (!valid) continue;
    const std::u16string_view last = text.substr(labels[j].start, tld);
    if (!fitsDns(last)) return std::nullopt;  // a longer name cannot end in a shorter label
    return labels[j].start + tld;
  }
  return std::nullopt;
}

// The end of a path starting at the "/" at `pos`: a run of path characters in which "(" and ")"
// pair up, ending on a character that may end a path or on a closing ")".
size_t pathEnd(std::u16string_view text, size_t pos) {
  size_t last = pos + 1;  // the "/" itself may end a path
  int depth = 0;
  for (size_t i = pos + 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'(') {
      ++depth;
      continue;
    }
    if (c == u')') {
      if (depth == 0) break;
      if (--depth == 0) last = i + 1;
      continue;
    }
    if (!isPathChar(c)) break;
    if (depth == 0 && endsPathWell(c)) last = i + 1;
  }
  return last;
}

// The end of a query starting at the "?" at `pos`, or `pos` when nothing of it may end a link.
size_t queryEnd(std::u16string_view text, size_t pos) {
  size_t last = pos;
  for (size_t i = pos + 1; i < text.size() && isQueryChar(text[i]); ++i) {
    if (endsQueryWell(text[i])) last = i + 1;
  }
  return last;
}

bool isShortLinkHost(std::u16string_view host) {
  return host.size() == 4 && lowerAscii(host[0]) == u't' && host[1] == u'.' &&
         lowerAscii(host[2]) == u'c' && lowerAscii(host[3]) == u'o';
}

// The end of a whole link after its host: optional port, path and query. nullopt when a short
// link's name is longer than such names are.
std::optional<size_t> linkEnd(std::u16string_view text, size_t hostStart, size_t afterHost) {
  size_t end = afterHost;
  if (end + 1 < text.size() && text[end] == u':' && isAsciiDigit(text[end + 1])) {
    ++end;
    while (end < text.size() && isAsciiDigit(text[end])) ++end;
  }
  if (isShortLinkHost(text.substr(hostStart, afterHost - hostStart)) && end == afterHost &&
      end < text.size() && text[end] == u'/') {
    size_t slug = end + 1;
    while (slug < text.size() && isAsciiAlnum(text[slug])) ++slug;
    if (slug - end - 1 > 40) return std::nullopt;
    if (slug > end + 1) {
      end = slug;
      return end < text.size() && text[end] == u'?' ? queryEnd(text, end) : end;
    }
  }
  if (end < text.size() && text[end] == u'/') end = pathEnd(text, end);
  if (end < text.size() && text[end] == u'?') end = queryEnd(text, end);
  return end;
}

bool equalsIgnoringAsciiCase(std::u16string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != static_cast<char16_t>(word[i])) return false;
  }
  return true;
}

// The end of an IP address written as a host at `pos`: four dotted decimal numbers up to 255,
// or an IPv6 address in brackets. nullopt when there is none. A local server or a machine on the
// user's network is reached this way, and the address is a link like any other after a scheme.
std::optional<size_t> ipHostEnd(std::u16string_view text, size_t pos) {
  if (pos < text.size() && text[pos] == u'[') {
    size_t end = pos + 1;
    size_t colons = 0;
    while (end < text.size() && (isHexDigit(text[end]) || text[end] == u':' || text[end] == u'.')) {
      if (text[end] == u':') ++colons;
      ++end;
    }
    if (end >= text.size() || text[end] != u']' || colons < 2 || end - pos > 46)
      return std::nullopt;
    return end + 1;
  }
  size_t at = pos;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != u'.') return std::nullopt;
      ++at;
    }
    const size_t digits = at;
    int value = 0;
    while (at < text.size() && isAsciiDigit(text[at]) && at - digits < 3) {
      value = value * 10 + (text[at] - u'0');
      ++at;
    }
    if (at == digits || value > 255) return std::nullopt;
  }
  // "1.2.3.4.5" or "1.2.3.4a" is no address.
  if (at < text.size() &&
      (isNameLetter(text[at]) || text[at] == u'_' || text[at] == u'-' ||
       (text[at] == u'.' && at + 1 < text.size() && isAsciiAlnum(text[at + 1])))) {
    return std::nullopt;
  }
  return at;
}

// "http://" or "https://" (either case) not glued to a word, then a host written in any script
// or an IP address. Calls visit(start, end) for each link, left to right.
template <typename Visit>
void scanSchemeLinks(std::u16string_view text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t h = text.find_first_of(u"hH", pos);
    if (h == std::u16string_view::npos) return;
    pos = h + 1;
    if (h > 0 && gluesBeforeScheme(text[h - 1])) continue;
    if (h + 4 > text.size() || !equalsIgnoringAsciiCase(text.substr(h, 4), "http")) continue;
    size_t i = h + 4;
    if (i < text.size() && lowerAscii(text[i]) == u's') ++i;
    if (text.substr(i, 3) != u"://") continue;
    std::optional<size_t> host = ipHostEnd(text, i + 3);
    if (!host) host = hostEnd(text, i + 3, true);
    if (!host) continue;
    const std::optional<size_t> end = linkEnd(text, i + 3, *host);
    if (!end) continue;
    visit(h, *end);
    pos = *end;
  }
}

// A name with no scheme: ASCII and accented Latin labels, a listed top-level domain, not glued
// to what precedes it and not part of an e-mail address.
template <typename Visit>
void scanBareDomains(std::u16string_view text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (!isNameLetter(text[pos]) || (pos > 0 && gluesBeforeName(text[pos - 1]))) {
      ++pos;
      continue;
    }
    // A word not followed by "." starts no name, and nothing glued to it does either.
    const size_t wordEnd = labelEnd(text, pos, false);
    if (wordEnd >= text.size() || text[wordEnd] != u'.') {
      pos = wordEnd > pos ? wordEnd : pos + 1;
      continue;
    }
    const std::optional<size_t> host = hostEnd(text, pos, false);
    if (!host) {
      ++pos;
      continue;
    }
    size_t after = *host;
    while (after < text.size() &&
           (isAsciiAlnum(text[after]) || text[after] == u'_' || text[after] == u'.' ||
            text[after] == u'+' || text[after] == u'-')) {
      ++after;
    }
    if (after < text.size() && text[after] == u'@') {  // the half of an e-mail address
      pos = after + 1;
      continue;
    }
    const std::optional<size_t> end = linkEnd(text, pos, *host);
    if (!end) {
      ++pos;
      continue;
    }
    visit(pos, *end);
    pos = *end;
  }
}

UrlMatch makeMatch(std::u16string_view text, size_t start, size_t end, bool hasScheme) {
  return UrlMatch{start, end, toUtf8(text.substr(start, end - start)), hasScheme};
}

size_t adaptBias(std::uint64_t delta, std::uint64_t points, bool first) {
  delta = first ? delta / 700 : delta / 2;
  delta += delta / points;
  size_t k = 0;
  while (delta > 455) {
    delta /= 35;
    k += 36;
  }
  return k + static_cast<size_t>((36 * delta) / (delta + 38));
}

}  // namespace

std::string UrlMatch::normalized() const {
  return hasScheme ? text : "https://" + text;
}

std::vector<UrlMatch> UrlDetector::find(std::string_view text) {
  const auto detect = [](std::string_view words) {
    return find(std::u16string_view(toUtf16(words)));
  };
  // Each network's checks look for the links of every part of a thread at every preview, and an
  // edit changes one part: the links of the latest parts are kept for all of them.
  static SharedTextMemo<std::vector<UrlMatch>> recent(64);
  return text.size() < kLinksRememberedFrom ? detect(text) : recent.get(text, detect);
}

std::vector<UrlSpan> UrlDetector::findSpans(std::u16string_view text) {
  std::vector<UrlSpan> out;
  // Every host holds a "." but an IPv6 address, which only follows a scheme.
  if (text.find(u'.') == std::u16string_view::npos &&
      text.find(u"://[") == std::u16string_view::npos) {
    return out;
  }

  scanSchemeLinks(text, [&](size_t start, size_t end) { out.push_back({start, end, true}); });
  const size_t schemeCount = out.size();
  scanBareDomains(text, [&](size_t start, size_t end) {
    for (size_t i = 0; i < schemeCount; ++i) {
      if (start < out[i].end && end > out[i].start) return;
    }
    out.push_back({start, end, false});
  });
  if (schemeCount > 0 && out.size() > schemeCount) {
    std::stable_sort(out.begin(), out.end(),
                     [](const UrlSpan& a, const UrlSpan& b) { return a.start < b.start; });
  }
  return out;
}

std::vector<UrlMatch> UrlDetector::find(std::u16string_view text) {
  std::vector<UrlMatch> out;
  for (const UrlSpan& span : findSpans(text)) {
    out.push_back(makeMatch(text, span.start, span.end, span.hasScheme));
  }
  return out;
}

size_t UrlDetector::punycodeLength(std::string_view label) {
  return punycodeLength(std::u32string_view(toUtf32(label)));
}

size_t UrlDetector::punycodeLength(std::u32string_view label) {
  constexpr std::uint64_t base = 36, tmin = 1, tmax = 26;
  const size_t basic = static_cast<size_t>(
      std::count_if(label.begin(), label.end(), [](char32_t c) { return c < 0x80; }));
  size_t length = basic + (basic > 0 ? 1 : 0);
  std::uint64_t n = 128, delta = 0, bias = 72;
  size_t handled = basic;
  while (handled < label.size()) {
    std::uint64_t m = UINT64_MAX;
    for (char32_t c : label) {
      if (c >= n && c < m) m = c;
    }
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t c : label) {
      if (c < n) ++delta;
      if (c != n) continue;
      std::uint64_t q = delta;
      for (std::uint64_t k = base;; k += base) {
        const std::uint64_t t = k <= bias ? tmin : (k >= bias + tmax ? tmax : k - bias);
        if (q < t) break;
        ++length;
        q = (q - t) / (base - t);
      }
      ++length;
      bias = adaptBias(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return length;
}

}  // namespace tolvara
