// Offscreen windows of the configuration programs: each visible page is shown and grabbed into
// build/screens/<program>-<page>.png.
#pragma once

#include <gtest/gtest.h>

#include <QTabWidget>
#include <string>
#include <vector>

#include "cfg/CfgWindow.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"

namespace cfgtest {

// Shows every tab of the window and grabs it; the tabs' texts in order.
inline std::vector<std::string> grabEveryPage(cfg::TConfigWindow& window, const std::string& program) {
  std::vector<std::string> captions;
  window.show();
  QTabWidget* tabs = window.Tabs();
  for (int i = 0; i < tabs->count(); ++i) {
    tabs->setCurrentIndex(i);
    plat::gui::testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
    captions.push_back(plat::gui::fromQt(tabs->tabText(i)));
    std::string name = plat::gui::fromQt(tabs->widget(i)->objectName());
    plat::gui::testkit::saveScreen(window, program, name);
  }
  return captions;
}

}  // namespace cfgtest
