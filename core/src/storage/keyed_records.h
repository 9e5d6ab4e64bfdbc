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
