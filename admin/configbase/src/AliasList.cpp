/*
 * Lays out a page with an alias list and the common lower part of an alias dialog, as template
 * data only; no window is made here. The page is built whole from its texts, while the dialog
 * function takes a template that already holds its fields and appends a description memo, OK and
 * Cancel.
 */
#include "cfg/AliasList.h"

namespace cfg {

using namespace plat::gui;

DialogTemplate AliasPageTemplate(const TAliasPageText& Text) {
  auto button = [](int id, const std::string& name, const std::string& text, int x, int y) {
    return ControlTemplate{id, ControlKind::PushButton, text, x, y, 50, 14, 0, {}, name};
  };
  // The help text has room for five lines (the longest, the ODBC one, takes four).
  std::vector<ControlTemplate> controls{
      {idAliasTab, ControlKind::Static, "", 10, 6, 256, 42, 0, {}, "lbl" + Text.Word + "Tab"},
      {-1, ControlKind::Static, Text.ListLabel, 10, 50, 140, 8},
      {idAliasList, ControlKind::ListBox, "", 10, 60, 140, 62, kSorted | kVScroll, {}, "lst" + Text.Word + "s"},
      button(idAliasAdd, "btnAdd", "&Add", 160, 60),
      button(idAliasRemove, "btnRemove", "&Remove", 160, 78),
      button(idAliasEdit, "btnEdit", "&Edit", 160, 96),
  };
  // A long caption gets a button of its own under the others.
  if (Text.TestText.size() > 8)
    controls.push_back({idAliasTest, ControlKind::PushButton, Text.TestText, 160, 114, 106, 14, 0, {}, "btnTest"});
  else
    controls.push_back(button(idAliasTest, "btnTest", Text.TestText, 216, 60));
  // This slot is free either way: a long Test button sits at y 114, a short one at y 60.
  if (Text.Defaults) controls.push_back(button(idAliasDefaults, "btnAgentDefaults", "&Defaults", 216, 78));
  controls.push_back({-1, ControlKind::GroupBox, "Description:", 10, 130, 256, 42});
  controls.push_back(
      {idAliasDesc, ControlKind::Static, "", 16, 141, 244, 27, kNoPrefix, {}, "lbl" + Text.Word + "Desc"});
  return {Text.Caption, 276, 176, std::move(controls), Text.Name};
}

DialogTemplate AliasDialogTemplate(DialogTemplate Fields, const TAliasDialogLayout& Layout) {
  const int memoY = Layout.DescriptionY + 10;
  Fields.controls.push_back({-1, ControlKind::Static, "&Description:", 8, Layout.DescriptionY, Layout.LabelCx, 8});
  // The memo fills the gap down to 8 units above the buttons: with DescriptionY 100 and ButtonsY
  // 160 it starts at 110 and is 42 high. ButtonsY must exceed DescriptionY by more than 18.
  Fields.controls.push_back({Layout.DescriptionId, ControlKind::Edit, "", 8, memoY, Fields.cx - 16,
                             Layout.ButtonsY - 8 - memoY, kMultiLine | kVScroll, {}, "Memo1"});
  // Placed from the right edge, so Fields.cx must be final: OK ends 4 units before Cancel, and
  // Cancel ends 8 units before the edge.
  Fields.controls.push_back(
      {win::IDOK, ControlKind::PushButton, "OK", Fields.cx - 112, Layout.ButtonsY, 50, 14, kDefault, {}, "btnOK"});
  Fields.controls.push_back(
      {win::IDCANCEL, ControlKind::PushButton, "Cancel", Fields.cx - 58, Layout.ButtonsY, 50, 14, 0, {}, "btnCancel"});
  return Fields;
}

}  // namespace cfg
