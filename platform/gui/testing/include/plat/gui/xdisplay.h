// A private X server for a test program, and a person's pointer and keys at it (xdotool), for what
// offscreen Qt cannot show: a real drag between views, a right-click on a window that is not
// active, focus moving between windows.
//
// How to use
// ----------
//   plat::gui::testkit::PrivateDisplay& display = plat::gui::testkit::privateDisplay();
//   PWTEST_REQUIRE(display.running(), display.why());           // fails under CI, skips elsewhere
//   plat::gui::testkit::ensureAppOnDisplay(display.name());
//   display.xdotool({"mousemove", "200", "120", "click", "3"});  // a right-click at (200, 120)
//
// The server (Xvfb) picks a free display number itself as it starts, so that test programs that
// run at once never share one; it ends with the test program, also when the program dies.
#pragma once

#include <string>
#include <vector>

namespace plat::gui::testkit {

class PrivateDisplay {
 public:
  PrivateDisplay(int width, int height);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // False when the server or xdotool is missing or the server did not start; why() tells.
  bool running() const { return pid_ > 0; }
  const std::string& why() const { return why_; }
  // ":<number>"
  const std::string& name() const { return name_; }
  // Runs xdotool with the arguments against this display and waits for its end; true when it
  // succeeded. xdotool only puts the events into the server: the program sees them as it runs.
  bool xdotool(const std::vector<std::string>& args) const;

 private:
  int pid_ = -1;
  std::string name_, why_, xdotool_;
};

// The test program's one private display (1280 by 1024), started on first use.
PrivateDisplay& privateDisplay();

}  // namespace plat::gui::testkit
