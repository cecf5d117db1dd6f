#include "velto-core/src/deep_stack.hpp"

#include <new>

#include "velto-core/src/stack.hpp"

namespace velto_core::stack::detail {
namespace {

struct Job {
  void (*body)(void*);
  void* context;
  bool started = false;
  bool failed = false;
};

void run_job(void* p) {
  auto* job = static_cast<Job*>(p);
  job->started = true;
  // An exception does not leave the deep stack: it becomes a status.
  try {
    job->body(job->context);
  } catch (...) {
    job->failed = true;
  }
}

}  // namespace

// The deep stack is a fresh segment on the calling thread: the work runs to
// completion on it before the call returns.  A segment costs a mapping, not a
// thread (no clone, no thread-local setup, no stack cache past its limit), so
// a small document pays little for the depth it might have needed.
RunStatus run_on_worker(void (*body)(void*), void* context, std::size_t stack_size) {
  Job job{body, context};
  try {
    run_on_segment(stack_size, &run_job, &job);
  } catch (const std::bad_alloc&) {
    // Only the mapping can throw here: the job catches its own failures.
    if (!job.started) return RunStatus::SpawnFailed;
    return RunStatus::Failed;
  }
  return job.failed ? RunStatus::Failed : RunStatus::Finished;
}

}  // namespace velto_core::stack::detail
