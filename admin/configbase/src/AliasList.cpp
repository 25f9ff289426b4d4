#include "cfg/AliasList.h"

namespace cfg {

using namespace plat::gui;

DialogTemplate AliasPageTemplate(const TAliasPageText& Text) {
  auto button = [](int id, const std::string& name, const std::string& text, int x, int y) {
    return ControlTemplate{id, ControlKind::PushButton, text, x, y, 50, 14, 0, {}, name};
  };
  std::vector<ControlTemplate> controls{
      {idAliasTab, ControlKind::Static, "", 10, 6, 256, 32, 0, {}, "lbl" + Text.Word + "Tab"},
      {-1, ControlKind::Static, Text.ListLabel, 10, 40, 140, 8},
      {idAliasList, ControlKind::ListBox, "", 10, 50, 140, 70, kSorted | kVScroll, {}, "lst" + Text.Word + "s"},
      button(idAliasAdd, "btnAdd", "&Add", 160, 50),
      button(idAliasRemove, "btnRemove", "&Remove", 160, 68),
      button(idAliasEdit, "btnEdit", "&Edit", 160, 86),
  };
  // A long caption gets a button of its own under the others.
  if (Text.TestText.size() > 8)
    controls.push_back({idAliasTest, ControlKind::PushButton, Text.TestText, 160, 104, 106, 14, 0, {}, "btnTest"});
  else
    controls.push_back(button(idAliasTest, "btnTest", Text.TestText, 216, 50));
  if (Text.Defaults) controls.push_back(button(idAliasDefaults, "btnAgentDefaults", "&Defaults", 216, 68));
  controls.push_back({-1, ControlKind::GroupBox, "Description:", 10, 124, 256, 46});
  controls.push_back(
      {idAliasDesc, ControlKind::Static, "", 16, 136, 244, 30, kNoPrefix, {}, "lbl" + Text.Word + "Desc"});
  return {Text.Caption, 276, 176, std::move(controls), Text.Name};
}

}  // namespace cfg
