/*
 * Splits the job numbers among threads in fixed strides and holds the first exception caught until
 * all are joined.
 */
#include "jobs.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kxpack {

void RunJobs(size_t count, const std::function<void(size_t)>& job, size_t maxThreads) {
  const size_t threads = std::min<size_t>({maxThreads, std::max(1u, std::thread::hardware_concurrency()), count});
  if (threads <= 1) {
    for (size_t k = 0; k < count; ++k) job(k);
    return;
  }
  std::exception_ptr failure;
  std::mutex failureLock;
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t)
    pool.emplace_back([&, t] {
      try {
        // With 3 threads and 8 jobs, thread 1 runs 1, 4 and 7; a throw drops only the rest of its
        // own stride.
        for (size_t k = t; k < count; k += threads) job(k);
      } catch (...) {
        std::lock_guard<std::mutex> hold(failureLock);
        if (!failure) failure = std::current_exception();
      }
    });
  for (std::thread& thread : pool) thread.join();
  // After the joins no thread can still write failure, so reading it needs no lock.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kxpack
