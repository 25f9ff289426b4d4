// Listeners that write down what a database or a tool reports, for the tests to read back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvTool.h"
#include "quvtest/properties.h"

// Writes down every change it hears, in order: "inserted <key>", "related <link>" and so on, each
// key in brief.
class RecordingListener : public CQuvObjectDatabaseListener {
 public:
  void OnObjectInserted(const CQuvProperty& key) override { Add("inserted " + Brief(key)); }
  void OnObjectDeleted(const CQuvProperty& key) override { Add("deleted " + Brief(key)); }
  void OnObjectChanged(const CQuvProperty& key) override { Add("changed " + Brief(key)); }
  void OnObjectsRelated(const CQuvProperty& parent, const CQuvProperty& relationship,
                        const CQuvProperty& child) override {
    Add("related " + Link(parent, relationship, child));
  }
  void OnObjectsUnrelated(const CQuvProperty& parent, const CQuvProperty& relationship,
                          const CQuvProperty& child) override {
    Add("unrelated " + Link(parent, relationship, child));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
  }

 protected:
  // How a link reads: "<parent> / <relationship> / <child>", all three in brief.
  virtual std::string Link(const CQuvProperty& parent, const CQuvProperty& relationship, const CQuvProperty& child) {
    return Brief(parent) + " / " + Brief(relationship) + " / " + Brief(child);
  }

 private:
  void Add(std::string event) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(event));
  }
  std::mutex m_mutex;
  std::vector<std::string> m_events;
};

// Writes down what tools report, with the tool that reported it and that tool's class name as it
// was when it reported.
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
    std::string toolClass;  // "null" for a report without a tool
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
  // Each event as "<tool's class name> <text>"; the events are forgotten.
  std::vector<std::string> Take() {
    std::vector<Event> events;
    {
      std::lock_guard lock(m_mutex);
      events = std::exchange(m_events, {});
    }
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(e.toolClass + " " + e.what);
    return out;
  }
  // What Take answers, only the events whose text begins with kind.
  std::vector<std::string> Only(const std::string& kind) {
    std::vector<std::string> out;
    for (const std::string& event : Take())
      if (event.find(" " + kind) != std::string::npos) out.push_back(event);
    return out;
  }
  bool WaitForCompletion(std::chrono::seconds timeout = std::chrono::seconds(30)) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_completed; });
  }
  std::thread::id CompletionThread() {
    std::lock_guard lock(m_mutex);
    return m_completionThread;
  }
  // Called with every event as it arrives (on the reporting thread).
  std::function<void(CQuvTool*, const std::string&)> onEvent;

 protected:
  void Add(CQuvTool* tool, std::string what) {
    if (onEvent) onEvent(tool, what);
    std::string toolClass = tool ? tool->GetClassNameA() : CString("null");
    std::lock_guard lock(m_mutex);
    m_events.push_back({tool, std::move(toolClass), std::move(what)});
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
  bool m_completed = false;
  std::thread::id m_completionThread;
};
