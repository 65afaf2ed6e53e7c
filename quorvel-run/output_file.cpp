#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvel_run {

namespace {

std::string system_error_text(int code) { return std::strerror(code); }

#if defined(_WIN32)

std::string last_error_text() {
  return "Windows error " + std::to_string(GetLastError());
}

void replace_file_impl(const std::string &path, std::string_view contents) {
  std::random_device seed;
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int round = 0; round < 100 && file == INVALID_HANDLE_VALUE; ++round) {
    temporary = path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(seed());
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    throw output_error("cannot create a temporary file beside " + path + ": " + last_error_text());
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < contents.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file, contents.data() + done, chunk, &written, nullptr) != 0;
    done += written;
  }
  std::string error = ok ? std::string() : last_error_text();
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = last_error_text();
  }
  if (ok && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ok = false;
    error = last_error_text();
  }
  if (!ok) {
    DeleteFileA(temporary.c_str());
    throw output_error("cannot write " + path + ": " + error);
  }
}

#else

void replace_file_impl(const std::string &path, std::string_view contents) {
  std::random_device seed;
  std::string temporary;
  int fd = -1;
  for (int round = 0; round < 100 && fd < 0; ++round) {
    temporary = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(seed());
    // 0666 less the umask, as for any new file.
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    throw output_error("cannot create a temporary file beside " + path + ": " +
                       system_error_text(errno));
  }
  int error = 0;
  std::size_t done = 0;
  while (error == 0 && done < contents.size()) {
    const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = errno;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temporary.c_str());
    throw output_error("cannot write " + path + ": " + system_error_text(error));
  }
}

#endif

}  // namespace

void replace_file(const std::string &path, std::string_view contents) {
  replace_file_impl(path, contents);
}

void write_standard_output(std::string_view contents) {
#if defined(_WIN32)
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (std::fwrite(contents.data(), 1, contents.size(), stdout) != contents.size() ||
      std::fflush(stdout) != 0) {
    throw output_error(std::string("cannot write to standard output: ") +
                       system_error_text(errno));
  }
}

}  // namespace quorvel_run
