/*
 * Runs Execute and then DoTerminate on a new thread; the captured shared pointer keeps the object
 * alive, and separate try blocks let DoTerminate follow a failed Execute.
 */
#include "pw/Thread.h"

#include "pw/Exception.h"

namespace pw {

void TThread::Start() {
  std::shared_ptr<TThread> self = shared_from_this();
  bool started = FThread.start([self] {
    try {
      self->Execute();
    } catch (...) {
      HandleCurrentException();
    }
    try {
      self->DoTerminate();
    } catch (...) {
      HandleCurrentException();
    }
  });
  if (!started) throw Exception("The thread has been started already");
}

void TThread::Terminate() { SetTerminated(); }

}  // namespace pw
