#include "velto-core/src/deep_stack.hpp"

#include <pthread.h>

namespace velto_core::stack::detail {
namespace {

struct Job {
  void (*body)(void*);
  void* context;
  bool failed = false;
};

void* run_job(void* p) {
  auto* job = static_cast<Job*>(p);
  // An exception must not cross the thread boundary: it becomes a status.
  try {
    job->body(job->context);
  } catch (...) {
    job->failed = true;
  }
  return nullptr;
}

}  // namespace

RunStatus run_on_worker(void (*body)(void*), void* context, std::size_t stack_size) {
  Job job{body, context};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return RunStatus::SpawnFailed;
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  if (rc == 0) rc = pthread_create(&thread, &attr, &run_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return RunStatus::SpawnFailed;
  // Joining is the wait for the one thread of this scope: nothing started
  // here outlives the call.
  pthread_join(thread, nullptr);
  return job.failed ? RunStatus::Failed : RunStatus::Finished;
}

}  // namespace velto_core::stack::detail
