// Guarded mappings: a fault on a page of the visited piece that lies beyond
// the file's end (somebody shortened the file) is answered with a page of
// zeros and noted, so such a file never ends the run; any other bus error
// goes to the action that was there before.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/files.h"

namespace platform {

namespace {

// The piece being visited, read by the handler; null when none is.
std::atomic<char*> gGuardStart{nullptr};
std::atomic<char*> gGuardEnd{nullptr};
volatile sig_atomic_t gShortened = 0;
struct sigaction gPrevious {};
// Taken before any visit: sysconf is no call for a signal handler.
const std::size_t gPageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
MappedVisitHook gHook = nullptr;

void OnBusError(int, siginfo_t* info, void*) {
  const int savedErrno = errno;
  char* const start = gGuardStart.load(std::memory_order_relaxed);
  char* const end = gGuardEnd.load(std::memory_order_relaxed);
  char* const at = static_cast<char*>(info->si_addr);
  // si_code > 0: raised by the kernel for an access, not sent by somebody.
  if (info->si_code > 0 && start != nullptr && at >= start && at < end) {
    // Zeros from the faulting page to the end of the piece: the file ends
    // before them, and what the visit makes of them is thrown away. mmap is
    // a plain system call here, safe in a handler.
    char* const from = start + static_cast<std::size_t>(at - start) / gPageSize * gPageSize;
    if (mmap(from, static_cast<std::size_t>(end - from), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      gShortened = 1;
      errno = savedErrno;
      return;
    }
  }
  // Not ours: the access faults again on return, under the earlier action.
  sigaction(SIGBUS, &gPrevious, nullptr);
  errno = savedErrno;
}

// The guard of one visit; it also ends when visit throws (a failed write of
// the caller ends the run through an exception).
class Guard {
 public:
  Guard(char* data, std::size_t mapped) : data_(data), mapped_(mapped) {
    gShortened = 0;
    gGuardEnd.store(data + mapped);
    gGuardStart.store(data);
    struct sigaction sa {};
    sa.sa_sigaction = OnBusError;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &gPrevious);
  }
  ~Guard() {
    sigaction(SIGBUS, &gPrevious, nullptr);
    gGuardStart.store(nullptr);
    gGuardEnd.store(nullptr);
    munmap(data_, mapped_);
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  char* data_;
  std::size_t mapped_;
};

}  // namespace

std::size_t MappingGranularity() { return gPageSize; }

void SetMappedVisitHookForTests(MappedVisitHook hook) { gHook = hook; }

MappedVisit VisitMapped(const InFile& file, std::uint64_t offset, std::size_t length,
                        const std::function<void(const char* data, std::size_t size)>& visit) {
  if (length == 0 || !file.IsOpen() || offset % gPageSize != 0 || gGuardStart.load() != nullptr)
    return MappedVisit::kUnmappable;
  void* p = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.Descriptor(), static_cast<off_t>(offset));
  if (p == MAP_FAILED) return MappedVisit::kUnmappable;
  const std::size_t mapped = (length + gPageSize - 1) / gPageSize * gPageSize;
  const Guard guard(static_cast<char*>(p), mapped);
  if (gHook != nullptr) gHook(file.Name());
  visit(static_cast<const char*>(p), length);
  return gShortened ? MappedVisit::kShortened : MappedVisit::kDone;
}

}  // namespace platform
