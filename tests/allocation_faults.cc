/*
 * Replaces the global operator new and delete so that one chosen allocation can be refused. Plain
 * and aligned requests draw on one atomic countdown before they reach the C heap, and the throwing
 * forms turn a null into std::bad_alloc. A test arms the countdown, runs its code, then asks
 * whether the refusal came.
 */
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
  // Armed with 2, the count goes 2, 1, 0, -1: two grants, one refusal, then grants without end. A
  // failed exchange reloads the count, so only the thread that swaps 0 for -1 is refused.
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
  // malloc(0) may return null, which would pass for a refusal.
  return std::malloc(n != 0 ? n : 1);
}

void* allocateAligned(std::size_t n, std::align_val_t alignment) noexcept {
  if (!granted()) return nullptr;
  std::size_t align = static_cast<std::size_t>(alignment);
  // Rounded up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 become 32, and 0
  // becomes 16.
  std::size_t size = n != 0 ? (n + align - 1) / align * align : align;
  return std::aligned_alloc(align, size);
}

}  // namespace

void failAllocationAfter(long allowed) {
  // Cleared before arming, so that a refusal on another thread is not wiped out.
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
// Forwards without asking the countdown itself, so an array uses up one grant, not two.
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return veldix::allocate(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return veldix::allocate(n);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// The aligned forms, refused the same way.
void* operator new(std::size_t n, std::align_val_t a) {
  void* p = veldix::allocateAligned(n, a);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return veldix::allocateAligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return veldix::allocateAligned(n, a);
}
// Memory from aligned_alloc is released with free too.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(p);
}
