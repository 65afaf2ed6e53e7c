// Calls of the loaded library from eight threads at once: each thread has
// its own written arrays (weight, coefficient, result) and all share the
// read-only ones. Every output must have the bits of the same call made
// alone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "inputs.h"
#include "loaded_library.h"

namespace {

// Holds threads until all of them have arrived, so that their calls overlap.
class barrier {
 public:
  explicit barrier(int count) : count_(count) {}
  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    const long generation = generation_;
    if (++waiting_ == count_) {
      waiting_ = 0;
      ++generation_;
      all_here_.notify_all();
      return;
    }
    all_here_.wait(lock, [&] { return generation_ != generation; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_here_;
  const int count_;
  int waiting_ = 0;
  long generation_ = 0;
};

TEST(threads, concurrent_calls_match_calls_made_alone) {
  const integral_fn integral = loaded_integral();
  constexpr int thread_count = 8;
  constexpr int rounds = 4;
  std::mt19937_64 rng(808);
  for (const std::int32_t n : {50, 700, 3000}) {
    // The read-only arrays of `shared` serve every thread; each thread's
    // written arrays come from a block of its own.
    const inputs shared = random_inputs(rng, n, random_shape(rng));
    std::vector<inputs> given(thread_count), want(thread_count);
    for (int t = 0; t < thread_count; ++t) {
      const inputs own = random_inputs(rng, n, random_shape(rng));
      given[t] = shared;
      given[t].weight = own.weight;
      given[t].coefficient = own.coefficient;
      given[t].result = own.result;
      want[t] = given[t];
      call(integral, want[t]);
    }

    barrier start(thread_count);
    std::vector<std::string> faults(thread_count);
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
      threads.emplace_back([&, t] {
        for (int round = 0; round < rounds; ++round) {
          std::vector<double> weight = given[t].weight, coefficient = given[t].coefficient,
                              result = given[t].result;
          start.arrive_and_wait();
          integral(&n, shared.position.data(), shared.bound.data(), weight.data(),
                   shared.scale_a.data(), shared.fraction.data(), shared.scale_b.data(),
                   coefficient.data(), result.data());
          inputs got = shared;
          got.weight = weight;
          got.coefficient = coefficient;
          got.result = result;
          const std::string fault = compare_outputs(want[t], got);
          if (!fault.empty() && faults[t].empty()) {
            faults[t] = "round " + std::to_string(round) + ":\n" + fault;
          }
        }
      });
    }
    for (std::thread &th : threads) th.join();
    for (int t = 0; t < thread_count; ++t) {
      EXPECT_EQ(faults[t], "") << "n=" << n << ", thread " << t;
    }
  }
}

}  // namespace
