// Replacing a file so that a crash never leaves it half written.
//
// Contract: the writer creates a uniquely named temporary file beside the
// target (in the target's folder, exclusively, without following links),
// takes the bytes, and on commit() forces them to storage and renames the
// temporary file over the target; the target holds either its old contents
// or the complete new file. Until commit() succeeds the temporary file is
// removed when the writer goes away. A path without a last component (a
// root, "..", a trailing "/") names a folder: the temporary file is made in
// it and the rename onto the folder fails. Every failure, and a path holding a NUL byte, throws std::system_error
// with the operating system's error number. No buffering: callers write in
// blocks.
#pragma once

#include <cstddef>
#include <string>

namespace quorvane {

class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::string& path);
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  void write(const char* data, size_t n);
  void commit();

 private:
  std::string target_;
  std::string folder_;
  std::string temp_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace quorvane
