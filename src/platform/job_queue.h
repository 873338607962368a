#pragma once

// A queue of jobs made by a fixed number of worker threads, each job named
// by a key and made once however often it is asked for.
//
// Jobs are made in the queue's order, each worker holding one job at a
// time, so memory stays bounded however long the queue. replace_queue()
// puts a new list of jobs in place of the queued ones; await() moves a job
// to the front (or adds it there) and calls back when it is done. A job
// somebody awaits is never dropped by a newer list; one that is already
// being made is joined, not made twice.
//
// The work function runs on the workers and must touch nothing but what is
// safe from many threads at once. Callbacks run on a worker thread, outside
// the queue's lock, and must only pass the answer on.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace mirval {

// `Key` is ordered (std::less) and copyable.
template <class Key, class Answer>
class JobQueue {
 public:
  using Work = std::function<Answer(const Key& key)>;
  using Waiter = std::function<void(const Answer&)>;

  // `workers` 0: one fewer than the cores, at least one.
  explicit JobQueue(Work work, unsigned workers = 0) : work_(std::move(work)) {
    if (workers == 0) {
      unsigned cores = std::thread::hardware_concurrency();
      workers = cores > 1 ? cores - 1 : 1;
    }
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { run(); });
  }
  ~JobQueue() { stop(); }
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  std::size_t worker_count() const { return threads_.size(); }

  // Replaces the queue with `keys`, in their order. Jobs being made, and
  // queued jobs somebody awaits, stay (ahead of the new ones).
  void replace_queue(const std::vector<Key>& keys) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    for (auto it = queue_.begin(); it != queue_.end();) {
      if ((*it)->waiters.empty()) {
        jobs_.erase((*it)->key);
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
    for (const Key& key : keys) {
      if (jobs_.count(key)) continue;
      auto job = std::make_shared<Job>();
      job->key = key;
      job->place = queue_.insert(queue_.end(), job);
      jobs_.emplace(key, std::move(job));
    }
    wake_.notify_all();
  }

  // Calls `waiter` once with the answer for `key`, as soon as a worker has
  // it; this job goes first. After stop(), never called.
  void await(const Key& key, Waiter waiter) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    auto found = jobs_.find(key);
    std::shared_ptr<Job> job;
    if (found == jobs_.end()) {
      job = std::make_shared<Job>();
      job->key = key;
      job->place = queue_.insert(queue_.begin(), job);
      jobs_.emplace(key, job);
    } else {
      job = found->second;
      if (!job->running) queue_.splice(queue_.begin(), queue_, job->place);
    }
    job->waiters.push_back(std::move(waiter));
    wake_.notify_one();
  }

  // Whether somebody awaits `key` now (queued or being made).
  bool awaited(const Key& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = jobs_.find(key);
    return found != jobs_.end() && !found->second->waiters.empty();
  }

  bool stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  }

  // Jobs waiting in the queue (not those being made).
  std::size_t queued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
  }

  // The first `n` queued jobs, in order. For tests.
  std::vector<Key> queue_front(std::size_t n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Key> out;
    for (auto it = queue_.begin(); it != queue_.end() && out.size() < n; ++it)
      out.push_back((*it)->key);
    return out;
  }

  // Blocks until the queue is empty and no job is being made. For tests and
  // benchmarks; never on a thread of the service.
  void wait_idle() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return (queue_.empty() && running_ == 0) || stopping_; });
  }

  // Drops the queue, lets the jobs being made finish, and joins the
  // workers. Waiters of dropped jobs are never called. Idempotent.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
      queue_.clear();
      for (auto it = jobs_.begin(); it != jobs_.end();) {
        it = it->second->running ? std::next(it) : jobs_.erase(it);
      }
    }
    wake_.notify_all();
    idle_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  struct Job {
    Key key;
    bool running = false;
    std::vector<Waiter> waiters;
    typename std::list<std::shared_ptr<Job>>::iterator place;
  };

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      std::shared_ptr<Job> job = queue_.front();
      queue_.pop_front();
      job->running = true;
      ++running_;
      lock.unlock();

      Answer answer = work_(job->key);

      lock.lock();
      jobs_.erase(job->key);
      std::vector<Waiter> waiters = std::move(job->waiters);
      --running_;
      bool idle = queue_.empty() && running_ == 0;
      lock.unlock();
      for (Waiter& waiter : waiters) waiter(answer);
      if (idle) idle_.notify_all();
      lock.lock();
      // A request that joined while the waiters were called found the job
      // gone and made a new one; nothing is lost.
    }
  }

  Work work_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::list<std::shared_ptr<Job>> queue_;
  std::map<Key, std::shared_ptr<Job>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace mirval
