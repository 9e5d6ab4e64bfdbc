// Stored records read from JSON that may be hand-edited, half-written or sent by another
// device. The first byte picks the record; the rest is the JSON text. A read either fails with
// JsonReadError or gives a record that writes back to JSON which reads as the same record, and
// whose JSON text is stable from then on (nothing is lost or changed by a save).
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "fuzz_check.h"
#include "model/article_document.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "model/publish_result.h"
#include "model/sign_in_status.h"
#include "util/json.h"

namespace {

using tolvara::Json;

// A sound-tag entry without any field set is read but, by design, not written: the same post
// for every purpose. Records are compared without such entries.
template <typename Record>
Record normalised(Record record) {
  if constexpr (std::is_same_v<Record, tolvara::Post>) {
    std::erase_if(record.audioDetails, [](const auto& entry) { return entry.second.isEmpty(); });
  }
  return record;
}

template <typename Read>
void checkRoundTrip(const Json& input, Read read) {
  std::optional<decltype(read(input))> first;
  try {
    first = read(input);
  } catch (const tolvara::JsonReadError&) {
    return;
  }
  const Json written = first->toJson();
  const auto second = read(written);
  FUZZ_CHECK(second == normalised(*first));
  FUZZ_CHECK(second.toJson().dump() == written.dump());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t which = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Json input = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (input.is_discarded()) return 0;

  switch (which % 6) {
    case 0:
      checkRoundTrip(input, [](const Json& j) { return tolvara::Post::fromJson(j); });
      break;
    case 1:
      checkRoundTrip(input, [](const Json& j) { return tolvara::ConnectedAccount::fromJson(j); });
      break;
    case 2:
      checkRoundTrip(input, [](const Json& j) { return tolvara::ArticleDocument::fromJson(j); });
      break;
    case 3:
      checkRoundTrip(input,
                     [](const Json& j) { return tolvara::SignInStatus::fromJson("account", j); });
      break;
    case 4:
      checkRoundTrip(input, [](const Json& j) { return tolvara::PublishResult::fromJson(j); });
      break;
    case 5:
      checkRoundTrip(input, [](const Json& j) { return tolvara::PublishError::fromJson(j); });
      break;
  }
  return 0;
}
