// Records by id in the order a file holds them: first appearance, new ids at the end, a
// replaced record keeping its place. Backs the account and post repositories.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/json.h"

namespace tolvara {

template <typename Record>
class KeyedRecords {
 public:
  const Record* find(const std::string& id) const {
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : &records_[it->second];
  }

  // Stores the record under the id, in its old place when it had one; answers the old record.
  std::optional<Record> put(const std::string& id, Record record) {
    auto it = index_.find(id);
    if (it != index_.end()) {
      std::optional<Record> previous = std::move(records_[it->second]);
      records_[it->second] = std::move(record);
      return previous;
    }
    index_.emplace(id, records_.size());
    ids_.push_back(id);
    records_.push_back(std::move(record));
    return std::nullopt;
  }

  struct Removed {
    std::size_t position;
    Record record;
  };

  std::optional<Removed> erase(const std::string& id) {
    auto it = index_.find(id);
    if (it == index_.end()) return std::nullopt;
    const std::size_t position = it->second;
    Removed removed{position, std::move(records_[position])};
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(position));
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(position));
    index_.erase(it);
    reindexFrom(position);
    return removed;
  }

  // Takes out every record of the listed ids in one pass: erasing them one by one moves the
  // records behind each, which for the hundreds of posts a retention setting lets go of at
  // start-up is quadratic. Answers them in file order, each position counted as if those before
  // it had gone already: put back last first, they stand where they stood.
  std::vector<std::pair<std::string, Removed>> eraseAll(const std::vector<std::string>& ids) {
    std::vector<bool> gone(records_.size(), false);
    std::size_t count = 0;
    for (const std::string& id : ids) {
      const auto it = index_.find(id);
      if (it == index_.end() || gone[it->second]) continue;
      gone[it->second] = true;
      ++count;
    }
    std::vector<std::pair<std::string, Removed>> removed;
    if (count == 0) return removed;
    removed.reserve(count);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < records_.size(); ++i) {
      if (gone[i]) {
        index_.erase(ids_[i]);
        const std::size_t position = i - removed.size();
        removed.emplace_back(std::move(ids_[i]), Removed{position, std::move(records_[i])});
        continue;
      }
      if (kept != i) {
        records_[kept] = std::move(records_[i]);
        ids_[kept] = std::move(ids_[i]);
        index_[ids_[kept]] = kept;
      }
      ++kept;
    }
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(kept), records_.end());
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(kept), ids_.end());
    return removed;
  }

  // Puts a removed record back where it stood (undo of a delete).
  void insertAt(std::size_t position, const std::string& id, Record record) {
    position = std::min(position, records_.size());
    records_.insert(records_.begin() + static_cast<std::ptrdiff_t>(position), std::move(record));
    ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(position), id);
    reindexFrom(position);
  }

  const std::vector<Record>& values() const { return records_; }
  std::size_t size() const { return records_.size(); }

  // The stored array: each record through its toJson, in file order.
  Json toJsonArray() const {
    Json array = Json::array();
    for (const Record& record : records_) array.push_back(record.toJson());
    return array;
  }

  // Absent file: empty. Each element needs a text "id"; on a duplicate id the later element
  // wins but keeps the earlier one's position.
  template <typename Read>
  static KeyedRecords fromJsonArray(const std::optional<Json>& value, Read&& read) {
    KeyedRecords records;
    if (!value || value->is_null()) return records;
    if (!value->is_array()) throw JsonReadError("the file must hold a JSON array");
    for (const Json& element : *value) {
      if (!element.is_object()) throw JsonReadError("every record must be a JSON object");
      const std::string id = json::requireString(element, "id");
      records.put(id, read(element));
    }
    return records;
  }

 private:
  void reindexFrom(std::size_t position) {
    for (std::size_t i = position; i < ids_.size(); ++i) index_[ids_[i]] = i;
  }

  std::vector<Record> records_;
  std::vector<std::string> ids_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace tolvara
