#include "tests/allocation_faults.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace veldix {
namespace {

std::atomic<long> gAllowed{-1};  // -1: none fails
std::atomic<bool> gFailed{false};

// False for the one allocation that is refused.
bool granted() {
  long allowed = gAllowed.load(std::memory_order_relaxed);
  while (allowed >= 0) {
    long next = allowed == 0 ? -1 : allowed - 1;
    if (gAllowed.compare_exchange_weak(allowed, next, std::memory_order_relaxed)) {
      if (allowed != 0) return true;
      gFailed.store(true, std::memory_order_relaxed);
      return false;
    }
  }
  return true;
}

void* allocate(std::size_t n) noexcept {
  if (!granted()) return nullptr;
  return std::malloc(n != 0 ? n : 1);
}

}  // namespace

void failAllocationAfter(long allowed) {
  gFailed.store(false);
  gAllowed.store(allowed);
}

void allowAllocations() { gAllowed.store(-1); }

bool allocationFailed() { return gFailed.load(); }

}  // namespace veldix

void* operator new(std::size_t n) {
  void* p = veldix::allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return veldix::allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return veldix::allocate(n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
