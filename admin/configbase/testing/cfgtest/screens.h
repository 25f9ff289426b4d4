// Offscreen windows of the configuration programs: each visible page is shown and grabbed into
// build/screens/<program>-<page>.png.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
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
    QWidget* page = tabs->widget(i);
    // The page is grabbed as the user sees it: shown, with what showing it posted (its layout,
    // its own first updates) delivered.
    EXPECT_TRUE(plat::gui::testkit::pumpUntil([page] { return page->isVisible(); }));
    QCoreApplication::processEvents();
    captions.push_back(plat::gui::fromQt(tabs->tabText(i)));
    std::string name = plat::gui::fromQt(page->objectName());
    plat::gui::testkit::saveScreen(window, program, name);
  }
  return captions;
}

}  // namespace cfgtest
