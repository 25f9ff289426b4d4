// What the workbench program's logic tests share: a main window that writes down what it is told
// and queues posted work for the test to run, tools whose jobs the test steers, and a fixture with
// a private registry profile, a user interface without a display and scripted dialogs.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "plat/gui/dialog.h"
#include "plat/gui/fakes.h"
#include "pwtest/support.h"
#include "quvtest/properties.h"
#include "quvutil/QuvUserInterface.h"
#include "zarv10/ZarvApp.h"

class FakeMainWindow : public IZarvMainWindow {
 public:
  bool Post(std::function<void()> work) override {
    std::lock_guard<std::mutex> lock(mutex);
    posted.push_back(std::move(work));
    return true;
  }
  // Runs what was posted so far, in order (the user-interface thread's turn).
  std::size_t RunPosted() {
    std::size_t n = 0;
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (posted.empty()) return n;
        work = std::move(posted.front());
        posted.pop_front();
      }
      work();
      ++n;
    }
  }
  bool OpenNewDocument() override {
    log.push_back("document");
    document = true;
    title = "Untitled";  // the template's default title
    return true;
  }
  bool HasDocument() const override { return document; }
  CString GetDocumentTitle() const override { return title; }
  void SetDocumentTitle(const CString& t) override { title = t; }
  void UpdateAllViews(long hint, const void*) override { hints.push_back(hint); }
  void AppendOutputText(const CString& text) override {
    if (document) output += text;
  }
  void ClearOutputView() override { output.clear(); }
  void MoveOutputCaretToEnd() override { ++caretMoves; }
  void AutoArrange() override { log.push_back("arrange"); }
  void ShowMainWindow() override { log.push_back("show"); }
  void SetPaneText(int pane, const CString& text) override { panes[pane] = text; }
  bool SetProgress(unsigned percent) override {
    progress.push_back(percent);
    return true;
  }
  void PostClose() override { ++closes; }
  void Beep() override { ++beeps; }

  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::vector<std::string> log;
  bool document = false;
  CString title;
  std::vector<long> hints;
  CString output;
  int caretMoves = 0;
  std::map<int, CString> panes;
  std::vector<unsigned> progress;
  int closes = 0;
  int beeps = 0;
};

// A tool whose job waits for the test: Release lets it finish with the result given; an abort
// ends it with QUV_ABORTED.
class SteeredTool : public CQuvTool {
 public:
  SteeredTool(CString className, CString name) : m_className(std::move(className)), m_name(std::move(name)) {}
  ~SteeredTool() override {
    Release(CQuvError());
    Join();
    if (deleted) *deleted = true;
  }
  CString GetClassNameA() override { return m_className; }
  CString GetToolName() override { return m_name; }
  void Release(CQuvError result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
    m_released = true;
    m_wake.notify_all();
  }
  // Reports made by the job before it waits.
  std::vector<CString> messages;
  std::vector<unsigned> percents;
  bool* deleted = nullptr;
  std::atomic<bool> jobDone{false};

 protected:
  CQuvError DoToolAction() override {
    for (const CString& m : messages) ReportMessage(m);
    for (unsigned p : percents) ReportPercentComplete(p);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_released && !Aborted()) m_wake.wait_for(lock, std::chrono::milliseconds(5));
    jobDone = true;
    if (Aborted()) return CQuvError(QUV_ABORTED, "The user aborted the import.");
    return m_result;
  }

 private:
  CString m_className, m_name;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_released = false;
  CQuvError m_result;
};

// Message boxes answered from a queue (then with OK), written down with their styles.
class ScriptedUi : public IQuvUserInterface {
 public:
  int MessageBox(const CString& text, const CString&, UINT style) override {
    std::lock_guard<std::mutex> lock(mutex);
    shown.push_back({text, style});
    if (answers.empty()) return IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool Login(CString&, CString&) override { return false; }
  CQuvError QuestionYesNoAll(const CString&, const CString&) override { return QUV_CANCELLED; }
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<std::pair<CString, UINT>> shown;
};

class ZarvAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
    QuvSetUserInterface(&ui);
  }
  void TearDown() override {
    QuvSetUserInterface(nullptr);
    unsetenv("PW_REGISTRY_USER");
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.shown) texts.push_back(box.first);
    return texts;
  }

  pwtest::TempDir dir{"zarv10"};
  ScriptedUi ui;
  plat::gui::ScriptedDialogs dialogs;
};
