// A listener that writes down what tools report, and a tool whose job is a function.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "quvstore/QuvTool.h"
#include "quvtest/listeners.h"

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
