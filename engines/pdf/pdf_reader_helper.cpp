// The PDF reader process: poppler reads the file the application sends over the socket that is
// this process's standard input and output, and answers its pages one by one. It runs under the
// address-space and CPU-time limits the application set on it, so a file that crashes poppler,
// or makes it take all memory or all time, ends this process and only the one read.
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "documents/pdf_reader.h"
#include "documents/pdf_reader_wire.h"

extern "C" tolvara::PdfBackend* tolvaraNewPdfBackend(int interfaceVersion);

namespace {

using namespace tolvara;

void send(PdfWireKind kind, const QByteArray& payload = {}) {
  const QByteArray frame = pdfWireFrame(kind, payload);
  const char* at = frame.constData();
  qsizetype left = frame.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, at, static_cast<std::size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) _exit(0);  // the application went away
    at += written;
    left -= written;
  }
}

// The next frame from the application; the process ends when the application closes the socket.
PdfWireFrame receive(QByteArray& buffer) {
  while (true) {
    if (auto frame = takePdfWireFrame(buffer)) return std::move(*frame);
    char chunk[1 << 16];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) _exit(0);
    buffer.append(chunk, got);
  }
}

void serve() {
  const std::unique_ptr<PdfBackend> backend(tolvaraNewPdfBackend(kPdfBackendInterface));
  send(PdfWireKind::hello, encodePdfHello(kPdfBackendInterface));
  QByteArray buffer;
  while (true) {
    PdfWireFrame frame = receive(buffer);
    switch (frame.kind) {
      case PdfWireKind::open: {
        const PdfOpenResult opened = backend->open(frame.payload);
        frame.payload.clear();
        frame.payload.squeeze();
        if (!opened.error) {
          send(PdfWireKind::opened, encodePdfWireInt(opened.pageCount));
        } else {
          const auto why = *opened.error == pdfPasswordMessage ? PdfWireRefusal::password
                                                               : PdfWireRefusal::damaged;
          send(PdfWireKind::refused, QByteArray(1, static_cast<char>(why)));
        }
        break;
      }
      case PdfWireKind::readPage:
        send(PdfWireKind::page,
             encodePdfPage(backend->readPage(decodePdfWireInt(frame.payload), nullptr)));
        break;
      default:
        _exit(2);
    }
  }
}

}  // namespace

int main() {
  // Ends with the application, whatever it ends of.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 0;
  // One heap for every thread: each further one would reserve 64 MB of the address space.
  mallopt(M_ARENA_MAX, 1);
  try {
    serve();
  } catch (const std::bad_alloc&) {
    _exit(kPdfReaderOutOfMemoryExit);
  } catch (const PdfWireError&) {
    _exit(2);
  }
  return 0;
}
