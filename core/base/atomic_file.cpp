#include "core/base/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <system_error>
#include <utility>

namespace quorvane {

namespace {

[[noreturn]] void fail(int error) { throw std::system_error(error, std::generic_category()); }

// The folder the target lives in and the name of the target inside it; a
// path without a last component (a root, "..", a trailing "/") is a folder
// itself, and the temporary file is named after "pool" inside it.
std::pair<std::string, std::string> split_target(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return {path.empty() ? "." : path, "pool"};
  if (slash == std::string::npos) return {".", last};
  return {slash == 0 ? "/" : path.substr(0, slash), last};
}

uint64_t random_word() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen();
}

// A NUL inside the path would silently cut it short at the system call.
void refuse_embedded_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) fail(EINVAL);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& path) : target_(path) {
  refuse_embedded_nul(path);
  auto [folder, name] = split_target(path);
  folder_ = std::move(folder);
  static const char kHex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string suffix;
    uint64_t r = random_word();
    for (int i = 0; i < 12; ++i, r >>= 4) suffix.push_back(kHex[r & 15]);
    // A long target name is shortened so the suffix cannot push it past NAME_MAX.
    std::string candidate = folder_ + (folder_.back() == '/' ? "" : "/") + name.substr(0, 200) + ".tmp." +
                            std::to_string(::getpid()) + "." + suffix;
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      temp_ = std::move(candidate);
      fd_ = fd;
      return;
    }
    if (errno != EEXIST) fail(errno);
  }
  fail(EEXIST);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
}

void AtomicFileWriter::write(const char* data, size_t n) {
  while (n > 0) {
    ssize_t k = ::write(fd_, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    data += k;
    n -= static_cast<size_t>(k);
  }
}

void AtomicFileWriter::commit() {
  if (::fsync(fd_) != 0) fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail(errno);
  committed_ = true;
  // Make the rename itself durable; the new file is complete either way.
  int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace quorvane
