// The threads that convert a run's documents. Most runs start every worker
// asked for at once; a run of small documents starts one and adds others
// while they pay (WorkerGrowth), never more than the documents that may be
// converted at once.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "batch/worker_growth.hpp"

namespace vel2lis {

class WorkerPool {
 public:
  // Takes documents until none is left or documentFinished lets it go;
  // number: from 0, in the order the workers were started.
  using Worker = std::function<void(unsigned number)>;

  explicit WorkerPool(Worker worker) : worker_(std::move(worker)) {}
  ~WorkerPool() { join(); }
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Starts count workers, or only the first of them when grows; gives how
  // many started, as many as the system gives (none: the caller converts).
  unsigned start(unsigned count, bool grows);
  // Worker number finished a document while at most `allowed` documents
  // may be converted at once: another worker may be started meanwhile;
  // false when this one is to take no more.
  bool documentFinished(unsigned number, unsigned allowed);
  // Waits for every worker: once every document is finished, none is added.
  void join();

 private:
  void add();

  Worker worker_;
  std::optional<WorkerGrowth> growth_;  // set before the first worker starts
  std::mutex mutex_;
  std::vector<std::thread> threads_;  // not joined yet
  unsigned started_ = 0;  // the next worker's number
};

}  // namespace vel2lis
