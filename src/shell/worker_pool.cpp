#include "shell/worker_pool.h"

#include <pthread.h>

namespace wick {

WorkerPool::WorkerPool(std::string name, unsigned max_threads) : name_(std::move(name)), max_threads_(max_threads) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
}

void WorkerPool::submit(std::move_only_function<void()> job) {
  {
    std::lock_guard guard(lock_);
    jobs_.push_back(std::move(job));
    // Once stopping, the threads list is being joined and must not change; the threads that
    // are left still take every queued job.
    if (!stopping_ && jobs_.size() > idle_ && threads_.size() < max_threads_) start_thread();
  }
  wake_.notify_one();
}

void WorkerPool::start_thread() {
  threads_.emplace_back([this] {
    pthread_setname_np(pthread_self(), name_.c_str());
    work();
  });
}

void WorkerPool::work() {
  std::unique_lock guard(lock_);
  for (;;) {
    ++idle_;
    wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    guard.unlock();
    job();
    guard.lock();
  }
}

}  // namespace wick
