// Tools: a job on a thread of its own, started through a gate, with throttled progress reports.
#include "quvstore/QuvTool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <system_error>

#include "QuvDatabaseInternal.h"
#include "QuvStoreStringIds.h"
#include "plat/error.h"
#include "quvstore/QuvObjectDatabase.h"

using namespace quvstore::strings;

namespace {

// The lowest thread priority: two steps of niceness below the process, as far as the system allows.
void SetLowestPriority(DWORD threadId) {
  errno = 0;
  int process = ::getpriority(PRIO_PROCESS, 0);
  if (process == -1 && errno != 0) return;
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), std::min(process - THREAD_PRIORITY_LOWEST, 19));
}

}  // namespace

// The thread waits at its gate until Start opens it, or until the tool goes without ever being
// started.
struct CQuvTool::Thread {
  std::mutex mutex;
  std::condition_variable changed;
  DWORD id = 0;
  bool open = false;
  bool cancelled = false;
  std::thread thread;
};

CQuvTool::CQuvTool() = default;

CQuvTool::~CQuvTool() { Join(); }

void CQuvTool::Join() {
  if (!m_thread || !m_thread->thread.joinable()) return;
  if (m_thread->thread.get_id() == std::this_thread::get_id()) {
    // Deleted from its own completion report: the thread touches the tool no more.
    m_thread->thread.detach();
    return;
  }
  {
    std::lock_guard lock(m_thread->mutex);
    if (!m_thread->open) m_thread->cancelled = true;
  }
  m_thread->changed.notify_all();
  m_thread->thread.join();
}

CQuvError CQuvTool::Create(DWORD& threadId, CQuvToolListener* listener) {
  threadId = 0;
  m_listener = listener;
  if (m_thread) return quvstore::Win32Failure(kFailedToCreateToolThread, plat::kErrorInvalidParameter);
  auto thread = std::make_unique<Thread>();
  Thread* gate = thread.get();
  try {
    thread->thread = std::thread([this, gate] {
      {
        std::unique_lock lock(gate->mutex);
        gate->id = GetCurrentThreadId();
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->open || gate->cancelled; });
        if (gate->cancelled) return;
      }
      RunThread();
    });
  } catch (const std::system_error& e) {
    return quvstore::Win32Failure(kFailedToCreateToolThread, plat::errorFromErrno(e.code().value()));
  }
  {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [gate] { return gate->id != 0; });
    threadId = gate->id;
  }
  m_thread = std::move(thread);
  return CQuvError();
}

CQuvError CQuvTool::Create(CQuvTool* parent) {
  m_parent = parent;
  if (parent) m_listener = parent->m_listener;
  return CQuvError();
}

CQuvError CQuvTool::Create(CQuvToolListener* listener) {
  m_listener = listener;
  return CQuvError();
}

CQuvError CQuvTool::Start() {
  if (!m_thread) return quvstore::Win32Failure(kFailedToResumeToolThread, plat::kErrorInvalidHandle);
  // Once the gate is open and its lock let go, the job may end and the tool go with it (deleted
  // from its own completion report): nothing of the tool is touched after. The thread, waiting at
  // the gate, takes its priority before it runs the job.
  std::lock_guard lock(m_thread->mutex);
  if (m_thread->cancelled) return quvstore::Win32Failure(kFailedToResumeToolThread, plat::kErrorInvalidHandle);
  SetLowestPriority(m_thread->id);
  m_thread->open = true;
  m_thread->changed.notify_all();
  return CQuvError();
}

void CQuvTool::Abort() {
  m_abort.store(true);
  m_uiAbort.abort();
}

CQuvObjectDatabase* CQuvTool::Database() const {
  for (const CQuvTool* tool = this; tool; tool = tool->m_parent)
    if (tool->m_database) return tool->m_database;
  return QuvGetObjectDatabase();
}

HANDLE CQuvTool::GetThreadHandle() { return m_thread.get(); }

CQuvError CQuvTool::GetThreadExitError() {
  std::lock_guard lock(m_exitErrorMutex);
  return m_exitError;
}

void CQuvTool::RunThread() {
  plat::gui::UiAbortScope dialogsEndOnAbort(m_uiAbort);
  InitInstance();
  ExitInstance();
}

CQuvError CQuvTool::DoToolAction() { return CQuvError(QUV_FAILURE); }

BOOL CQuvTool::InitInstance() {
  // A job that runs out of memory ends with the error, as any other failure it reports: the thread
  // is no place for the exception to end the process from.
  CQuvError result;
  try {
    result = DoToolAction();
  } catch (const std::bad_alloc&) {
    result = quvstore::Failure(quvstore::kOutOfMemory);
  }
  std::lock_guard lock(m_exitErrorMutex);
  m_exitError = result;
  return 0;  // no message loop: the thread ends after the job
}

int CQuvTool::ExitInstance() {
  if (m_listener) m_listener->OnToolCompletion(this);
  return 0;
}

void CQuvTool::ReportMessage(const CString& text) {
  if (m_listener) m_listener->OnToolMessage(this, text);
}

void CQuvTool::ReportOutput(const CString& chunk) {
  if (m_listener) m_listener->OnToolOutput(this, chunk);
}

void CQuvTool::ReportPercentComplete(unsigned percent) {
  if (!m_listener) return;
  unsigned last = m_lastReportedPercent;
  if (percent == last) return;
  if (percent == 0 || percent == 100 || percent < last || percent >= last + 5) {
    m_lastReportedPercent = percent;
    m_listener->OnToolPercentComplete(PercentTarget(), percent);
  }
}

void CQuvTool::ReportPercentComplete(const CString& text, unsigned percent) {
  if (!m_listener) return;
  unsigned last = m_lastReportedPercent;
  if (text != m_lastReportedText) {
    m_lastReportedText = text;
    m_lastReportedPercent = percent;
  } else if (percent == last) {
    return;
  } else if (percent > last) {
    if (percent != 100 && percent < last + 5) return;
    m_lastReportedPercent = percent;
  }
  // A value below the stored one is reported without being stored.
  m_listener->OnToolPercentComplete(PercentTarget(), text, percent);
}

void CQuvTool::ReportInlineToolStart(CQuvTool* inlineTool) {
  if (m_listener) m_listener->OnInlineToolStart(inlineTool);
}

void CQuvTool::ReportInlineToolCompletion(CQuvTool* inlineTool) {
  if (m_listener) m_listener->OnInlineToolCompletion(inlineTool);
}
