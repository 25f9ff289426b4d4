// PwEchoC's window offscreen, every page grabbed.
#include <gtest/gtest.h>

#include "EchoC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"

namespace {

class EchoWindow : public cfgtest::ConfigFixture {};

TEST_F(EchoWindow, ShowsListenBuffersServiceAndAbout) {
  plat::gui::testkit::ensureApp();
  TConfigEchoForm form;
  // Set before the window is built, because the window has already opened the form, or failed to,
  // when its constructor returns.
  form.ProgramFile = file("PwEchoC").string();
  cfg::TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  EXPECT_EQ(window.windowTitle().toStdString(), "Pelliwen EchoAgent Configuration");
  // The captions come back in tab order, so this checks the order as well as the set of pages.
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwEchoC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About"}));
}

}  // namespace
