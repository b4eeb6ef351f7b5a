#pragma once
// A pool of threads for asynchronous work: no thread per call. A thread starts when a job
// finds no idle one and the pool is below its size; it then stays for the next job. Jobs
// beyond the size wait their turn, in order. A job need not be copyable: it may own what it
// is handed, such as a picture to write.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wick {

class WorkerPool {
 public:
  // `name` names the threads as the system shows them (at most 15 bytes).
  WorkerPool(std::string name, unsigned max_threads);
  ~WorkerPool();  // finishes queued work, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::move_only_function<void()> job);

 private:
  void start_thread();  // with lock_ held
  void work();

  const std::string name_;
  const unsigned max_threads_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::move_only_function<void()>> jobs_;
  std::size_t idle_ = 0;  // threads waiting for a job
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined first; grows only before stopping_
};

}  // namespace wick
