// GoogleTest's customisation point, used by the Windows cross-build, which
// compiles GoogleTest from source. With MinGW's win32 thread model the
// standard library has no std::mutex or std::condition_variable, which
// GoogleTest's Notification is built on; everything else of its threading
// uses Windows' own locks. Notification only holds back threads that
// GoogleTest starts for its own tests, so a flag that the waiting thread
// polls does.
#ifndef QUORVEL_TESTS_GTEST_CUSTOM_PORT_H
#define QUORVEL_TESTS_GTEST_CUSTOM_PORT_H

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)
#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing {
namespace internal {

class Notification {
 public:
  Notification() = default;
  Notification(const Notification &) = delete;
  Notification &operator=(const Notification &) = delete;
  void Notify() { notified_.store(true, std::memory_order_release); }
  void WaitForNotification() {
    while (!notified_.load(std::memory_order_acquire)) {
    }
  }

 private:
  std::atomic<bool> notified_{false};
};

}  // namespace internal
}  // namespace testing
#endif

#endif
