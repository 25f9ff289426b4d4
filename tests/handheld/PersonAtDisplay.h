// A person at Palmsift's window on a private X server: each step puts pointer or key events into
// the server through xdotool, then waits for what the program shows in answer before the next
// step goes. A timer of the GUI thread runs the steps, so that they go on while the program runs
// a loop of its own (a message box, a menu, a wait for the server). As a person waits for the wait
// cursor to go, a step's events go only once the program is ready for them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QPoint>
#include <QWidget>
#include <QTimer>

#include "plat/gui/testing.h"
#include "plat/gui/xdisplay.h"

namespace palmtest {

class PersonAtDisplay {
 public:
  struct Step {
    std::string what;
    // Made when the step goes, from what the program shows then; empty: only wait.
    std::function<std::vector<std::string>()> events;
    // What the program shows once it has taken the events.
    std::function<bool()> done;
  };

  PersonAtDisplay(const plat::gui::testkit::PrivateDisplay& display, std::function<bool()> ready)
      : m_display(display), m_ready(std::move(ready)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
  }

  // Runs the steps; false, with the failure, when one did not come to pass.
  bool Run(std::vector<Step> steps) {
    m_steps = std::move(steps);
    m_next = 0;
    m_sent = false;
    m_deadline = Later();
    failure.clear();
    m_timer.start(10);
    const bool ended = plat::gui::testkit::pumpUntil([this] { return m_next >= m_steps.size() || !failure.empty(); },
                                                     std::chrono::seconds(120));
    m_timer.stop();
    if (!ended && failure.empty()) Fail("the steps did not end");
    return failure.empty();
  }

  // Events at a point of the screen.
  static std::vector<std::string> Tap(QPoint at) { return At(at, {"click", "1"}); }
  // Two taps as one gesture: within the double-click time, at one point.
  static std::vector<std::string> DoubleTap(QPoint at) { return At(at, {"click", "--repeat", "2", "--delay", "90", "1"}); }
  static std::vector<std::string> Drag(QPoint from, QPoint to) {
    std::vector<std::string> events = At(from, {"mousedown", "1"});
    // Through a point on the way, as a stylus goes.
    const QPoint half = (from + to) / 2;
    for (const QPoint& p : {half, to}) {
      events.insert(events.end(), {"mousemove", std::to_string(p.x()), std::to_string(p.y())});
    }
    events.insert(events.end(), {"mouseup", "1"});
    return events;
  }
  static std::vector<std::string> Keys(std::vector<std::string> keys) {
    keys.insert(keys.begin(), "key");
    return keys;
  }
  static std::vector<std::string> Type(const std::string& text) { return {"type", "--delay", "20", text}; }

  std::string failure;

 private:
  static std::chrono::steady_clock::time_point Later() { return std::chrono::steady_clock::now() + std::chrono::seconds(20); }
  static std::vector<std::string> At(QPoint at, std::vector<std::string> then) {
    std::vector<std::string> events = {"mousemove", std::to_string(at.x()), std::to_string(at.y())};
    events.insert(events.end(), then.begin(), then.end());
    return events;
  }
  // Whatever is held or open goes at once, so that the program's own loops end and the test gets
  // its turn.
  void Fail(const std::string& why) {
    failure = why;
    m_display.xdotool({"mouseup", "1"});
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (QWidget* modal = QApplication::activeModalWidget()) {
      failure += " (a box was open:";
      for (const QLabel* label : modal->findChildren<QLabel*>()) failure += " " + label->text().toStdString();
      failure += ")";
      modal->close();
    }
  }
  void Tick() {
    if (m_next >= m_steps.size() || !failure.empty()) return;
    Step& step = m_steps[m_next];
    if (!m_sent) {
      if (!m_ready()) {
        if (std::chrono::steady_clock::now() > m_deadline) Fail(step.what + ": the program did not get ready for it");
        return;
      }
      const std::vector<std::string> events = step.events ? step.events() : std::vector<std::string>();
      if (!events.empty() && !m_display.xdotool(events)) {
        Fail(step.what + ": xdotool failed");
        return;
      }
      m_sent = true;
      m_deadline = Later();
      return;
    }
    if (!step.done || step.done()) {
      ++m_next;
      m_sent = false;
      m_deadline = Later();
    } else if (std::chrono::steady_clock::now() > m_deadline) {
      Fail(step.what + ": the program did not show it");
    }
  }

  const plat::gui::testkit::PrivateDisplay& m_display;
  std::function<bool()> m_ready;
  QTimer m_timer;
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  bool m_sent = false;
  std::chrono::steady_clock::time_point m_deadline;
};

}  // namespace palmtest
