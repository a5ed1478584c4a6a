// Invariant checks for fuzz targets: a broken invariant aborts, which both
// libFuzzer and the corpus replay report as a failure.
#ifndef SENDWELL_TESTS_FUZZ_FUZZ_CHECK_H_
#define SENDWELL_TESTS_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                       \
  do {                                                                              \
    if (!(condition)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                      \
    }                                                                               \
  } while (0)

#endif  // SENDWELL_TESTS_FUZZ_FUZZ_CHECK_H_
