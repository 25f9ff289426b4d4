// PwMtsC: its names and listen defaults, and its window with every page.
#include <gtest/gtest.h>

#include "MtsC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"

namespace {

using namespace cfg;

class MtsConfig : public cfgtest::ConfigFixture {};

TEST_F(MtsConfig, NamesAndListenDefaultsAreTheTransactionServers) {
  // Port 9 differs from the default 25257, so finding it on the page proves that the file was
  // read.
  write("PwMts.INI", "[Listen]\nTcpListenPort=9\n");
  auto form = open<TConfigMtsForm>("PwMtsC");
  EXPECT_EQ(form->Caption(), "Pelliwen MtsAgent Configuration");
  EXPECT_EQ(form->ServiceName, "PelliwenMtsAgent");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), "9");
  // The button fills the fields of the page and nothing more: the file still says port 9
  // afterwards, because no OK has saved the form.
  form->Listen().click(btnListenDefaults);
  EXPECT_EQ(form->Listen().Text(edtNetbiosName), "PelliwenMts");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), "25257");
  EXPECT_EQ(form->Listen().Text(edtSpxSocket), "25257");
  EXPECT_EQ(read("PwMts.INI"), "[Listen]\nTcpListenPort=9\n");
}

TEST_F(MtsConfig, WindowShowsEveryPage) {
  plat::gui::testkit::ensureApp();
  TConfigMtsForm form;
  form.ProgramFile = file("PwMtsC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  // These are the base form's four pages; this program adds none, so no Aliases page follows
  // About.
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwMtsC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About"}));
}

}  // namespace
