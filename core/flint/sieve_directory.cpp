/*
 * Keeps a descriptor on the current directory, enters a freshly made one, and on destruction
 * returns through the descriptor and deletes the fresh one. saved_ carries the state between the
 * two ends: at -1 the guard has changed nothing, and the destructor returns at once.
 */
#include "core/flint/sieve_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <flint/flint.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/base/contract.hpp"

namespace quorvane {

namespace {

constexpr bool kSieveWritesToWorkingDirectory = __FLINT_RELEASE < 30000;

// Unlinks the entries first, because rmdir takes only an empty directory.
void remove_directory(const std::string& path) {
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* entry = readdir(d)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") unlink((path + "/" + name).c_str());
    }
    closedir(d);
  }
  rmdir(path.c_str());
}

}  // namespace

SieveDirectory::SieveDirectory(bool needed) {
  if (!kSieveWritesToWorkingDirectory || !needed) return;
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "quorvane-sieve-XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a mutable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
#ifdef O_PATH
  // O_PATH also holds a directory this user may enter but not read.
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  saved_ = open(".", flags);
  if (saved_ < 0 || mkdtemp(buffer.data()) == nullptr) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    throw LimitExceeded("integer factorisation needs a private temporary directory and none could be made");
  }
  path_ = buffer.data();
  if (chdir(path_.c_str()) != 0) {
    // When a constructor throws, the destructor does not run, so directory and descriptor are
    // released here.
    remove_directory(path_);
    close(saved_);
    saved_ = -1;
    throw LimitExceeded("integer factorisation needs a private temporary directory and none could be entered");
  }
}

SieveDirectory::~SieveDirectory() {
  if (saved_ < 0) return;
  // A failed return cannot be reported from a destructor; the process would
  // then stay in the removed directory.
  [[maybe_unused]] int rc = fchdir(saved_);
  close(saved_);
  remove_directory(path_);
}

}  // namespace quorvane
