// Documents made to cost far more than their size, imported through the import entry on its
// worker as the composer does: for each, the peak resident memory while it is read (the process's
// peak is reset before each; a PDF's adds the peak of the PDF reader's own process), the time it
// takes, and how soon a Cancel given while it is read ends it; and, for the import dialog, the
// longest time its window's thread is held while a document is read and made into a thread.
// Backup files, GIFs made into video frames and sync files read from a folder have their peaks
// measured the same way.
// Targets: every peak under 300 MB, every stop within 2 s of Cancel, and no pause of the window
// over 100 ms. Each target is printed as a RESULT line;
// the benchmark exits non-zero when one is missed.
//
// The window's pause is the longest gap between two ticks of a 5 ms timer on its thread, less the
// time the thread waited for a processor in that gap (the kernel counts it): what the work on the
// window's thread, or a wait of its own, holds it for. The whole gap is printed beside it, but a
// loaded machine stretches that whatever the window does.
//
// Arguments: words that pick the inputs to measure (an input is measured when its description
// contains one of them, e.g. "Word: 60 MB"); none measures every input.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/backup_cipher.h"
#include "backup/backup_envelope.h"
#include "backup/backup_exception.h"
#include "backup/backup_key.h"
#include "backup/gzip.h"
#include "backup/passphrase_backup.h"
#include "bench_result.h"
#include "documents/document_ingest.h"
#include "documents/hostile_inputs.h"
#include "documents/pdf_reader_process.h"
#include "media/gif_video.h"
#include "media/media_fixtures.h"
#include "platform/engine_plugin.h"
#include "sync/folder_sync_backend.h"
#include "sync/sync_engine.h"
#include "sync/sync_file.h"
#include "sync/sync_state_store.h"
#include "ui/compose/document_import.h"
#include "util/cancellation_signal.h"

namespace {

using tolvara::testing_support::HostileInput;

constexpr double kPeakBudgetMb = 300;
constexpr double kStopBudgetMs = 2000;
constexpr double kWindowPauseBudgetMs = 100;

// The time this thread has spent ready to run but waiting for a processor.
double waitedForProcessorMs() {
  std::ifstream schedstat("/proc/thread-self/schedstat");
  double running = 0;
  double waiting = 0;
  schedstat >> running >> waiting;
  return waiting / 1e6;
}

double statusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::stod(line.substr(std::string(field).size())) / 1024.0;
  }
  return 0;
}

void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Whole {
  double peakIncreaseMb = 0;  // this process's and the PDF reader process's
  double readerMb = 0;        // the PDF reader process's peak
  double seconds = 0;
  std::string outcome;
};

Whole readWhole(const QByteArray& bytes, const std::string& name) {
  resetPeak();
  const double before = statusMb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  Whole whole;
  try {
    const auto document = tolvara::ingestDocument(bytes, name, std::nullopt).result();
    whole.outcome = std::to_string(document.blocks.size()) + " blocks" +
                    (document.warnings.empty() ? "" : ", warned");
  } catch (const std::exception& e) {
    whole.outcome = std::string("refused: ") + e.what();
  }
  whole.seconds = secondsSince(start);
  if (name.ends_with(".pdf")) whole.readerMb = tolvara::lastPdfReaderCost().peakMb;
  whole.peakIncreaseMb = statusMb("VmHWM:") - before + whole.readerMb;
  return whole;
}

// A backup file opened with a passphrase, from its bytes to the payload or the sentence that
// refuses it.
Whole openBackupWhole(const std::vector<std::uint8_t>& bytes, const std::string& passphrase) {
  resetPeak();
  const double before = statusMb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  Whole whole;
  try {
    const tolvara::Json payload = tolvara::decryptBackup(bytes, passphrase);
    whole.outcome = "opened, " + std::to_string(payload.size()) + " keys";
  } catch (const tolvara::BackupException& e) {
    whole.outcome = "refused: " + e.message();
  }
  whole.seconds = secondsSince(start);
  whole.peakIncreaseMb = statusMb("VmHWM:") - before;
  return whole;
}

// Any other work that reads hostile bytes: its peak, time and outcome.
Whole measureWhole(const std::function<std::string()>& work) {
  resetPeak();
  const double before = statusMb("VmRSS:");
  const auto start = std::chrono::steady_clock::now();
  Whole whole;
  try {
    whole.outcome = work();
  } catch (const tolvara::BackupException& e) {
    whole.outcome = "refused: " + e.message();
  } catch (const std::exception& e) {
    whole.outcome = std::string("refused: ") + e.what();
  }
  whole.seconds = secondsSince(start);
  whole.peakIncreaseMb = statusMb("VmHWM:") - before;
  return whole;
}

// A file of `size` bytes that starts with `head` and holds zeros after it, written sparse: what
// follows an authentic-looking header counts as noise for every reader.
void sparseFile(const std::string& path, const std::vector<std::uint8_t>& head, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  if (::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
      ::ftruncate(fd, size) != 0) {
    std::fprintf(stderr, "could not write %s\n", path.c_str());
  }
  ::close(fd);
}

// One gzip member in stored blocks: as large as its text, as a text that does not compress is.
std::vector<std::uint8_t> storedGzip(const std::string& text) {
  z_stream z{};
  deflateInit2(&z, Z_NO_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(text.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// An authentic sync file of about `size` bytes holding `records` (key and text): the rest is
// padding, which costs little parsed, stored uncompressed.
std::vector<std::uint8_t> paddedSyncFile(const tolvara::BackupKey& key, std::size_t size,
                                         const std::map<std::string, std::string>& records,
                                         bool oneRun = false) {
  const tolvara::Timestamp written = *tolvara::parseTimestamp("2026-06-01T12:00:00Z");
  tolvara::SyncDocument document;
  for (const auto& [id, text] : records)
    document.records.emplace(id, tolvara::SyncRecord::of({{"text", text}}, written, "dB"));
  std::string text = document.toJson("dB", written).dump();
  text.pop_back();  // the closing brace, after the padding
  const std::size_t room =
      size - tolvara::kEnvelopeHeaderSize - tolvara::kEnvelopeTagSize - (1U << 19);
  if (oneRun) {
    text.append(room - std::min(room, text.size() + 1), ' ');
    text += '}';
  } else {
    // Runs of white space between numbers, none longer than a page: no long run for the parser.
    text += ",\"padding\":[0";
    while (text.size() + 4096 + 2 < room) text.append(4094, ' ').append(",0");
    text += "]}";
  }
  return tolvara::sealEnvelopePlaintext(storedGzip(text), key, tolvara::BackupSalt{},
                                        tolvara::BackupKdfParams{});
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Milliseconds from a Cancel given `after` into the read to its end; negative when the read had
// ended before the Cancel.
double stopAfterCancel(const QByteArray& bytes, const std::string& name,
                       std::chrono::milliseconds after) {
  auto cancel = std::make_shared<tolvara::CancellationSignal>();
  auto future = tolvara::ingestDocument(bytes, name, std::nullopt, {}, nullptr, cancel);
  std::this_thread::sleep_for(after);
  if (future.isFinished()) return -1;
  const auto given = std::chrono::steady_clock::now();
  cancel->cancel();
  try {
    future.waitForFinished();  // rethrows the cancellation
  } catch (const std::exception&) {
  }
  return secondsSince(given) * 1000;
}

struct WindowPause {
  double heldMs = 0;  // the longest gap between two ticks, less the wait for a processor
  double wallMs = 0;  // the longest gap between two ticks
};

// Ticks of a 5 ms timer on the window's thread while the import dialog reads the document, makes
// its thread and shows its parts.
WindowPause longestWindowPause(const QByteArray& bytes, const QString& name) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  double lastWaited = 0;
  WindowPause longest;
  QEventLoop loop;
  QTimer tick;
  int afterRead = 0;
  tolvara::DocumentImportSheet sheet({name, bytes, std::nullopt, 500, std::nullopt});
  sheet.resize(620, 700);
  sheet.show();
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    const double waited = waitedForProcessorMs();
    const auto gap = static_cast<double>(now - last);
    longest.wallMs = std::max(longest.wallMs, gap);
    longest.heldMs = std::max(longest.heldMs, gap - (waited - lastWaited));
    last = now;
    lastWaited = waited;
    // Some ticks after the parts are shown, so that their layout and painting count too.
    if (!sheet.reading() && !sheet.decodingThumbnails() && ++afterRead > 20) loop.quit();
  });
  last = clock.elapsed();
  lastWaited = waitedForProcessorMs();
  tick.start(5);
  loop.exec();
  return longest;
}

// Whether the input was picked on the command line (every input when none was).
bool picked(const char* what, const std::vector<std::string>& picks) {
  if (picks.empty()) return true;
  const std::string described(what);
  return std::any_of(picks.begin(), picks.end(), [&](const std::string& pick) {
    return described.find(pick) != std::string::npos;
  });
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  const std::vector<std::string> picks(argv + 1, argv + argc);
  tolvara::setEnginePluginFolder(TOLVARA_ENGINES_IN_BUILD);
  tolvara::bench::Results results("app_hostile_documents_bench");
  std::printf(
      "hostile documents (targets: peak increase under %.0f MB, stop within %.0f ms of "
      "Cancel)\n",
      kPeakBudgetMb, kStopBudgetMs);
  std::printf("%-46s %9s %9s %9s %8s %10s  %s\n", "input", "size KB", "peak +MB", "reader MB",
              "time s", "stop ms", "outcome");
  for (const HostileInput& input : tolvara::testing_support::hostileInputs()) {
    if (!picked(input.what, picks)) continue;
    const QByteArray bytes = input.make();
    const Whole whole = readWhole(bytes, input.fileName);
    // Cancels at an eighth, half and seven eighths of the read; the slowest stop counts.
    double stop = -1;
    for (const int eighths : {1, 4, 7}) {
      const auto after =
          std::chrono::milliseconds(static_cast<long long>(whole.seconds * 1000 * eighths / 8));
      stop = std::max(stop, stopAfterCancel(bytes, input.fileName, after));
    }
    const bool over = whole.peakIncreaseMb >= kPeakBudgetMb || stop >= kStopBudgetMs;
    std::printf("%-46s %9.0f %9.0f %9.0f %8.2f %10s  %s%s\n", input.what,
                static_cast<double>(bytes.size()) / 1024, whole.peakIncreaseMb, whole.readerMb,
                whole.seconds, stop < 0 ? "(done)" : std::to_string(static_cast<int>(stop)).c_str(),
                whole.outcome.c_str(), over ? "  MISSED" : "");
    results.atMost(std::string("peak increase, ") + input.what, whole.peakIncreaseMb, kPeakBudgetMb,
                   "MB", 0);
    if (stop >= 0)
      results.atMost(std::string("stop after Cancel, ") + input.what, stop, kStopBudgetMs, "ms", 0);
    std::fflush(stdout);
  }

  std::printf("\nbackup files opened with a passphrase (target: peak increase under %.0f MB)\n",
              kPeakBudgetMb);
  {
    using tolvara::BackupKdfParams;
    const std::string passphrase = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2";
    const tolvara::BackupSalt salt{};
    const tolvara::Json small = {{"app", "TOLVARA"}};
    const BackupKdfParams most = BackupKdfParams::mostEverSet();
    const struct {
      const char* what;
      std::function<std::vector<std::uint8_t>()> make;
    } backupCases[] = {
        {"backup: the most ever set, a wrong passphrase",
         [&] { return tolvara::sealEnvelope(small, tolvara::BackupKey{}, salt, most); }},
        {"backup: asking 1 GiB x 20 passes x 8 lanes",
         [&] {
           return tolvara::sealEnvelope(
               small, tolvara::BackupKey{}, salt,
               {BackupKdfParams::kMaxMemory, BackupKdfParams::kMaxIterations,
                BackupKdfParams::kMaxParallelism});
         }},
        {"backup: authentic, 190 MiB of empty arrays",
         [&] {
           std::string text = "{\"posts\":[";
           text.reserve((190U << 20) + 16);
           while (text.size() < (190U << 20)) text += "[],";
           text.back() = ']';
           text += '}';
           const BackupKdfParams params{};
           return tolvara::sealEnvelopePlaintext(tolvara::gzipCompress(text),
                                                 tolvara::deriveBackupKey(passphrase, salt, params),
                                                 salt, params);
         }},
    };
    for (const auto& c : backupCases) {
      if (!picked(c.what, picks)) continue;
      const std::vector<std::uint8_t> bytes = c.make();
      const Whole whole = openBackupWhole(bytes, passphrase);
      const bool over = whole.peakIncreaseMb >= kPeakBudgetMb;
      std::printf("%-46s %9.0f %9.0f %9s %8.2f %10s  %s%s\n", c.what,
                  static_cast<double>(bytes.size()) / 1024, whole.peakIncreaseMb, "-",
                  whole.seconds, "-", whole.outcome.c_str(), over ? "  MISSED" : "");
      results.atMost(std::string("peak increase, ") + c.what, whole.peakIncreaseMb, kPeakBudgetMb,
                     "MB", 0);
      std::fflush(stdout);
    }
  }

  std::printf("\nGIFs made into videos and sync files (target: peak increase under %.0f MB)\n",
              kPeakBudgetMb);
  {
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    const std::string passphrase = "ABCD-EFGH-JKMN-PQRS-TUVW-XYZ2";
    tolvara::BackupCipher cipher(passphrase);
    // Sealed first, so the key is derived before any peak is measured, as a sync pass has it.
    const std::vector<std::uint8_t> sealed = cipher.seal({{"app", "TOLVARA"}});
    const std::vector<std::uint8_t> header(sealed.begin(),
                                           sealed.begin() + tolvara::kEnvelopeHeaderSize);
    QByteArray gif;  // made before its peak is measured
    const auto makeGif = [&](int width, int height) {
      return [&gif, width, height] {
        gif =
            tolvara::media_fixtures::gif(width, height, {{width, height, 10}, {width, height, 10}});
      };
    };
    const auto gifToVideo = [&] {
      const tolvara::GifFramesJob job{
          gif,
          1920,
          1080,
          tolvara::PhotoFitMode::pad,
          {0, 1},
          {QString::fromStdString(root + "/f0.png"), QString::fromStdString(root + "/f1.png")}};
      return std::string(tolvara::renderGifFramesJob(job) ? "made" : "refused");
    };
    const struct {
      const char* what;
      std::function<void()> prepare;
      std::function<std::string()> work;
    } otherCases[] = {
        {"GIF: 32,768 x 900, two frames, to video", makeGif(32768, 900), gifToVideo},
        {"GIF: 4,096 x 4,096, two frames, to video", makeGif(4096, 4096), gifToVideo},
        {"sync: 190 MiB of noise behind a valid header",
         [&] {
           std::filesystem::create_directories(root + "/one");
           sparseFile(root + "/one/TOLVARA.tolvarasync", header, 190 << 20);
         },
         [&] {
           tolvara::FolderSyncBackend backend(root + "/one");
           const auto blob = backend.read();
           if (!blob) return std::string("no file");
           (void)tolvara::openSyncFile(cipher, blob->bytes);
           return std::string("opened");
         }},
        {"sync: 20 conflict copies of 150 MiB",
         [&] {
           std::filesystem::create_directories(root + "/copies");
           for (int i = 0; i < 20; ++i) {
             sparseFile(root + "/copies/TOLVARA (copy " + std::to_string(i) + ").tolvarasync",
                        header, 150 << 20);
           }
         },
         [&] {
           tolvara::FolderSyncBackend backend(root + "/copies");
           int refused = 0;
           const auto copies = backend.conflictCopies();
           for (const auto& copy : copies) {
             try {
               (void)tolvara::openSyncFile(cipher, copy.bytes);
             } catch (const tolvara::BackupException&) {
               ++refused;
             }
           }
           return std::to_string(copies.size()) + " copies read, " + std::to_string(refused) +
                  " refused";
         }},
    };
    // A pass's pull of the sync file and the copies beside it, as the engine makes it.
    const auto pullFrom = [&](const std::string& where) {
      return [&cipher, where] {
        tolvara::FolderSyncBackend backend(where);
        tolvara::MemorySyncStateStore state;
        tolvara::SyncEngine engine(backend, cipher, {"dA", "linux", "1.0", {}}, "dA", {}, state);
        tolvara::SyncFileSteps& steps = engine;  // a pass's pull, as the claims make it
        std::lock_guard held(steps.lock());
        return std::to_string(steps.pull().records.size()) + " records pulled";
      };
    };
    constexpr std::size_t kMiB = 1U << 20;
    std::optional<tolvara::BackupKey> fileKey;
    // The sync files' key, derived and known to the cipher before any peak is measured.
    const auto keyOfFiles = [&]() -> const tolvara::BackupKey& {
      if (!fileKey) {
        fileKey = tolvara::deriveBackupKey(passphrase, {}, {});
        (void)cipher.open(paddedSyncFile(*fileKey, kMiB, {}));
      }
      return *fileKey;
    };
    const auto inFolder = [&](const std::string& name) {
      std::filesystem::create_directories(root + "/" + name);
      return root + "/" + name + "/";
    };
    const struct {
      const char* what;
      std::function<void()> prepare;
      std::function<std::string()> work;
    } pullCases[] = {
        {"sync: authentic at its bound, text over budget",
         [&] {
           writeBytes(inFolder("bound") + "TOLVARA.tolvarasync",
                      paddedSyncFile(keyOfFiles(), tolvara::kEnvelopeMaxSize, {}));
         },
         pullFrom(root + "/bound")},
        {"sync: 130 MiB file beside two 100 MiB copies",
         [&] {
           const std::string at = inFolder("beside");
           writeBytes(at + "TOLVARA.tolvarasync",
                      paddedSyncFile(keyOfFiles(), 130 * kMiB, {{"post:p1", "mine"}}));
           sparseFile(at + "TOLVARA 2.tolvarasync", header, 100 << 20);
           sparseFile(at + "TOLVARA 3.tolvarasync", header, 100 << 20);
         },
         pullFrom(root + "/beside")},
        {"sync: authentic, 150 MiB of white space",
         [&] {
           writeBytes(inFolder("space") + "TOLVARA.tolvarasync",
                      paddedSyncFile(keyOfFiles(), 150 * kMiB, {}, true));
         },
         pullFrom(root + "/space")},
        {"sync: authentic, one string of 50 MiB",
         [&] {
           writeBytes(
               inFolder("string") + "TOLVARA.tolvarasync",
               paddedSyncFile(keyOfFiles(), 51 * kMiB, {{"post:p1", std::string(50 * kMiB, 'a')}}));
         },
         pullFrom(root + "/string")},
        {"sync: 16 MiB records beside 95, 100 MiB copies",
         [&] {
           const std::string at = inFolder("records");
           writeBytes(
               at + "TOLVARA.tolvarasync",
               paddedSyncFile(keyOfFiles(), 17 * kMiB, {{"post:p1", std::string(16 * kMiB, 'a')}}));
           sparseFile(at + "TOLVARA 2.tolvarasync", header, 95 << 20);
           writeBytes(at + "TOLVARA 3.tolvarasync",
                      paddedSyncFile(keyOfFiles(), 100 * kMiB, {{"post:c1", "theirs"}}));
         },
         pullFrom(root + "/records")},
    };
    // Each case is prepared, then measured as the whole process pays for it.
    const auto measureEach = [&](const auto& cases) {
      for (const auto& c : cases) {
        if (!picked(c.what, picks)) continue;
        c.prepare();
        const Whole whole = measureWhole(c.work);
        const bool over = whole.peakIncreaseMb >= kPeakBudgetMb;
        std::printf("%-46s %9s %9.0f %9s %8.2f %10s  %s%s\n", c.what, "-", whole.peakIncreaseMb,
                    "-", whole.seconds, "-", whole.outcome.c_str(), over ? "  MISSED" : "");
        results.atMost(std::string("peak increase, ") + c.what, whole.peakIncreaseMb, kPeakBudgetMb,
                       "MB", 0);
        std::fflush(stdout);
      }
    };
    measureEach(pullCases);
    measureEach(otherCases);
  }

  std::printf(
      "\nimport dialog: longest pause of the window's thread, less its waits for a processor "
      "(target %.0f ms), and the whole gap\n",
      kWindowPauseBudgetMs);
  using tolvara::testing_support::repeat;
  const struct {
    const char* what;
    std::function<QByteArray()> make;
    QString name;
  } dialogCases[] = {
      {"Word: one paragraph of 60 MB",
       [] { return tolvara::testing_support::oneParagraphWordDocument(60); }, "paragraph.docx"},
      {"Word: 60 MB of text", [] { return tolvara::testing_support::longWordDocument(60); },
       "long.docx"},
      {"plain text: 10 MB on one line",
       [] { return QByteArray::fromStdString(repeat("word ", 2000000)); }, "line.txt"},
      {"PDF: 2,000 dense pages", [] { return tolvara::testing_support::densePdf(2000); },
       "dense.pdf"},
  };
  for (const auto& c : dialogCases) {
    if (!picked(c.what, picks)) continue;
    const WindowPause pause = longestWindowPause(c.make(), c.name);
    const bool over = pause.heldMs > kWindowPauseBudgetMs;
    std::printf("%-46s %6.0f ms held %6.0f ms gap%s\n", c.what, pause.heldMs, pause.wallMs,
                over ? "  MISSED" : "");
    results.atMost(std::string("window's thread held while importing, ") + c.what, pause.heldMs,
                   kWindowPauseBudgetMs, "ms", 0);
    std::fflush(stdout);
  }
  return results.exitStatus();
}
