// Refused allocations on demand, for tests: this test program's operator
// new fails once, at a chosen allocation, as a machine out of memory would.
#ifndef VELDIX_TESTS_ALLOCATION_FAULTS_H_
#define VELDIX_TESTS_ALLOCATION_FAULTS_H_

namespace veldix {

// The allocation after `allowed` more succeed fails (throws std::bad_alloc,
// or gives null for the nothrow forms); every one after it succeeds.
void failAllocationAfter(long allowed);
// No allocation fails.
void allowAllocations();
// Whether the refused allocation came since failAllocationAfter.
bool allocationFailed();

}  // namespace veldix

#endif  // VELDIX_TESTS_ALLOCATION_FAULTS_H_
