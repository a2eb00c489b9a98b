// Independent jobs on a few threads, for the builder's trial packings and the encoder's restarts.
#pragma once

#include <cstddef>
#include <functional>

namespace kxpack {

// Runs job(0) .. job(count - 1) on up to maxThreads threads (fewer on a smaller machine) and
// waits for all of them. Each job must write only its own results, so that the outcome does not
// depend on the threads. The first exception a job throws is passed on once all have ended.
void RunJobs(size_t count, const std::function<void(size_t)>& job, size_t maxThreads = 4);

}  // namespace kxpack
