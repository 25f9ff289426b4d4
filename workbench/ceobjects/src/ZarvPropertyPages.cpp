// The pages' windows. What a page decides is decided by its logic; a page moves the values
// between the logic and the controls and calls the logic when the user acts.
#include "ZarvPropertyPages.h"

#include <functional>
#include <vector>

#include "quvutil/QuvDialogs.h"

namespace {

using plat::gui::DataExchange;
using namespace zarv;  // the control ids

// A page of a template over its logic.
template <class Logic>
class CZarvPropertyPage : public CQuvObjectPropertyPage {
 public:
  // The logic names its own dialog template, so one page class fits its logic by construction.
  // Only a reference to the logic is kept, so the logic has to outlive the page.
  explicit CZarvPropertyPage(Logic& logic)
      : CQuvObjectPropertyPage(zarv::PageTemplate(logic.GetTemplateId())), m_logic(logic) {}

 protected:
  // A read-only sheet keeps its controls disabled, whatever a handler would enable.
  bool Editable() const { return !GetSheet() || !GetSheet()->IsReadOnly(); }
  // A list of the page gets the entries of its logic in place of what it held.
  static void Fill(CComboBox& box, const std::vector<CString>& entries) {
    CStringList list(entries.begin(), entries.end());
    QuvFillComboBox(box, list, true);
  }
  // For lists that a page does not keep as a member: the box is reached by its control id for this
  // one filling, so the dialog's controls must exist by then.
  void FillList(int id, const std::vector<CString>& entries) {
    CComboBox box{this, id};
    Fill(box, entries);
  }

  // Not owned. The pages exchange their controls directly with its fields, so after
  // updateData(true) the logic holds what the user entered, with no second copy to keep in step.
  Logic& m_logic;
};

class CZarvGenericObjectPropertyPage : public CZarvPropertyPage<CZarvGenericObjectPageLogic> {
 public:
  using CZarvPropertyPage::CZarvPropertyPage;

 protected:
  // The same list of pairs serves both directions: updateData(true) brings the controls into the
  // logic, updateData(false) writes the logic's fields back to the controls.
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(kGenericDescription, m_logic.m_description);
    dx.text(kGenericType, m_logic.m_className);
    dx.text(kGenericTypeDescription, m_logic.m_classDescription);
  }
};

class CZarvGenericFilePropertyPage : public CZarvPropertyPage<CZarvGenericFilePageLogic> {
 public:
  using CZarvPropertyPage::CZarvPropertyPage;

 protected:
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(kFileLocation, m_logic.m_location);
  }
};

// Both gallery pages: their placeholder text only.
using CZarvGalleryPropertyPage = CZarvPropertyPage<CZarvGalleryPageLogic>;

class CZarvBibFileFilePropertyPage : public CZarvPropertyPage<CZarvBibFileFilePageLogic> {
 public:
  explicit CZarvBibFileFilePropertyPage(CZarvBibFileFilePageLogic& logic) : CZarvPropertyPage(logic) {
    onClicked(kBibBrowse, [this] { OnBrowse(); });
  }

 protected:
  BOOL OnInitDialog() override {
    // The entries go in before the base class initializes the dialog, so that the section and
    // memory region have entries to match when the fields are first shown.
    FillList(kBibSection, m_logic.m_sections);
    FillList(kBibMemoryBlock, m_logic.m_memoryRegions);
    return CQuvObjectPropertyPage::OnInitDialog();
  }
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(kBibName, m_logic.m_target);
    dx.text(kBibPath, m_logic.m_sourcePath);
    dx.cbString(kBibSection, m_logic.m_section);
    dx.cbString(kBibMemoryBlock, m_logic.m_memoryRegion);
    dx.check(kBibSystem, m_logic.m_system);
    dx.check(kBibHidden, m_logic.m_hidden);
    dx.check(kBibReadOnly, m_logic.m_readOnly);
    dx.check(kBibCompressed, m_logic.m_compressed);
    dx.check(kBibUncompressed, m_logic.m_uncompressed);
  }

 private:
  void OnBrowse() {
    // What was typed has to be taken first: the file dialog starts from m_sourcePath, and the
    // later updateData(false) rewrites every control of the page, not just the path. A cancelled
    // dialog changes no field, so the same values go back. Choosing C:\out\app.exe and answering
    // Yes gives the path $(_FLATRELEASEDIR)\app.exe and the name app.exe.
    updateData(true);
    m_logic.Browse(window());
    updateData(false);
  }
};

class CZarvEnvironmentVarPropertyPage : public CZarvPropertyPage<CZarvEnvironmentVarPageLogic> {
 public:
  using CZarvPropertyPage::CZarvPropertyPage;

 protected:
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(kVariableName, m_logic.m_name);
    dx.text(kVariableValue, m_logic.m_value);
  }
};

class CZarvProjectPropertyPage : public CZarvPropertyPage<CZarvProjectPageLogic> {
 public:
  explicit CZarvProjectPropertyPage(CZarvProjectPageLogic& logic) : CZarvPropertyPage(logic) {
    onSelChange(kProjectPlatform, [this] { OnSelChangePlatform(); });
    onSelChange(kProjectCpuType, [this] { OnSelChangeCpuType(); });
  }

 protected:
  BOOL OnInitDialog() override {
    // The base class goes first here, unlike on pages whose lists are ready beforehand: the lists
    // come from the queries in the logic's InitDialog, which also matches the stored choices to
    // the entries found. The second exchange then shows those choices in the filled lists.
    CQuvObjectPropertyPage::OnInitDialog();
    m_logic.InitDialog();
    FillLists();
    updateData(false);
    return TRUE;
  }
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    // FillLists and Choose work on these members, so an exchange must have tied them to their
    // controls before either runs.
    dx.control(kProjectPlatform, m_platformList);
    dx.control(kProjectCpuType, m_cpuTypeList);
    dx.control(kProjectCpu, m_cpuList);
    dx.text(kProjectName, m_logic.m_name);
    dx.cbString(kProjectPlatform, m_logic.m_platform);
    dx.cbString(kProjectCpuType, m_logic.m_cpuType);
    dx.cbString(kProjectCpu, m_logic.m_cpu);
  }

 private:
  // By the time the selection runs, Choose has already taken the new platform into m_platform.
  // Choosing CEPC also moves the CPU type to X86.
  void OnSelChangePlatform() { Choose([this] { m_logic.SelectPlatform(m_logic.m_platform); }); }
  void OnSelChangeCpuType() { Choose([this] { m_logic.SelectCpuType(m_logic.m_cpuType); }); }
  // A choice changes the CPUs on offer only.
  void Choose(const std::function<void()>& select) {
    // The order matters: take the user's choice, let the logic adjust type and CPUs, put the new
    // CPUs into their list, and only then show the fields, so that m_cpu is among the entries. If
    // the CPU query fails, the logic keeps its old CPUs and the list is refilled with those.
    updateData(true);
    select();
    Fill(m_cpuList, m_logic.m_cpus);
    updateData(false);
  }
  void FillLists() {
    Fill(m_platformList, m_logic.m_platforms);
    Fill(m_cpuTypeList, m_logic.m_cpuTypes);
    Fill(m_cpuList, m_logic.m_cpus);
  }
  CComboBox m_platformList;
  CComboBox m_cpuTypeList;
  CComboBox m_cpuList;
};

class CZarvRegFileKeyPropertyPage : public CZarvPropertyPage<CZarvRegFileKeyPageLogic> {
 public:
  using CZarvPropertyPage::CZarvPropertyPage;

  // Once the key is written, its values follow it to the new path.
  BOOL OnApply() override {
    if (!CQuvObjectPropertyPage::OnApply()) return FALSE;
    // Needs both the old and the new properties, since the values are moved only when the path
    // differs. Values that cannot be moved are reported by the logic in a message; the apply still
    // counts as done, as the key itself is written.
    if (Editable()) m_logic.AfterApply(GetOldObjectProperties(), GetNewObjectProperties());
    return TRUE;
  }

 protected:
  BOOL OnInitDialog() override {
    FillList(kRegKeyPredefinedKey, m_logic.m_predefinedKeys);
    return CQuvObjectPropertyPage::OnInitDialog();
  }
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.cbString(kRegKeyPredefinedKey, m_logic.m_predefinedKey);
    dx.text(kRegKeySubkey, m_logic.m_subkey);
  }
};

class CZarvRegFileValuePropertyPage : public CZarvPropertyPage<CZarvRegFileValuePageLogic> {
 public:
  explicit CZarvRegFileValuePropertyPage(CZarvRegFileValuePageLogic& logic) : CZarvPropertyPage(logic) {
    onClicked(kRegValueDefault, [this] { OnDefaultValueClicked(); });
    onEditChange(kRegValueName, [this] { OnUpdateName(); });
    onSelChange(kRegValueType, [this] { OnSelChangeType(); });
  }

 protected:
  BOOL OnInitDialog() override {
    FillList(kRegValueType, m_logic.m_types);
    CQuvObjectPropertyPage::OnInitDialog();
    // Runs after the base class so that Show has the last word: for the default value it puts "@"
    // in the name and disables that control.
    m_logic.InitDialog();
    Show();
    return TRUE;
  }
  void DoDataExchange(DataExchange& dx) override {
    CQuvObjectPropertyPage::DoDataExchange(dx);
    dx.text(kRegValueName, m_logic.m_name);
    dx.check(kRegValueDefault, m_logic.m_defaultValue);
    dx.cbString(kRegValueType, m_logic.m_type);
    dx.text(kRegValueData, m_logic.m_data);
  }

 private:
  void OnDefaultValueClicked() {
    updateData(true);
    // The exchange has just stored the new state of the check box in m_defaultValue. Checking it
    // turns the name into "@", clearing it gives "Value Name", and Show displays either.
    m_logic.ClickDefaultValue(m_logic.m_defaultValue);
    Show();
  }
  void OnUpdateName() {
    updateData(true);
    m_logic.TypeName(m_logic.m_name);
    // Only a name that makes the value the default changes the page; putting the text back
    // otherwise would move the caret while the user types.
    if (m_logic.m_defaultValue) Show();
  }
  void OnSelChangeType() {
    // The logic compares the choice with the type the page held before the controls are taken.
    const CString before = m_logic.m_type;
    updateData(true);
    const CString chosen = m_logic.m_type;
    // The exchange has already overwritten m_type with the new choice, so without putting the old
    // one back SelectType would see no change and leave the data alone. Going from "dword -
    // REG_DWORD" to "hex - REG_BINARY" replaces the data with the example "01, AB"; choosing the
    // same type again keeps the user's data.
    m_logic.m_type = before;
    m_logic.SelectType(chosen);
    updateData(false);
  }
  void Show() {
    updateData(false);
    // The logic knows nothing of read-only sheets, so its wish to enable the name is combined with
    // Editable here.
    controls().enable(kRegValueName, m_logic.m_nameEnabled && Editable());
  }
};

template <class Page, class Logic>
std::unique_ptr<CQuvObjectPropertyPage> PageOver(CZarvPageLogic& logic) {
  // A logic of another class gives a null pointer, which tells the caller to try the next maker.
  auto* specific = dynamic_cast<Logic*>(&logic);
  return specific ? std::make_unique<Page>(*specific) : nullptr;
}

}  // namespace

std::unique_ptr<CQuvObjectPropertyPage> zarv::MakePropertyPage(CZarvPageLogic& logic) {
  using Maker = std::unique_ptr<CQuvObjectPropertyPage> (*)(CZarvPageLogic&);
  // A new kind of page needs its pair here. The cast also accepts classes derived from Logic, so a
  // derived logic with a page of its own must stand before its base.
  static constexpr Maker kMakers[] = {
      PageOver<CZarvGenericObjectPropertyPage, CZarvGenericObjectPageLogic>,
      PageOver<CZarvGenericFilePropertyPage, CZarvGenericFilePageLogic>,
      PageOver<CZarvGalleryPropertyPage, CZarvGalleryPageLogic>,
      PageOver<CZarvBibFileFilePropertyPage, CZarvBibFileFilePageLogic>,
      PageOver<CZarvEnvironmentVarPropertyPage, CZarvEnvironmentVarPageLogic>,
      PageOver<CZarvProjectPropertyPage, CZarvProjectPageLogic>,
      PageOver<CZarvRegFileKeyPropertyPage, CZarvRegFileKeyPageLogic>,
      PageOver<CZarvRegFileValuePropertyPage, CZarvRegFileValuePageLogic>,
  };
  for (Maker make : kMakers)
    if (auto page = make(logic)) return page;
  // Reached when no pair fits the logic's class, so callers have to expect null.
  return nullptr;
}
