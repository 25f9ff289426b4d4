// A listener that writes down what tools report, and a tool whose job is a function.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "quvstore/QuvTool.h"

class RecordingToolListener : public CQuvToolListener {
 public:
  void OnToolMessage(CQuvTool* tool, const CString& text) override { Add(tool, "message " + text); }
  void OnToolPercentComplete(CQuvTool* tool, unsigned percent) override {
    Add(tool, "percent " + std::to_string(percent));
  }
  void OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent) override {
    Add(tool, "percent " + text + " " + std::to_string(percent));
  }
  void OnInlineToolStart(CQuvTool* tool) override { Add(tool, "inline start"); }
  void OnInlineToolCompletion(CQuvTool* tool) override { Add(tool, "inline completion"); }
  void OnToolCompletion(CQuvTool* tool) override {
    Add(tool, "completion");
    std::lock_guard lock(m_mutex);
    m_completionThread = std::this_thread::get_id();
    m_completed = true;
    m_changed.notify_all();
  }

  struct Event {
    CQuvTool* tool;
    std::string what;
  };
  std::vector<Event> Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // The texts alone.
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Event& e : Events()) out.push_back(e.what);
    return out;
  }
  bool WaitForCompletion(std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_completed; });
  }
  std::thread::id CompletionThread() {
    std::lock_guard lock(m_mutex);
    return m_completionThread;
  }

 protected:
  void Add(CQuvTool* tool, std::string what) {
    std::lock_guard lock(m_mutex);
    m_events.push_back({tool, std::move(what)});
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  bool m_completed = false;
  std::thread::id m_completionThread;
};

// A tool whose job is the function it is given; its protected operations are opened for tests.
class FunctionTool : public CQuvTool {
 public:
  using Job = std::function<CQuvError(FunctionTool&)>;
  explicit FunctionTool(Job job = {}) : m_job(std::move(job)) {}
  ~FunctionTool() override { Join(); }
  CString GetClassNameA() override { return "FunctionTool"; }
  CString GetToolName() override { return "Function tool"; }

  using CQuvTool::Aborted;
  using CQuvTool::CreateProcessAndWaitForCompletion;
  using CQuvTool::ReportInlineToolCompletion;
  using CQuvTool::ReportInlineToolStart;
  using CQuvTool::ReportMessage;
  using CQuvTool::ReportPercentComplete;
  using CQuvTool::SetChildPollInterval;

  std::thread::id jobThread;
  bool ran = false;

 protected:
  CQuvError DoToolAction() override {
    jobThread = std::this_thread::get_id();
    ran = true;
    return m_job ? m_job(*this) : CQuvTool::DoToolAction();
  }

 private:
  Job m_job;
};
