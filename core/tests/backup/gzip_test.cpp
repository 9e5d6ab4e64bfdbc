#include "backup/gzip.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <new>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TOLVARA_LEAK_CHECK 1
#endif

// This binary's throwing operator new fails on request for allocations from a given size on,
// on the thread that asked, so that an allocation can be made to fail inside gzipCompress.
// Every other allocation goes on to the operator new this one stands in front of (the
// sanitizer's or the standard library's), which keeps pairing it with its operator delete.
namespace {
thread_local std::size_t failFrom = 0;  // 0: never fail
}  // namespace

void* operator new(std::size_t size) {
  if (failFrom != 0 && size >= failFrom) throw std::bad_alloc();
  using New = void* (*)(std::size_t);
  static const New next = reinterpret_cast<New>(::dlsym(RTLD_NEXT, "_Znwm"));
  return next(size);
}

namespace tolvara {
namespace {

// The output buffer is allocated after zlib's stream was set up: when that allocation fails,
// the stream must still be released.
TEST(GzipTest, AFailedAllocationReleasesTheStream) {
  const std::string text(2 << 20, 'x');
  bool threw = false;
  // On a thread of its own, so no stale pointer on this stack keeps a leak reachable.
  std::thread([&] {
    failFrom = 1 << 20;
    try {
      (void)gzipCompress(text);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    failFrom = 0;
  }).join();
  EXPECT_TRUE(threw);
#ifdef TOLVARA_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "zlib's stream leaked";
#else
  GTEST_SKIP() << "leaks are seen only in a sanitizer build";
#endif
}

}  // namespace
}  // namespace tolvara
