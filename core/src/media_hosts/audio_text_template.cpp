#include "media_hosts/audio_text_template.h"

#include <array>
#include <memory>
#include <variant>
#include <vector>

#include "util/whitespace.h"

namespace tolvara {

namespace {

constexpr std::array<const char*, 7> kNames{"title", "artist", "album", "albumArtist",
                                            "year",  "genre",  "track"};

struct Node;
using Nodes = std::vector<Node>;

struct Literal {
  std::string text;
};
struct Token {
  std::string name;
};
struct Group {
  std::string opening;  // the bracket, with the one space that stood before it
  std::shared_ptr<Nodes> inside;
  char closing;
};
struct Node {
  std::variant<Literal, Token, Group> value;
};

bool isName(const std::string& name) {
  for (const char* known : kNames) {
    if (name == known) return true;
  }
  return false;
}

bool isDynamic(const Node& node) {
  return !std::holds_alternative<Literal>(node.value);
}

bool hasDynamic(const Nodes& nodes) {
  for (const auto& node : nodes) {
    if (isDynamic(node)) return true;
  }
  return false;
}

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  Nodes parse() { return sequence(std::nullopt); }

 private:
  // A placeholder "{name}" at the current position, or nothing.
  std::optional<std::pair<std::string, std::size_t>> placeholderAt(std::size_t at) const {
    if (text_[at] != '{') return std::nullopt;
    std::size_t end = at + 1;
    while (end < text_.size() && std::isalpha(static_cast<unsigned char>(text_[end]))) ++end;
    if (end == at + 1 || end >= text_.size() || text_[end] != '}') return std::nullopt;
    return std::make_pair(text_.substr(at + 1, end - at - 1), end + 1);
  }

  Nodes sequence(std::optional<char> closing) {
    Nodes nodes;
    std::string pending;
    auto flush = [&] {
      if (!pending.empty()) nodes.push_back(Node{Literal{pending}});
      pending.clear();
    };
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (closing && c == *closing) {
        ++position_;
        flush();
        return nodes;
      }
      if (auto placeholder = placeholderAt(position_); placeholder && isName(placeholder->first)) {
        flush();
        nodes.push_back(Node{Token{placeholder->first}});
        position_ = placeholder->second;
        continue;
      }
      if (c == '(' || c == '[') {
        const char close = c == '(' ? ')' : ']';
        if (text_.find(close, position_ + 1) != std::string::npos) {
          const std::size_t start = position_;
          ++position_;
          Nodes inside = sequence(close);
          if (!hasDynamic(inside)) {
            pending += text_.substr(start, position_ - start);
          } else {
            std::string opening(1, c);
            if (!pending.empty() && pending.back() == ' ') {
              pending.pop_back();
              opening = " " + opening;
            }
            flush();
            nodes.push_back(
                Node{Group{opening, std::make_shared<Nodes>(std::move(inside)), close}});
          }
          continue;
        }
      }
      pending += c;
      ++position_;
    }
    flush();
    return nodes;
  }

  const std::string& text_;
  std::size_t position_ = 0;
};

std::optional<std::string> render(const Nodes& nodes, const AudioTags& tags);

std::optional<std::string> valueOf(const Node& node, const AudioTags& tags) {
  if (const auto* token = std::get_if<Token>(&node.value)) {
    return audioTextTokenValue(token->name, tags);
  }
  const auto& group = std::get<Group>(node.value);
  auto inside = render(*group.inside, tags);
  if (!inside) return std::nullopt;
  return group.opening + *inside + group.closing;
}

std::optional<std::string> render(const Nodes& nodes, const AudioTags& tags) {
  std::vector<std::size_t> dynamic;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (isDynamic(nodes[i])) dynamic.push_back(i);
  }
  auto literalsBetween = [&](std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i) text += std::get<Literal>(nodes[i].value).text;
    return text;
  };
  if (dynamic.empty()) return literalsBetween(0, nodes.size());
  std::vector<std::optional<std::string>> values;
  bool any = false;
  for (auto index : dynamic) {
    auto value = valueOf(nodes[index], tags);
    if (value && value->empty()) value.reset();
    any = any || value.has_value();
    values.push_back(std::move(value));
  }
  if (!any) return std::nullopt;
  std::string out = literalsBetween(0, dynamic.front());
  bool written = false;
  const std::size_t n = dynamic.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (!values[k]) continue;
    if (k > 0) {
      const std::string between = literalsBetween(dynamic[k - 1] + 1, dynamic[k]);
      const auto lineBreak = between.find('\n');
      if (written) {
        out += lineBreak == std::string::npos ? between : between.substr(lineBreak);
      } else if (lineBreak != std::string::npos) {
        out += between.substr(lineBreak + 1);
      }
    }
    out += *values[k];
    written = true;
    if (k + 1 < n) {
      const std::string next = literalsBetween(dynamic[k] + 1, dynamic[k + 1]);
      const auto lineBreak = next.find('\n');
      if (lineBreak != std::string::npos && lineBreak > 0) out += next.substr(0, lineBreak);
    }
  }
  out += literalsBetween(dynamic.back() + 1, nodes.size());
  return out;
}

std::optional<std::string> trimmed(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  std::string text = trimSpace(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<std::string> audioTextTokenValue(const std::string& name, const AudioTags& tags) {
  if (name == "title") return trimmed(tags.title);
  if (name == "artist") return trimmed(tags.artist);
  if (name == "album") return trimmed(tags.album);
  if (name == "albumArtist") return trimmed(tags.albumArtist);
  if (name == "genre") return trimmed(tags.genre);
  if (name == "track") {
    return tags.trackNumber ? std::optional(std::to_string(*tags.trackNumber)) : std::nullopt;
  }
  if (name == "year") {
    if (tags.year) return std::to_string(*tags.year);
    if (!tags.date) return std::nullopt;
    const std::string head = tags.date->substr(0, tags.date->find('-'));
    if (head.empty() || head.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    return std::to_string(std::stoll(head));
  }
  return std::nullopt;
}

std::string renderAudioText(const std::string& templateText, const AudioTags& tags) {
  const Nodes nodes = Parser(templateText).parse();
  return trimSpace(render(nodes, tags).value_or(""));
}

}  // namespace tolvara
