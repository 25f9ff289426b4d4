// The alias page that the communications server's, the ODBC agent's, the file agent's and the
// message-queue agent's programs share: a sorted list of alias names, each with its record, the
// description of the selected one, and the Add, Remove, Edit and Test buttons.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cfg/CfgBase.h"
#include "plat/gui/dialog.h"
#include "plat/gui/win.h"
#include "plat/text.h"
#include "pw/KvFunc.h"
#include "pw/Strings.h"

namespace cfg {

// The alias page's controls (one alias page per program).
enum : int {
  idAliasTab = 700, idAliasList, idAliasAdd, idAliasRemove, idAliasEdit, idAliasTest, idAliasDefaults, idAliasDesc,
};
struct TAliasPageText {
  std::string Caption;    // the tab
  std::string Name;       // the page's object name
  std::string Word;       // "Agent" or "Alias": the controls are lbl<Word>Tab, lst<Word>s, lbl<Word>Desc
  std::string ListLabel;  // above the list
  std::string TestText;   // the test button
  bool Defaults = false;  // with a Defaults button
};
plat::gui::DialogTemplate AliasPageTemplate(const TAliasPageText& Text);
struct TAliasListIds {
  int List = 0, Desc = 0, Add = 0, Remove = 0, Edit = 0, Test = 0;
};

inline const TAliasListIds kAliasPageIds{idAliasList, idAliasDesc, idAliasAdd, idAliasRemove, idAliasEdit, idAliasTest};

template <class TRecord>
class TAliasList {
 public:
  TAliasList(TConfigPage& Page, TAliasListIds Ids) : FPage(Page), FIds(Ids) {}

  // The records in the order of the list.
  const std::vector<TRecord>& Records() const { return FRecords; }
  int Selection() { return FPage.Sel(FIds.List); }
  TRecord* Selected() {
    int sel = Selection();
    return sel >= 0 && sel < static_cast<int>(FRecords.size()) ? &FRecords[static_cast<std::size_t>(sel)] : nullptr;
  }

  // Replaces the entries.
  void Fill(std::vector<TRecord> Records) {
    FRecords = std::move(Records);
    Refill();
  }

  // The entries a page starts with: the first selected, the buttons to match.
  void Load(std::vector<TRecord> Records) {
    Fill(std::move(Records));
    SelectFirst();
    UpdateButtons();
  }

  void SelectFirst() {
    if (FRecords.empty()) return;
    FPage.SetSel(FIds.List, 0);
    UpdateDescription();
  }

  void UpdateDescription() {
    TRecord* r = Selected();
    FPage.SetText(FIds.Desc, r ? r->Description : std::string());
  }

  void UpdateButtons() {
    plat::gui::Controls& c = FPage.controls();
    const bool any = !FRecords.empty();
    if (!any && (c.focus() == FIds.List || c.focus() == FIds.Remove)) c.setFocus(FIds.Add);
    for (int id : {FIds.Remove, FIds.Edit, FIds.Test}) c.enable(id, any);
  }

  // The names of the entries other than the one at Except (-1: all).
  std::vector<std::string> OtherNames(int Except) const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < FRecords.size(); ++i)
      if (static_cast<int>(i) != Except) names.push_back(FRecords[i].Name);
    return names;
  }

  void TestForDuplicates(QWidget* Owner, const std::string& Name) {
    int count = 0;
    for (const TRecord& r : FRecords) count += plat::upperAscii(r.Name) == plat::upperAscii(Name) ? 1 : 0;
    if (count > 1)
      ShowBox(Owner, TBox::Warning, "You have two aliases with the same name.\r\nPlease rename one of them.");
  }

  // A new entry, selected and described.
  void Add(TRecord Record) {
    std::string name = Record.Name;
    FRecords.push_back(std::move(Record));
    Refill();
    SelectName(name);
  }

  // The selected entry changed (possibly its name): sorted again and selected by name.
  void Changed(const TRecord& Record) {
    std::string name = Record.Name;
    if (TRecord* r = Selected()) *r = Record;
    Refill();
    SelectName(name);
  }

  // Adds a record through the dialog when it ends with OK.
  template <class TDialog>
  void AddThrough(QWidget* Owner, TRecord Record) {
    TDialog dialog(Owner);
    dialog.EditedAlias = &Record;
    dialog.OtherNames = OtherNames(-1);
    if (dialog.doModal() == plat::gui::win::IDOK) {
      Add(Record);
      UpdateButtons();
      TestForDuplicates(Owner, Record.Name);
    }
    UpdateButtons();
  }

  // Edits the selected record through the dialog; Cancel changes nothing.
  template <class TDialog>
  void EditThrough(QWidget* Owner) {
    TRecord* selected = Selected();
    if (!selected) return;
    TRecord record = *selected;
    TDialog dialog(Owner);
    dialog.EditedAlias = &record;
    dialog.OtherNames = OtherNames(Selection());
    if (dialog.doModal() != plat::gui::win::IDOK) return;
    Changed(record);
    TestForDuplicates(Owner, record.Name);
  }

  // Hooks the page's list and buttons to the form: Add starts from NewRecord, Test runs Test.
  template <class TDialog>
  void Hook(TConfigForm& Form, std::function<TRecord()> NewRecord, std::function<void()> Test) {
    TConfigForm* form = &Form;
    FPage.onSelChange(FIds.List, [this, form] { form->Guard([this] { UpdateDescription(); }); });
    auto edit = [this, form] { form->Guard([this, form] { EditThrough<TDialog>(form->Owner); }); };
    FPage.onDoubleClick(FIds.List, edit);
    FPage.onClicked(FIds.Edit, edit);
    FPage.onClicked(FIds.Add, [this, form, NewRecord] {
      form->Guard([this, form, NewRecord] { AddThrough<TDialog>(form->Owner, NewRecord()); });
    });
    FPage.onClicked(FIds.Remove, [this, form] { form->Guard([this, form] { RemoveSelected(form->Owner); }); });
    FPage.onClicked(FIds.Test, [form, Test] { form->Guard(Test); });
  }

  // Asks first; the selection stays at the same place (or the new last entry).
  void RemoveSelected(QWidget* Owner) {
    int sel = Selection();
    if (sel < 0) return;
    if (!Confirm(Owner, "Remove " + FRecords[static_cast<std::size_t>(sel)].Name + " alias?")) return;
    FRecords.erase(FRecords.begin() + sel);
    Refill();
    if (!FRecords.empty()) FPage.SetSel(FIds.List, std::min(sel, static_cast<int>(FRecords.size()) - 1));
    UpdateDescription();
    UpdateButtons();
  }

 private:
  // Rebuilds the list box; its sorting decides the order, which the records follow.
  void Refill() {
    plat::gui::Controls& c = FPage.controls();
    c.resetContent(FIds.List);
    std::vector<TRecord> sorted;
    for (TRecord& r : FRecords) {
      int at = c.addString(FIds.List, r.Name);
      sorted.insert(sorted.begin() + at, std::move(r));
    }
    FRecords = std::move(sorted);
  }
  void SelectName(const std::string& Name) {
    for (std::size_t i = 0; i < FRecords.size(); ++i) {
      if (plat::upperAscii(FRecords[i].Name) == plat::upperAscii(Name)) {
        FPage.SetSel(FIds.List, static_cast<int>(i));
        break;
      }
    }
    UpdateDescription();
  }

  TConfigPage& FPage;
  TAliasListIds FIds;
  std::vector<TRecord> FRecords;
};

// Where an alias dialog keeps the alias's name and description.
struct TAliasDialogLayout {
  int NameId = 0;         // the name's field
  int DescriptionId = 0;  // the description's memo
  int LabelCx = 0;        // the description's label, as wide as the labels of the fields
  int DescriptionY = 0;   // the top of that label
  int ButtonsY = 0;       // the top of OK and Cancel
};
// Fields (the caption, size, fields and name of the dialog) followed by what every alias dialog
// ends with: the description across the dialog, OK and Cancel in its bottom right corner.
plat::gui::DialogTemplate AliasDialogTemplate(plat::gui::DialogTemplate Fields, const TAliasDialogLayout& Layout);

// The dialogs that edit one alias: the dialog shows the record it is given, and OK checks the
// fields, the name first (the failing control keeps the focus), and fills the record the caller
// owns only when every check has passed. The name and the description are the dialog's own; a
// program's dialog shows, checks and takes the other fields.
template <class TRecord>
class TAliasDialog : public plat::gui::Dialog {
 public:
  TAliasDialog(plat::gui::DialogTemplate Fields, const TAliasDialogLayout& Layout, QWidget* Owner)
      : Dialog(AliasDialogTemplate(std::move(Fields), Layout), Owner), FLayout(Layout) {}
  TRecord* EditedAlias = nullptr;
  // The names of the other aliases of the list: the new name must differ from them.
  std::vector<std::string> OtherNames;

 protected:
  // Puts the record's other fields into the controls.
  virtual void ShowAlias(const TRecord& Alias) = 0;
  // Checks the other fields in order and takes them into Alias; false at the first that fails.
  virtual bool TakeAlias(TRecord& Alias) = 0;

  // A failed check: focus first, then the message (none when a validator has shown its own).
  bool Fail(int Id, const std::string& Message = {}) {
    controls().setFocus(Id);
    if (!Message.empty()) ShowBox(owner(), TBox::Warning, Message);
    return false;
  }

 private:
  bool onInitDialog() final {
    plat::gui::Controls& c = controls();
    const TRecord alias = EditedAlias ? *EditedAlias : TRecord{};
    c.setText(FLayout.NameId, alias.Name);
    c.setText(FLayout.DescriptionId, alias.Description);
    ShowAlias(alias);
    c.setFocus(FLayout.NameId);
    return false;
  }
  // What TakeAlias leaves of the fields of a failed check is dropped.
  void onOK() final {
    plat::gui::Controls& c = controls();
    TRecord alias = EditedAlias ? *EditedAlias : TRecord{};
    if (!pw::ValidateAliasName(c.text(FLayout.NameId), OtherNames)) {
      Fail(FLayout.NameId);
      return;
    }
    if (!TakeAlias(alias) || !EditedAlias) return;
    alias.Name = pw::Trim(c.text(FLayout.NameId));
    // One line of the settings file.
    alias.Description = SingleLine(c.text(FLayout.DescriptionId));
    *EditedAlias = std::move(alias);
    endDialog(plat::gui::win::IDOK);
  }

  TAliasDialogLayout FLayout;
};

}  // namespace cfg
