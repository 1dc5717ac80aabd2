// The atomic replacement of a file: abandoned writes leave nothing behind,
// a commit replaces the whole file, failures carry the system's error number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/atomic_file.hpp"
#include "tests/cpp/support/temp_dir.hpp"

namespace quorvane {
namespace {

using testing::slurp;
using testing::TempDir;

int error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::system_error& e) {
    return e.code().value();
  }
  return 0;
}

TEST(AtomicFile, CommitReplacesAndAbandonLeavesTheTargetAlone) {
  TempDir dir;
  const std::string target = dir / "state.bin";
  {
    AtomicFileWriter w(target);
    w.write("old", 3);
    w.commit();
  }
  EXPECT_EQ(slurp(target), "old");
  {
    AtomicFileWriter w(target);
    w.write("half of the new", 15);
    EXPECT_EQ(dir.entries().size(), 2u);  // the target and the temporary file beside it
  }                                       // destroyed without commit
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.bin"});
  {
    AtomicFileWriter w(target);
    const std::string big(100000, 'n');
    w.write(big.data(), big.size());
    w.commit();
  }
  EXPECT_EQ(slurp(target), std::string(100000, 'n'));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"state.bin"});
}

TEST(AtomicFile, FailuresCarryTheErrorNumber) {
  TempDir dir;
  EXPECT_EQ(error_of([&] { AtomicFileWriter w(dir / "missing/f"); }), ENOENT);
  EXPECT_EQ(error_of([&] { AtomicFileWriter w(dir / std::string("a\0b", 3)); }), EINVAL);
  // A path naming a folder: the temporary file is made in it, the rename
  // onto the folder fails, and nothing stays behind.
  EXPECT_EQ(error_of([&] {
              AtomicFileWriter w(dir.path() + "/");
              w.write("p", 1);
              w.commit();
            }),
            ENOTDIR);
  EXPECT_TRUE(dir.entries().empty());
  ASSERT_EQ(::mkdir((dir / "taken").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir / "taken/inside").c_str(), 0755), 0);
  EXPECT_NE(error_of([&] {
              AtomicFileWriter w(dir / "taken");
              w.commit();  // the rename over a non-empty folder fails
            }),
            0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace quorvane
