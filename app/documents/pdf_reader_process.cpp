#include "documents/pdf_reader_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "documents/document_budget.h"
#include "platform/app_log.h"
#include "platform/engine_plugin.h"
#include "util/cancellation_signal.h"

extern char** environ;

namespace tolvara {
namespace {

const char* const kPdfReaderName = "TOLVARA's PDF reader";
// How often a wait looks at Cancel and the clock.
constexpr int kPdfReaderPollMs = 10;
// The end of the reader's error output kept to tell why it ended.
constexpr std::size_t kPdfReaderErrorTailBytes = 4096;

std::mutex& pdfReaderCostLock() {
  static std::mutex lock;
  return lock;
}
PdfReaderCost& pdfReaderLastCost() {
  static PdfReaderCost cost;
  return cost;
}

double pdfReaderMsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// The sentence for a process that ended by itself before answering.
const char* pdfReaderEndSentence(int status, const std::string& errors, double cpuSeconds) {
  const bool allocationFailed = errors.find("Out of memory") != std::string::npos ||
                                errors.find("bad_alloc") != std::string::npos ||
                                errors.find("Bogus memory allocation") != std::string::npos;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kPdfReaderOutOfMemoryExit)
    return kPdfReaderMemoryMessage;
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    if (signal == SIGXCPU) return kPdfReaderTimeMessage;
    // Not killed by us: the CPU limit's last word, or the kernel short of memory.
    if (signal == SIGKILL) {
      return cpuSeconds + 1 >= static_cast<double>(kPdfReaderCpuTime.count())
                 ? kPdfReaderTimeMessage
                 : kPdfReaderMemoryMessage;
    }
  }
  return allocationFailed ? kPdfReaderMemoryMessage : kPdfReaderCrashedMessage;
}

// The peak resident memory of a running process, from the kernel; 0 when it cannot be read.
// Its rusage would not do: a process started by vfork keeps its starter's peak through exec.
double pdfReaderPeakMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

void setPdfReaderNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

std::filesystem::path pdfReaderExecutable() {
  return enginePluginFolder() / "tolvara_pdf_reader";
}

PdfReaderCost lastPdfReaderCost() {
  const std::lock_guard guard(pdfReaderCostLock());
  return pdfReaderLastCost();
}

PdfReaderProcess::PdfReaderProcess(const CancellationSignal* cancel,
                                   std::filesystem::path executable)
    : cancel_(cancel), executable_(std::move(executable)) {}

PdfReaderProcess::~PdfReaderProcess() {
  stop();
}

std::optional<std::string> PdfReaderProcess::start() {
  stop();
  errorTail_.clear();
  peakMb_ = 0;
  until_ = std::chrono::steady_clock::now() + kDocumentTimeBudget;
  int pair[2];
  int errorPipe[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return missingEngineSentence(kPdfReaderName);
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    ::close(pair[0]);
    ::close(pair[1]);
    return missingEngineSentence(kPdfReaderName);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, pair[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, pair[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&files, errorPipe[1], STDERR_FILENO);
  // Nothing else of the application's is open in the reader.
  posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // The file and anything about it travel over the socket, never on the command line.
  const std::string path = executable_.string();
  char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
  const auto started = std::chrono::steady_clock::now();
  const int spawned = ::posix_spawn(&pid_, path.c_str(), &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(pair[1]);
  ::close(errorPipe[1]);
  socket_ = pair[0];
  errors_ = errorPipe[0];
  if (spawned != 0) {
    pid_ = -1;
    appLogger("pdf").warn("Cannot start " + path + ": " + std::strerror(spawned));
    stop();
    return missingEngineSentence(kPdfReaderName);
  }
  setPdfReaderNonBlocking(socket_);
  setPdfReaderNonBlocking(errors_);
  // The limits hold before the reader has seen a byte of the file.
  const rlimit space{kPdfReaderAddressSpaceBytes, kPdfReaderAddressSpaceBytes};
  const auto seconds = static_cast<rlim_t>(kPdfReaderCpuTime.count());
  const rlimit cpu{seconds, seconds + 2};
  const rlimit core{0, 0};  // a crashed reader leaves no copy of the document behind
  if (::prlimit(pid_, RLIMIT_AS, &space, nullptr) != 0 ||
      ::prlimit(pid_, RLIMIT_CPU, &cpu, nullptr) != 0 ||
      ::prlimit(pid_, RLIMIT_CORE, &core, nullptr) != 0) {
    appLogger("pdf").warn(std::string("Cannot limit the PDF reader: ") + std::strerror(errno));
    stop();
    return missingEngineSentence(kPdfReaderName);
  }
  PdfWireFrame hello;
  try {
    hello = receive(cancel_);
  } catch (const DocumentReadException&) {
    // Ended before it said who it is: it could not start (a library missing, not a program).
    stop();
    return missingEngineSentence(kPdfReaderName);
  }
  if (hello.kind != PdfWireKind::hello || decodePdfHello(hello.payload) != kPdfBackendInterface) {
    stop();
    return foreignEngineSentence(kPdfReaderName);
  }
  const std::lock_guard guard(pdfReaderCostLock());
  pdfReaderLastCost().startMs = pdfReaderMsSince(started);
  return std::nullopt;
}

PdfOpenResult PdfReaderProcess::open(const QByteArray& bytes) {
  if (auto error = start()) return {std::move(error), 0};
  send(PdfWireKind::open, bytes, cancel_);
  const PdfWireFrame answer = receive(cancel_);
  if (answer.kind == PdfWireKind::opened && answer.payload.size() == 4) {
    const std::int32_t pages = decodePdfWireInt(answer.payload);
    if (pages >= 0) return {std::nullopt, pages};
  } else if (answer.kind == PdfWireKind::refused && answer.payload.size() == 1) {
    const auto why = static_cast<PdfWireRefusal>(answer.payload[0]);
    stop();
    return {why == PdfWireRefusal::password ? pdfPasswordMessage : pdfDamagedMessage, 0};
  }
  failed(Ending::nonsense);
}

PdfPageContent PdfReaderProcess::readPage(int index, const CancellationSignal* cancel) {
  if (pid_ < 0) {
    PdfPageContent empty;
    empty.index = index;
    return empty;
  }
  send(PdfWireKind::readPage, encodePdfWireInt(index), cancel);
  const PdfWireFrame answer = receive(cancel);
  if (answer.kind != PdfWireKind::page) failed(Ending::nonsense);
  try {
    PdfPageContent page = decodePdfPage(answer.payload);
    if (page.index == index) return page;
  } catch (const PdfWireError& error) {
    appLogger("pdf").warn(std::string("The PDF reader answered a page wrongly: ") + error.what());
  }
  failed(Ending::nonsense);
}

void PdfReaderProcess::close() {
  stop();
}

void PdfReaderProcess::send(PdfWireKind kind, const QByteArray& payload,
                            const CancellationSignal* cancel) {
  // The header on its own, so that a file of hundreds of megabytes is not copied to go with it.
  const QByteArray header = pdfWireHeader(kind, static_cast<std::uint32_t>(payload.size()));
  for (const QByteArray* part : {&header, &payload}) {
    qsizetype at = 0;
    while (at < part->size()) {
      const ssize_t sent = ::send(socket_, part->constData() + at,
                                  static_cast<std::size_t>(part->size() - at), MSG_NOSIGNAL);
      if (sent > 0) {
        at += sent;
      } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
        wait(POLLOUT, cancel);
      } else {
        failed(Ending::ended);
      }
    }
  }
}

PdfWireFrame PdfReaderProcess::receive(const CancellationSignal* cancel) {
  while (true) {
    try {
      if (auto frame = takePdfWireFrame(received_)) return std::move(*frame);
    } catch (const PdfWireError&) {
      failed(Ending::nonsense);
    }
    wait(POLLIN, cancel);
    char chunk[1 << 16];
    const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
    if (got > 0) {
      received_.append(chunk, got);
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
      failed(Ending::ended);
    }
  }
}

void PdfReaderProcess::wait(short events, const CancellationSignal* cancel) {
  while (true) {
    for (const CancellationSignal* signal : {cancel_, cancel}) {
      if (signal && signal->isCancelled()) {
        stop();
        signal->throwIfCancelled();
      }
    }
    if (std::chrono::steady_clock::now() > until_) failed(Ending::tooLong);
    if (++polls_ % 10 == 0) peakMb_ = std::max(peakMb_, pdfReaderPeakMb(pid_));
    pollfd fds[2] = {{socket_, events, 0}, {errors_, POLLIN, 0}};
    const int ready = ::poll(fds, errors_ >= 0 ? 2 : 1, kPdfReaderPollMs);
    if (ready < 0 && errno != EINTR) failed(Ending::ended);
    if (ready <= 0) continue;
    if (errors_ >= 0 && fds[1].revents != 0) drainErrors();
    if (fds[0].revents != 0) return;
  }
}

void PdfReaderProcess::drainErrors() {
  char chunk[4096];
  while (errors_ >= 0) {
    const ssize_t got = ::read(errors_, chunk, sizeof chunk);
    if (got > 0) {
      errorTail_.append(chunk, static_cast<std::size_t>(got));
      if (errorTail_.size() > kPdfReaderErrorTailBytes)
        errorTail_.erase(0, errorTail_.size() - kPdfReaderErrorTailBytes);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got == 0) {
        ::close(errors_);
        errors_ = -1;
      }
      return;
    }
  }
}

void PdfReaderProcess::failed(Ending ending) {
  // A process that ended by itself is given a moment to be reaped for its status, which tells
  // why; one that answered nonsense or took too long is killed.
  const int status = reap(ending != Ending::ended);
  drainErrors();
  const char* sentence = kPdfReaderCrashedMessage;
  if (ending == Ending::tooLong) {
    sentence = kPdfReaderTimeMessage;
  } else if (ending == Ending::ended && status != -1) {
    sentence = pdfReaderEndSentence(status, errorTail_, reapedCpuSeconds_);
  }
  stop();
  appLogger("pdf").warn(std::string("The PDF reader ended a read: ") + sentence);
  throw DocumentReadException(sentence);
}

int PdfReaderProcess::reap(bool kill) {
  if (pid_ <= 0) return -1;
  peakMb_ = std::max(peakMb_, pdfReaderPeakMb(pid_));
  int status = -1;
  rusage usage{};
  pid_t reaped = 0;
  if (!kill) {
    for (int tries = 0; tries < 100 && reaped == 0; ++tries) {
      reaped = ::wait4(pid_, &status, WNOHANG, &usage);
      if (reaped == 0) {
        drainErrors();
        ::usleep(10'000);
      }
    }
  }
  if (reaped != pid_) {
    ::kill(pid_, SIGKILL);
    while (::wait4(pid_, &status, 0, &usage) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  reapedCpuSeconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
  const std::lock_guard guard(pdfReaderCostLock());
  pdfReaderLastCost().peakMb = peakMb_;
  return status;
}

void PdfReaderProcess::stop() {
  (void)reap(true);
  if (socket_ >= 0) ::close(socket_);
  if (errors_ >= 0) ::close(errors_);
  socket_ = -1;
  errors_ = -1;
  received_.clear();
}

}  // namespace tolvara
