// The kernel's frame is fixed (a few tens of KiB) whatever the count: a call
// with thousands of elements runs on a thread with a 128 KiB stack and
// gives the bits of a call on the main thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <random>

#include "inputs.h"
#include "loaded_library.h"

namespace {

struct job {
  integral_fn integral;
  inputs *in;
};

void *run(void *arg) {
  const job *j = static_cast<const job *>(arg);
  call(j->integral, *j->in);
  return nullptr;
}

TEST(small_stack, large_call_on_a_128_KiB_stack) {
  const integral_fn integral = loaded_integral();
  std::mt19937_64 rng(128);
  shape s = random_shape(rng);
  s.active_terms = 0.5;
  const inputs given = random_inputs(rng, 5000, s);
  inputs want = given;
  call(integral, want);

  inputs got = given;
  job j{integral, &got};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 128 * 1024), 0);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, run, &j);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(created, 0) << std::strerror(created);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  EXPECT_EQ(compare_outputs(want, got), "");
}

}  // namespace
