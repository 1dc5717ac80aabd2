/*
 * Works out how many bytes the process can still take and throws AllocationRefused when an
 * estimate exceeds them. The limits and sizes are read afresh at each call and nothing is
 * reserved, so an answer holds only for that moment and a check belongs right before its
 * allocation. Both conditional checks go through refuse_past_room(), which passes on the room it
 * compared with, so the message shows the figure that decided.
 */
#include "core/base/memory_room.hpp"

#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace quorvane {

namespace {

// The mapped and resident sizes of this process in bytes (/proc/self/statm),
// or absent where the file cannot be read.
bool process_sizes(uint64_t& mapped, uint64_t& resident) {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return false;
  unsigned long long size = 0, rss = 0;
  const bool read = std::fscanf(f, "%llu %llu", &size, &rss) == 2;
  std::fclose(f);
  if (!read) return false;
  const long page = sysconf(_SC_PAGESIZE);
  const uint64_t page_bytes = page > 0 ? static_cast<uint64_t>(page) : 4096;
  mapped = size * page_bytes;
  resident = rss * page_bytes;
  return true;
}

// Stops at 0 when more is used than the limit allows; the unsigned difference would otherwise wrap
// to a huge room.
uint64_t left_of(uint64_t limit, uint64_t used) { return limit > used ? limit - used : 0; }

// Whole MiB, or KiB below 16 MiB, where whole MiB would round a growing
// structure's next items and the room left to one figure.
std::string mib_text(double bytes) {
  if (bytes < double(1 << 24)) return std::to_string(static_cast<uint64_t>(bytes / (1 << 10))) + " KiB";
  return std::to_string(static_cast<uint64_t>(bytes / (1 << 20))) + " MiB";
}

}  // namespace

uint64_t allocatable_bytes() {
  uint64_t mapped = 0, resident = 0;
  const bool sizes = process_sizes(mapped, resident);
  uint64_t room = UINT64_MAX;
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    // Unread sizes count as 0 used, which leaves the whole limit as room. With 4 GiB of address
    // space, 1 GiB mapped, and a 16 GiB machine, 2 GiB resident, the result is min(3, 14) = 3 GiB.
    room = left_of(static_cast<uint64_t>(limit.rlim_cur), sizes ? mapped : 0);
  }
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    const uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    const uint64_t machine = (static_cast<uint64_t>(info.totalram) + info.totalswap) * unit;
    room = std::min(room, left_of(machine, sizes ? resident : 0));
  }
  return room;
}

namespace {

void refuse_past_room(double bytes, const char* what) {
  const uint64_t room = allocatable_bytes();
  if (room == UINT64_MAX || bytes <= static_cast<double>(room)) return;
  refuse_allocation(bytes, what, room);
}

}  // namespace

void refuse_allocation(double bytes, const char* what, uint64_t room) {
  throw AllocationRefused(std::string(what) + " would need about " + mib_text(bytes) + " of memory; this process can " +
                          "allocate about " + mib_text(static_cast<double>(room)) + " more (its address-space limit " +
                          "or the machine's memory)");
}

void require_allocatable(double bytes, const char* what, double checked_from) {
  if (bytes < checked_from) return;
  refuse_past_room(bytes, what);
}

std::string failed_allocation_text() {
  const uint64_t room = allocatable_bytes();
  std::string text = "the computation ran out of memory in an allocation too small to estimate first";
  if (room != UINT64_MAX) {
    text += "; this process can allocate about " + mib_text(static_cast<double>(room)) +
            " more (its address-space limit or the machine's memory)";
  }
  return text;
}

// Skips require_allocatable(), whose default threshold would pass such small sums unread: items of
// 1000 bytes ask for only 1,024,000.
void GrowthRoom::require_room() const {
  refuse_past_room(static_cast<double>(kGrowthCheckItems) * item_bytes_, what_);
}

}  // namespace quorvane
