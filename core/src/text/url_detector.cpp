#include "text/url_detector.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

#include "util/utf8.h"

namespace tolvara {
namespace {

constexpr std::array<std::string_view, 121> kTopLevelDomains{
    "com",   "org",   "net",     "edu",     "gov",   "mil",   "int",    "io",      "co",   "ai",
    "app",   "dev",   "me",      "info",    "biz",   "xyz",   "tv",     "fm",      "gg",   "social",
    "blog",  "news",  "art",     "design",  "page",  "site",  "online", "store",   "shop", "tech",
    "cloud", "live",  "video",   "studio",  "world", "zone",  "club",   "us",      "uk",   "ca",
    "au",    "nz",    "de",      "fr",      "es",    "it",    "nl",     "be",      "ch",   "at",
    "se",    "no",    "dk",      "fi",      "pl",    "cz",    "ie",     "pt",      "br",   "mx",
    "ar",    "cl",    "jp",      "kr",      "cn",    "tw",    "hk",     "sg",      "in",   "id",
    "ph",    "th",    "vn",      "my",      "ru",    "ua",    "tr",     "il",      "za",   "ng",
    "ke",    "eg",    "eu",      "asia",    "ly",    "to",    "sh",     "is",      "be",   "cc",
    "ws",    "st",    "link",    "click",   "lol",   "wtf",   "fyi",    "pub",     "bsky", "moe",
    "cafe",  "space", "network", "systems", "tools", "codes", "run",    "town",    "city", "one",
    "two",   "red",   "blue",    "pink",    "black", "rocks", "wiki",   "science", "pro",  "name",
    "mobi"};

bool isAsciiLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool isAsciiAlnum(char16_t c) {
  return isAsciiLetter(c) || isAsciiDigit(c);
}
char16_t lowerAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// The white space of the patterns (the ECMAScript "\s" set).
bool isPatternSpace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

// What ends a path: white space, "<", ">", the quotes and the backtick.
bool endsPath(char16_t c) {
  return isPatternSpace(c) || c == u'<' || c == u'>' || c == u'"' || c == u'\'' || c == u'`';
}

// A scheme link also ends at the bidirectional controls.
bool endsSchemeLink(char16_t c) {
  return endsPath(c) || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool equalsIgnoringAsciiCase(std::u16string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (lowerAscii(text[i]) != static_cast<char16_t>(word[i])) return false;
  }
  return true;
}

bool isTopLevelDomain(std::u16string_view segment) {
  if (segment.size() < 2 || segment.size() > 7) return false;
  return std::any_of(kTopLevelDomains.begin(), kTopLevelDomains.end(),
                     [&](std::string_view tld) { return equalsIgnoringAsciiCase(segment, tld); });
}

// RFC 1123 label: 1-63 characters, letters/digits/hyphens, no hyphen at either end.
bool isLabel(std::u16string_view segment) {
  if (segment.empty() || segment.size() > 63) return false;
  if (!isAsciiAlnum(segment.front()) || !isAsciiAlnum(segment.back())) return false;
  return std::all_of(segment.begin(), segment.end(),
                     [](char16_t c) { return isAsciiAlnum(c) || c == u'-'; });
}

// "http://" or "https://" (either case) not glued to a word, then one or more characters that
// end no link. Calls visit(start, end) for each match, left to right.
template <typename Visit>
void scanSchemeLinks(std::u16string_view text, Visit visit) {
  size_t pos = 0;
  while (pos + 7 < text.size() + 1) {
    const size_t h = text.find_first_of(u"hH", pos);
    if (h == std::u16string_view::npos) return;
    pos = h + 1;
    if (h > 0) {
      const char16_t before = text[h - 1];
      if (isAsciiAlnum(before) || before == u'_' || before == u'@' || before == u'/') continue;
    }
    size_t i = h + 4;
    if (i > text.size() || !equalsIgnoringAsciiCase(text.substr(h, 4), "http")) continue;
    if (i < text.size() && lowerAscii(text[i]) == u's') ++i;
    if (text.substr(i, 3) != u"://") continue;
    i += 3;
    const size_t bodyStart = i;
    while (i < text.size() && !endsSchemeLink(text[i])) ++i;
    if (i == bodyStart) continue;
    visit(h, i);
    pos = i;
  }
}

// A bare domain: labels each followed by ".", then a listed top-level domain that ends its
// label (so "shop.company" is not "shop.com"), not the start of an e-mail address, then an
// optional port and path. The first character may not follow a letter, digit, "_", "@", ".",
// "/" or "-". Matches are taken leftmost, with as many labels as possible, as a regular
// expression would take them.
template <typename Visit>
void scanBareDomains(std::u16string_view text, Visit visit) {
  const auto inName = [](char16_t c) { return isAsciiAlnum(c) || c == u'-' || c == u'.'; };
  const auto gluedBefore = [](char16_t c) {
    return isAsciiAlnum(c) || c == u'_' || c == u'@' || c == u'.' || c == u'/' || c == u'-';
  };
  size_t pos = 0;
  while (pos < text.size()) {
    if (!isAsciiAlnum(text[pos]) || (pos > 0 && gluedBefore(text[pos - 1]))) {
      ++pos;
      continue;
    }
    size_t runEnd = pos;
    bool dotted = false;
    while (runEnd < text.size() && inName(text[runEnd])) dotted |= text[runEnd++] == u'.';
    if (!dotted) {  // a single word: no domain starts here or inside it
      pos = runEnd;
      continue;
    }
    // Segments of the run between dots; all but the last are followed by ".".
    std::vector<std::u16string_view> segments;
    size_t segStart = pos;
    for (size_t i = pos; i <= runEnd; ++i) {
      if (i == runEnd || text[i] == u'.') {
        segments.push_back(text.substr(segStart, i - segStart));
        segStart = i + 1;
      }
    }
    size_t labels = 0;
    while (labels + 1 < segments.size() && isLabel(segments[labels])) ++labels;
    std::optional<size_t> domainEnd;
    for (size_t k = labels; k >= 1 && !domainEnd; --k) {
      if (!isTopLevelDomain(segments[k])) continue;
      const size_t end = static_cast<size_t>(segments[k].data() + segments[k].size() - text.data());
      size_t after = end;
      while (after < text.size() && (isAsciiAlnum(text[after]) || text[after] == u'_' ||
                                     text[after] == u'.' || text[after] == u'-')) {
        ++after;
      }
      if (after < text.size() && text[after] == u'@') continue;  // half of an e-mail address
      domainEnd = end;
    }
    if (!domainEnd) {
      pos = runEnd;  // every later start inside the run follows a name character
      continue;
    }
    size_t end = *domainEnd;
    if (end + 2 < text.size() && text[end] == u':' && isAsciiDigit(text[end + 1]) &&
        isAsciiDigit(text[end + 2])) {
      size_t digits = end + 1;
      while (digits < text.size() && digits - end - 1 < 5 && isAsciiDigit(text[digits])) ++digits;
      end = digits;
    }
    if (end < text.size() && text[end] == u'/') {
      ++end;
      while (end < text.size() && !endsPath(text[end])) ++end;
    }
    visit(pos, end);
    pos = end;
  }
}

bool isTrimmed(char16_t c) {
  switch (c) {
    case u')':
    case u'.':
    case u',':
    case u';':
    case u':':
    case u'!':
    case u'?':
    case u'"':
    case u'\'':
    case u']':
    case u'}':
    case u'>':
    case u'*':
    case u'_':
      return true;
    default:
      return false;
  }
}

// Sentence punctuation after a link is not part of it, but a ")" balancing a "(" in the link
// is: in "(see https://x.org/a_(b))." the link ends at "(b)".
size_t trimmedEnd(std::u16string_view text, size_t start, size_t end) {
  while (end > start && isTrimmed(text[end - 1])) {
    if (text[end - 1] == u')') {
      const auto link = text.substr(start, end - start);
      const auto opens = std::count(link.begin(), link.end(), u'(');
      const auto closes = std::count(link.begin(), link.end(), u')');
      if (opens >= closes) break;
    }
    --end;
  }
  return end;
}

std::u16string lowerCase16(std::u16string_view text) {
  icu::UnicodeString s(text.data(), static_cast<int32_t>(text.size()));
  s.toLower(icu::Locale::getRoot());
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()),
                        static_cast<size_t>(s.length()));
}

// Every label of the host must fit the 63 characters of DNS, non-ASCII ones as Punycode.
bool hostFits(std::u16string_view link) {
  const size_t schemeEnd = link.find(u"://");
  std::u16string_view host =
      link.substr(schemeEnd == std::u16string_view::npos ? 0 : schemeEnd + 3);
  const size_t cut = host.find_first_of(u"/?#");
  if (cut != std::u16string_view::npos) host = host.substr(0, cut);
  const size_t at = host.rfind(u'@');
  if (at != std::u16string_view::npos) host = host.substr(at + 1);
  const size_t colon = host.rfind(u':');
  if (colon != std::u16string_view::npos) host = host.substr(0, colon);
  size_t labelStart = 0;
  while (true) {
    const size_t dot = host.find(u'.', labelStart);
    const auto label =
        host.substr(labelStart, dot == std::u16string_view::npos ? std::u16string_view::npos
                                                                 : dot - labelStart);
    const bool ascii = std::all_of(label.begin(), label.end(), [](char16_t c) { return c < 0x80; });
    const size_t length =
        ascii ? label.size() : 4 + UrlDetector::punycodeLength(toUtf32(lowerCase16(label)));
    if (length > 63) return false;
    if (dot == std::u16string_view::npos) return true;
    labelStart = dot + 1;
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
  return find(std::u16string_view(toUtf16(text)));
}

std::vector<UrlMatch> UrlDetector::find(std::u16string_view text) {
  std::vector<UrlMatch> out;
  bool maybeLink = false;
  for (char16_t c : text) {
    if (c == u'.' || c == u':') {
      maybeLink = true;
      break;
    }
  }
  if (!maybeLink) return out;  // every link holds a "." or "://"

  scanSchemeLinks(text, [&](size_t start, size_t end) {
    const size_t trimmed = trimmedEnd(text, start, end);
    if (trimmed > start && hostFits(text.substr(start, trimmed - start))) {
      out.push_back(makeMatch(text, start, trimmed, true));
    }
  });
  const size_t schemeCount = out.size();
  scanBareDomains(text, [&](size_t start, size_t end) {
    for (size_t i = 0; i < schemeCount; ++i) {
      if (start < out[i].end && end > out[i].start) return;
    }
    const size_t trimmed = trimmedEnd(text, start, end);
    if (trimmed > start) out.push_back(makeMatch(text, start, trimmed, false));
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const UrlMatch& a, const UrlMatch& b) { return a.start < b.start; });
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
