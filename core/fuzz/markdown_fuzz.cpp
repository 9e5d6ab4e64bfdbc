// Markdown to Portable Text on any text. The conversion never fails; on valid UTF-8 its output
// is valid JSON text, block keys count up from the prefix without gaps, span and link keys
// follow their block's key, and every mark names a decorator or a link of the same block.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "text/markdown_to_portable_text.h"
#include "util/json.h"
#include "util/utf8.h"

namespace {

using tolvara::Json;

const std::set<std::string> kDecorators = {"strong", "em", "code", "strike-through"};

void checkTextBlock(const Json& block, const std::string& key) {
  FUZZ_CHECK(block.contains("markDefs") && block["markDefs"].is_array());
  FUZZ_CHECK(block.contains("children") && block["children"].is_array());
  FUZZ_CHECK(!block["children"].empty());
  std::set<std::string> links;
  std::set<std::string> hrefs;
  std::size_t index = 0;
  for (const Json& definition : block["markDefs"]) {
    FUZZ_CHECK(definition.value("_type", "") == "link");
    FUZZ_CHECK(definition.value("_key", "") == key + "m" + std::to_string(index++));
    FUZZ_CHECK(definition.contains("href") && definition["href"].is_string());
    FUZZ_CHECK(hrefs.insert(definition["href"].get<std::string>()).second);
    links.insert(definition["_key"].get<std::string>());
  }
  index = 0;
  for (const Json& span : block["children"]) {
    FUZZ_CHECK(span.value("_type", "") == "span");
    FUZZ_CHECK(span.value("_key", "") == key + "s" + std::to_string(index++));
    FUZZ_CHECK(span.contains("text") && span["text"].is_string());
    std::set<std::string> seen;
    for (const Json& mark : span.at("marks")) {
      const std::string name = mark.get<std::string>();
      FUZZ_CHECK(kDecorators.count(name) == 1 || links.count(name) == 1);
      FUZZ_CHECK(seen.insert(name).second);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view markdown(reinterpret_cast<const char*>(data), size);
  const std::vector<Json> blocks = tolvara::markdownToPortableText(markdown, "p");
  if (!tolvara::isValidUtf8(markdown)) return 0;

  std::size_t number = 0;
  for (const Json& block : blocks) {
    FUZZ_CHECK(block.is_object());
    const std::string key = "p" + std::to_string(number++);
    FUZZ_CHECK(block.value("_key", "") == key);
    const std::string type = block.value("_type", "");
    if (type == "block") {
      checkTextBlock(block, key);
    } else {
      FUZZ_CHECK(type == "code" || type == "image" || type == "break");
    }
    try {
      (void)block.dump();
    } catch (const Json::type_error& error) {
      std::fprintf(stderr, "block is not valid UTF-8: %s\n", error.what());
      std::abort();
    }
  }
  return 0;
}
