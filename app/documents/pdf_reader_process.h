// The PDF reader in a process of its own: poppler meets whatever bytes the user was sent, and
// some of them crash it (a structure tree nested deeper than any stack) or keep it busy for
// minutes. The process runs under an address-space and a CPU-time limit and is killed on Cancel,
// so such a file ends only its own read, with a sentence saying why.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "documents/pdf_reader.h"
#include "documents/pdf_reader_wire.h"

namespace tolvara {

class CancellationSignal;

// Why a read in the reader process ended without its answer.
inline constexpr const char* kPdfReaderCrashedMessage =
    "This PDF could not be read: TOLVARA's PDF reader crashed on it.";
inline constexpr const char* kPdfReaderMemoryMessage =
    "This PDF could not be read: it needed too much memory.";
inline constexpr const char* kPdfReaderTimeMessage =
    "This PDF could not be read: it took too long.";

// The address space the reader process may map (its libraries take about 150 MB of it) and the
// processor time it may use for one document.
inline constexpr std::uint64_t kPdfReaderAddressSpaceBytes = 1024ull << 20;
inline constexpr std::chrono::seconds kPdfReaderCpuTime{120};

// The reader's executable, in the engines folder (platform/engine_plugin.h).
[[nodiscard]] std::filesystem::path pdfReaderExecutable();

// What the last reader process of this program cost, for the benchmarks: from its start to its
// first answer, and its peak resident memory.
struct PdfReaderCost {
  double startMs = 0;
  double peakMb = 0;
};
[[nodiscard]] PdfReaderCost lastPdfReaderCost();

// A PdfBackend whose every call is answered by one reader process, started on open and ended on
// close. `cancel` (and a page's own Cancel) is looked at while it waits for an answer: a Cancel
// kills the process and throws OperationCancelledException. A process that crashes, runs out of
// its limits or answers nonsense throws DocumentReadException with one of the sentences above
// (open answers them as its error).
class PdfReaderProcess final : public PdfBackend {
 public:
  explicit PdfReaderProcess(const CancellationSignal* cancel = nullptr,
                            std::filesystem::path executable = pdfReaderExecutable());
  ~PdfReaderProcess() override;
  PdfReaderProcess(const PdfReaderProcess&) = delete;
  PdfReaderProcess& operator=(const PdfReaderProcess&) = delete;

  [[nodiscard]] PdfOpenResult open(const QByteArray& bytes) override;
  [[nodiscard]] PdfPageContent readPage(int index, const CancellationSignal* cancel) override;
  void close() override;

 private:
  enum class Ending { ended, nonsense, tooLong };
  // Starts the process and takes its hello; the user's sentence when it cannot.
  [[nodiscard]] std::optional<std::string> start();
  void send(PdfWireKind kind, const QByteArray& payload, const CancellationSignal* cancel);
  [[nodiscard]] PdfWireFrame receive(const CancellationSignal* cancel);
  // Waits until the socket can be used as `events` asks, keeping the process's error output;
  // ends the process on Cancel (throwing the cancellation) and when the read took too long.
  void wait(short events, const CancellationSignal* cancel);
  void drainErrors();
  // Ends the process and throws the sentence for how it ended.
  [[noreturn]] void failed(Ending ending);
  // Reaps the process (killed first when `kill`, or when it does not end by itself within a
  // second); its wait status, or -1 when there was none.
  int reap(bool kill);
  // Ends the process and closes its socket and pipe.
  void stop();

  const CancellationSignal* cancel_;
  std::filesystem::path executable_;
  std::chrono::steady_clock::time_point until_;
  pid_t pid_ = -1;
  int socket_ = -1;
  int errors_ = -1;
  QByteArray received_;
  std::string errorTail_;
  double reapedCpuSeconds_ = 0;
  double peakMb_ = 0;
  unsigned polls_ = 0;
};

}  // namespace tolvara
