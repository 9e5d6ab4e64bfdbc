// What a pull holds at most while it reads a large sync file and the copies beside it, measured
// in a process of its own, whose peak is its own: the test binary runs one child test per case,
// named in the environment.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "backup/backup_cipher.h"
#include "backup/backup_envelope.h"
#include "model/post.h"
#include "support/child_peak.h"
#include "support/fast_backup_key.h"
#include "support/temp_folder.h"
#include "sync/folder_sync_backend.h"
#include "sync/sync_engine.h"
#include "sync/sync_file.h"
#include "sync/sync_state_store.h"

namespace tolvara {
namespace {
namespace sync_memory_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kCaseVariable = "TOLVARA_SYNC_MEMORY_CASE";
constexpr const char* kFolderVariable = "TOLVARA_SYNC_MEMORY_FOLDER";
constexpr double kBudgetMb = 300;
constexpr std::size_t kMiB = 1 << 20;
const Timestamp kWritten = *parseTimestamp("2026-06-01T12:00:00Z");

// One gzip member: in stored blocks, as large as its text, as a text that does not compress is;
// or compressed, far smaller than its text.
enum class Stored { yes, compressed };

Bytes gzipOf(const std::string& text, Stored stored) {
  z_stream z{};
  const int level = stored == Stored::yes ? Z_NO_COMPRESSION : Z_BEST_SPEED;
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(text.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An authentic sync file whose text is about `size` bytes, holding `records`: the rest is
// padding, which costs little parsed. Stored, the file is as large as its text.
enum class Padding { runs, oneRun };

Bytes syncFile(std::size_t size, const std::map<std::string, std::string>& records,
               Padding padding = Padding::runs, Stored stored = Stored::yes) {
  SyncDocument document;
  for (const auto& [key, text] : records)
    document.records.emplace(key, SyncRecord::of(Json{{"text", text}}, kWritten, "dB"));
  std::string text = document.toJson("dB", kWritten).dump();
  text.pop_back();  // the closing brace, after the padding
  const std::size_t room = size - kEnvelopeHeaderSize - kEnvelopeTagSize - kMiB / 2;
  if (padding == Padding::oneRun) {
    text.append(room - std::min(room, text.size() + 1), ' ');
    text += '}';
  } else {
    // Runs of white space between numbers, none longer than a page: no long run for the parser.
    text += ",\"padding\":[0";
    while (text.size() + 4096 + 2 < room) text.append(4094, ' ').append(",0");
    text += "]}";
  }
  const BackupSalt salt{};
  const BackupKdfParams params;
  Bytes sealed = sealEnvelopePlaintext(gzipOf(text, stored),
                                       testing::fastBackupKey("pw", salt, params), salt, params);
  EXPECT_LE(sealed.size(), kEnvelopeMaxSize);
  return sealed;
}

// Published posts as the posts' store writes them, each with its words, two pictures and three
// accounts' results: the ids "p0" up, and in `edited` of them later words (a copy's edit).
struct PostValue {
  Json value;
  bool edited = false;
};

std::map<std::string, PostValue> publishedPosts(int count, const std::function<bool(int)>& edited) {
  const std::string words =
      "The harbour wall was built of stone from the hill behind the town, and every winter the "
      "sea took some of it back. We walked out along it this morning before the ferry came in, "
      "counted the gulls on the breakwater and found the old mooring rings still bright where "
      "the ropes run. More pictures from the walk tomorrow, and the tide tables for next week.";
  // Long posts, each of some fifty thousand characters: a file near the bound holds about 1,500
  // of them. (Receiving each item writes the state with every item's hash, which takes far
  // longer than this test may for the 15,000 short posts a file of the same size holds.)
  std::string article;
  for (int paragraph = 0; paragraph < 128; ++paragraph) article += words + "\n\n";
  std::map<std::string, PostValue> posts;
  for (int i = 0; i < count; ++i) {
    const std::string id = "p" + std::to_string(i);
    Post post;
    post.id = id;
    post.text = (edited(i) ? "Edited: " : "") + article + " #" + std::to_string(i);
    post.createdAt = kWritten - std::chrono::hours(i);
    post.updatedAt = post.createdAt;
    post.status = PostStatus::published;
    post.tags = {"harbour", "walks", "photography"};
    for (int m = 0; m < 2; ++m) {
      MediaAttachment picture;
      picture.id = id + "-m" + std::to_string(m);
      picture.path = "/home/someone/.local/share/TOLVARA/media/" + picture.id + ".jpg";
      picture.mimeType = "image/jpeg";
      picture.sizeBytes = 2'400'000 + i;
      picture.width = 4032;
      picture.height = 3024;
      picture.altText = "The harbour wall at low tide, picture " + std::to_string(m + 1);
      post.media.push_back(std::move(picture));
    }
    for (const char* account : {"mastodon-1", "bluesky-1", "pixelfed-1"}) {
      PostTarget target;
      target.accountId = account;
      target.status = TargetStatus::published;
      target.attempts = 1;
      target.lastAttemptAt = post.createdAt + std::chrono::minutes(1);
      PublishResult result;
      result.success = true;
      result.remoteId = std::string(account) + "-" + std::to_string(1'000'000 + i);
      result.remoteUrl = "https://example.social/@someone/" + *result.remoteId;
      result.publishedAt = target.lastAttemptAt;
      target.result = std::move(result);
      post.targets.push_back(std::move(target));
    }
    posts.emplace(syncKey(sync_prefix::kPost, id), PostValue{post.toJson(), edited(i)});
  }
  return posts;
}

// How many of those posts a sync file holds near the most that may be parsed: its text and what
// parsing it would hold together, as the opening estimates them, at nine tenths of the budget.
int postsNearTheParseBudget() {
  SyncDocument document;
  for (auto& [key, post] : publishedPosts(100, [](int) { return true; }))
    document.records.emplace(key, SyncRecord::of(std::move(post.value), kWritten, "dB"));
  const std::string text = document.toJson("dB", kWritten).dump();
  const std::size_t perHundred = text.size() + estimatedParsedSize(text, kEnvelopeJsonBudget);
  return static_cast<int>(kEnvelopeJsonBudget * 9 / 10 / perHundred * 100);
}

// A sync file of those posts, compressed as every sync file is, written by `by` at `at`: the
// edited ones then and there, the others as "dB" wrote them first.
Bytes postsFile(std::map<std::string, PostValue> posts, const std::string& by, Timestamp at) {
  SyncDocument document;
  for (auto& [key, post] : posts) {
    document.records.emplace(key, post.edited
                                      ? SyncRecord::of(std::move(post.value), at, by)
                                      : SyncRecord::of(std::move(post.value), kWritten, "dB"));
  }
  document.devices["dB"] = SyncDeviceInfo{"Laptop", "linux", "1.0", kWritten};
  document.devices[by] = SyncDeviceInfo{"Laptop " + by, "linux", "1.0", at};
  const BackupSalt salt{};
  const BackupKdfParams params;
  Bytes sealed = sealEnvelopePlaintext(gzipOf(document.toJson(by, at).dump(), Stored::compressed),
                                       testing::fastBackupKey("pw", salt, params), salt, params);
  return sealed;
}

// A valid header before `size` bytes of zeros: a file that is not authentic.
void noiseFile(const fs::path& path, std::size_t size) {
  const Bytes small = syncFile(kMiB, {});
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(small.data()), kEnvelopeHeaderSize);
  fs::resize_file(path, size);
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// What the child does with the folder: a pass's pull, or the preview of joining it.
enum class Run { pull, preview };

struct MemoryCase {
  const char* what;
  std::function<void(const fs::path& folder)> make;
  // What the run ends in: the records it read (a preview: those it would receive; past a few,
  // their count and how many hold a copy's edit), or its refusal.
  std::string outcome;
  Run run = Run::pull;
};

const fs::path kFile = "TOLVARA.tolvarasync";

const std::vector<MemoryCase>& memoryCases() {
  static const std::vector<MemoryCase> cases = {
      {"a small file and a small copy",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(kMiB, {{"post:p1", "mine"}}));
         writeFile(folder / "TOLVARA 2.tolvarasync", syncFile(kMiB, {{"post:c1", "theirs"}}));
       },
       "post:c1 post:p1"},
      {"a file at its bound whose text is more than may be parsed",
       [](const fs::path& folder) { writeFile(folder / kFile, syncFile(kEnvelopeMaxSize, {})); },
       "refused"},
      {"an authentic file of 150 MiB of white space",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(150 * kMiB, {}, Padding::oneRun));
       },
       "refused"},
      {"a file holding one string of 50 MiB",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(51 * kMiB, {{"post:p1", std::string(50 * kMiB, 'a')}}));
       },
       "refused"},
      {"a file of 130 MiB beside two copies of 100 MiB",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(130 * kMiB, {{"post:p1", "mine"}}));
         noiseFile(folder / "TOLVARA 2.tolvarasync", 100 * kMiB);
         noiseFile(folder / "TOLVARA 3.tolvarasync", 100 * kMiB);
       },
       "post:p1"},
      {"a file holding 16 MiB beside copies of 95 and 100 MiB",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(17 * kMiB, {{"post:p1", std::string(16 * kMiB, 'a')}}));
         noiseFile(folder / "TOLVARA 2.tolvarasync", 95 * kMiB);
         writeFile(folder / "TOLVARA 3.tolvarasync", syncFile(100 * kMiB, {{"post:c1", "theirs"}}));
       },
       "post:c1 post:p1"},
      // Read one at a time, the copies never meet: only the text of the one being read is held.
      // Read all at once, the two large copies (the pass's byte budget for copies together) are
      // held while the small one inflates to 120 MiB of text.
      {"a small copy of 120 MiB of text before two copies of 99 MiB",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(kMiB, {{"post:p1", "mine"}}));
         writeFile(folder / "TOLVARA 2.tolvarasync", syncFile(120 * kMiB, {{"post:c1", "theirs"}},
                                                              Padding::runs, Stored::compressed));
         noiseFile(folder / "TOLVARA 3.tolvarasync", 99 * kMiB);
         noiseFile(folder / "TOLVARA 4.tolvarasync", 99 * kMiB);
       },
       "post:c1 post:p1"},
      // Copies are read one at a time and each let go of before the next: twenty that are not
      // authentic cost what one does.
      {"a small file beside twenty copies of 150 MiB of noise",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(kMiB, {{"post:p1", "mine"}}));
         for (int n = 2; n < 22; ++n) {
           noiseFile(folder / ("TOLVARA " + std::to_string(n) + ".tolvarasync"), 150 * kMiB);
         }
       },
       "post:p1"},
      {"a file of 190 MiB of noise behind a valid header",
       [](const fs::path& folder) { noiseFile(folder / kFile, 190 * kMiB); }, "refused"},
      {"the preview of joining a file of 130 MiB beside two copies of 100 MiB",
       [](const fs::path& folder) {
         writeFile(folder / kFile, syncFile(130 * kMiB, {{"post:p1", "mine"}}));
         noiseFile(folder / "TOLVARA 2.tolvarasync", 100 * kMiB);
         noiseFile(folder / "TOLVARA 3.tolvarasync", 100 * kMiB);
       },
       "post:p1", Run::preview},
      // A file of many real posts near the most that may be parsed, and two copies of it written
      // later on another device, each with a different quarter of the posts edited: every
      // document a preview parses is as large as a file may be, and every post comes in.
      {"the preview of joining a file of posts near the parse budget beside two copies of it",
       [](const fs::path& folder) {
         const int count = postsNearTheParseBudget();
         writeFile(folder / kFile,
                   postsFile(publishedPosts(count, [](int) { return false; }), "dB", kWritten));
         for (const int quarter : {0, 1}) {
           writeFile(folder / ("TOLVARA " + std::to_string(quarter + 2) + ".tolvarasync"),
                     postsFile(publishedPosts(count, [&](int i) { return i % 4 == quarter; }), "dC",
                               kWritten + std::chrono::hours(1 + quarter)));
         }
       },
       std::to_string(postsNearTheParseBudget()) + " records, " +
           std::to_string(postsNearTheParseBudget() / 2) + " edited",
       Run::preview},
  };
  return cases;
}

TEST(SyncMemoryChild, ReportsThePeakOfOnePull) {
  const char* wanted = std::getenv(kCaseVariable);
  if (!wanted) GTEST_SKIP() << "run by SyncMemory.APullStaysWithinTheMemoryBudget";
  const auto& cases = memoryCases();
  const auto found = std::find_if(cases.begin(), cases.end(), [&](const MemoryCase& c) {
    return std::strcmp(c.what, wanted) == 0;
  });
  ASSERT_NE(found, cases.end()) << wanted;
  FolderSyncBackend backend(std::getenv(kFolderVariable));
  BackupCipher cipher("pw", testing::fastBackupKey);
  MemorySyncStateStore state;
  // Posts, none here yet: what the file holds is what a preview shows coming in.
  auto posts = std::make_shared<CallbackSyncSource>(
      "post", true, [] { return std::map<std::string, SyncItem>{}; },
      [](const std::string&, const std::optional<Json>&) {},
      [](const std::string&) { return true; });
  SyncEngine engine(backend, cipher, SyncDeviceInfo{"dA", "linux", "1.0", {}}, "dA", {posts},
                    state);
  testing::reportChildPeak([&] {
    std::string outcome;
    const auto note = [&](const std::string& key) {
      outcome += (outcome.empty() ? "" : " ") + key;
    };
    try {
      if (found->run == Run::preview) {
        const SyncPreview preview = engine.preview();
        if (preview.received.size() > 8) {
          const auto edited = std::count_if(
              preview.received.begin(), preview.received.end(), [](const auto& entry) {
                return entry.second.value("text", std::string()).starts_with("Edited: ");
              });
          return std::to_string(preview.received.size()) + " records, " + std::to_string(edited) +
                 " edited";
        }
        for (const auto& [key, value] : preview.received) note(key);
      } else {
        SyncFileSteps& steps = engine;  // a pass's pull, as the claims make it
        std::lock_guard held(steps.lock());
        const SyncDocument pulled = steps.pull();
        for (const auto& [key, record] : pulled.records) note(key);
      }
    } catch (const std::exception& error) {
      outcome = std::string("refused: ") + error.what();
    }
    return outcome;
  });
}

TEST(SyncMemory, APullStaysWithinTheMemoryBudget) {
  for (const MemoryCase& c : memoryCases()) {
    SCOPED_TRACE(c.what);
    testing::TempFolder folder;
    c.make(folder.path());
    ::setenv(kFolderVariable, folder.path().c_str(), 1);  // the child's folder, as it inherits
    std::string output;
    const auto peak = testing::runChildCase("SyncMemoryChild.ReportsThePeakOfOnePull",
                                            kCaseVariable, c.what, output);
    ::unsetenv(kFolderVariable);
    ASSERT_TRUE(peak) << output;
    std::printf("%s: %.1f MB, %s\n", c.what, peak->increaseMb, peak->outcome.c_str());
    EXPECT_EQ(peak->outcome.substr(0, c.outcome.size()), c.outcome);
    EXPECT_LT(peak->increaseMb, kBudgetMb);
    EXPECT_GT(peak->increaseMb, 0) << "the peak was not measured";
  }
}

}  // namespace sync_memory_test
}  // namespace
}  // namespace tolvara
