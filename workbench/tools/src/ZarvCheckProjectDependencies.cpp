// The dependency check of projects: the modules and components a project selects, checked
// against the catalogue's needs, incompatibilities and alternatives, and the sheet that shows
// what is missing and what clashes.
#include "zarvtools/ZarvDependencyCheck.h"

#include "ZarvWriterSupport.h"
#include "quvutil/QuvDialogs.h"

using namespace zarv::tools;

namespace {

// Entry stores the reasons under this name, and AddWhy and ShowWhy find them by it, so all three
// have to use the same constant.
const char* const kWhy = "why";

// The key of the object a dependency refers to. The importers store that key itself under
// "Reference Key"; a list that holds keys stands for its first one.
bool ReferencedKey(const CQuvProperty& list, CQuvProperty& key) {
  if (list.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || list.GetCount() == 0) return false;
  // A list that has a class name property is a key itself; any other is taken as a list of keys
  // and its first element is used. The name is dropped because it only says where the key was
  // stored.
  key = list.GetPropertyPointer(g_cClassName) ? list : list.GetProperty(0u);
  key.SetName(CString());
  return key.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST && key.GetCount() > 0;
}

// This text is more than a label: CheckDependents files entries under it and looks them up by it,
// and ShowWhy gets from a list box line back to its entry through it.
CString Description(const CQuvProperty& key) { return CQuvObjectReference(key).GetShortUserDescription(); }

// An entry of a result list: the item's key and the keys of why.
CQuvProperty Entry(const CString& name, const CQuvProperty& itemKey, const CQuvProperty& whyKey) {
  // The layout is fixed: first the item's key without a name, then a list named kWhy that starts
  // with one reason. AddWhy extends that inner list when the same item turns up again.
  CQuvProperty entry(name);
  entry.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  CQuvProperty item = itemKey;
  item.SetName(CString());
  entry.AddProperty(item);
  CQuvProperty why(kWhy);
  why.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  CQuvProperty reason = whyKey;
  reason.SetName(CString());
  why.AddProperty(reason);
  entry.AddProperty(why);
  return entry;
}

// Adds one more reason to an entry built by Entry; an entry without a kWhy list is left as it is.
void AddWhy(CQuvProperty& entry, const CQuvProperty& key) {
  CQuvProperty reason = key;
  reason.SetName(CString());
  if (CQuvProperty* why = entry.GetPropertyPointer(kWhy)) why->AddProperty(reason);
}

}  // namespace

CZarvCheckProjectDependencies::CZarvCheckProjectDependencies() = default;
CZarvCheckProjectDependencies::~CZarvCheckProjectDependencies() { Join(); }
CString CZarvCheckProjectDependencies::GetClassNameA() { return g_cCZarvCheckProjectDependencies; }
CString CZarvCheckProjectDependencies::GetToolName() { return ZarvLoadToolString(kCheckProjectDependencies); }

// Projects are handled one after the other because the result lists are members that
// CheckProjectDependencies refills each time. A project's message or sheet therefore has to be
// finished with before the next round, and the first error ends the run for the projects after it.
CQuvError CZarvCheckProjectDependencies::DoToolAction() {
  for (unsigned i = 0; i < m_projectList.GetCount(); ++i) {
    CQuvProperty project = m_projectList.GetProperty(i);
    if (CQuvError error = CheckProjectDependencies(project); error.IsError()) return error;
    CQuvProperty properties;
    (void)CQuvObjectReference(project).GetProperties(properties);
    const CString name = ZarvGetStringProperty(properties, g_cProjectName);
    if (m_needList.GetCount() == 0 && m_incompatibleList.GetCount() == 0) {
      (void)QuvShowAppError(ZarvLoadToolString(kBasedOnTheEtk) + ", " + name + " " + ZarvLoadToolString(kIsConsistent) +
                                ". " + ZarvLoadToolString(kNoGuarantee) + ".",
                            MB_OK, nullptr, 0);
      continue;
    }
    plat::gui::PropertySheet sheet(ZarvLoadToolString(kDependencies) + " - " + name);
    sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);
    CZarvDependencyNeedPropertyPage need;
    CZarvDependencyIncompatiblePropertyPage incompatible;
    // The pages hold pointers to the member lists, not copies. They must be set before the sheet
    // is shown, since onInitDialog reads them to fill the boxes.
    need.m_pDependencyList = &m_needList;
    incompatible.m_pDependencyList = &m_incompatibleList;
    // Only a page with something to show is added. The test above has already dealt with two empty
    // lists, so at least one page exists when page 0 is made active.
    if (m_needList.GetCount() > 0) sheet.addPage(&need);
    if (m_incompatibleList.GetCount() > 0) sheet.addPage(&incompatible);
    sheet.setActivePage(0);
    (void)sheet.doModal();
  }
  return CQuvError();
}

// Reads the selection along the objects the CESYSGEN.BAT import creates: project, file object, its
// two lists, and the items those refer to. Each step needs the key found by the one before, so the
// first failure skips the rest and is reported as insufficient project data.
CQuvError CZarvCheckProjectDependencies::CheckProjectDependencies(CQuvProperty& projectKey) {
  // What the previous project left in the members must go first, or its findings would be mixed
  // into this one's.
  for (CQuvProperty* list : {&m_needList, &m_incompatibleList, &m_projectItems}) {
    list->Clear();
    list->SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  }
  CQuvProperty cesysgen, modules, components;
  CQuvError error = ZarvGetChildObject(projectKey, g_cContainsRelationshipKey, g_cCZarvCesysgenbatFile, cesysgen);
  if (!error.IsError()) error = ZarvGetChildObject(cesysgen, g_cContainsRelationshipKey, g_cCZarvCeModules, modules);
  if (!error.IsError())
    error = ZarvGetChildObjects(modules, g_cReferencesRelationshipKey, g_cCZarvCeModule, m_projectItems);
  if (!error.IsError())
    error = ZarvGetChildObject(cesysgen, g_cContainsRelationshipKey, g_cCZarvCeComponents, components);
  // The components go into the same list as the modules, so Selected need not know which of the
  // two kinds it is asked about.
  if (!error.IsError())
    error = ZarvGetChildObjects(components, g_cReferencesRelationshipKey, g_cCZarvCeComponent, m_projectItems);
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kInsufficientProjectData));
  // Items reached only through what is missing never join the selection.
  const CQuvProperty selection = m_projectItems;
  for (unsigned i = 0; i < selection.GetCount(); ++i) CheckDependents(selection.GetProperty(i));
  return CQuvError();
}

// Compares whole keys with the names removed on both sides: the same object can carry a different
// name depending on the list or property its key was read from.
bool CZarvCheckProjectDependencies::Selected(const CQuvProperty& key) const {
  CQuvProperty unnamed = key;
  unnamed.SetName(CString());
  for (unsigned i = 0; i < m_projectItems.GetCount(); ++i) {
    CQuvProperty item = m_projectItems.GetProperty(i);
    item.SetName(CString());
    if (item == unnamed) return true;
  }
  return false;
}

// Walks depth first from one item through everything missing that it needs. With A selected, A
// needing B and B needing C, B is listed with A as the reason, then C with B as the reason.
// Recursion goes only into items that are not selected; the selected ones get their own call from
// CheckProjectDependencies.
void CZarvCheckProjectDependencies::CheckDependents(CQuvProperty itemKey) {
  CQuvProperty dependencies;
  (void)ZarvGetChildObjects(itemKey, g_cDependenciesRelationshipKey, g_cCZarvDependency, dependencies);
  for (unsigned i = 0; i < dependencies.GetCount(); ++i) {
    const CQuvProperty dependency = dependencies.GetProperty(i);
    CQuvProperty reference, target;
    // A dependency that names nothing has nothing to check.
    if (!dependency.GetProperty(g_cReferenceKey, reference) || !ReferencedKey(reference, target)) continue;
    if (plat::equalsIgnoreCase(ZarvGetStringProperty(dependency, g_cDependencyType), "INCOMPATIBLE WITH")) {
      // A clash counts only if the other side is selected. The item itself may be one the project
      // merely lacks, because the walk also comes through missing items.
      if (!Selected(target)) continue;
      const CString name = Description(itemKey);
      if (CQuvProperty* entry = m_incompatibleList.GetPropertyPointer(name))
        AddWhy(*entry, target);
      else
        m_incompatibleList.AddProperty(Entry(name, itemKey, target));
      continue;
    }
    if (Selected(target)) continue;
    // Here the entry is the missing target and the reason is the item that needs it; for
    // incompatibilities above, the entry is the item and the reason is the target.
    const CString name = Description(target);
    // An entry that is there already ends the walk: cycles of needs come to an end.
    if (CQuvProperty* entry = m_needList.GetPropertyPointer(name)) {
      AddWhy(*entry, itemKey);
      continue;
    }
    // The entry must be in the list before the recursive call. If B and C need each other, C's
    // need for B then finds B's entry, adds C as a reason and stops; in the other order the calls
    // would not end.
    m_needList.AddProperty(Entry(name, target, itemKey));
    CheckDependents(target);
  }

  CQuvProperty alternatives;
  (void)ZarvGetChildObjects(itemKey, g_cDependenciesRelationshipKey, g_cCZarvComplexDependency, alternatives);
  for (unsigned i = 0; i < alternatives.GetCount(); ++i) {
    const CQuvProperty alternative = alternatives.GetProperty(i);
    CQuvProperty left, leftKey, right;
    // The left side alone satisfies the dependency. A left key that is absent or unreadable counts
    // as not selected, and the right side decides.
    if (alternative.GetProperty(g_cLeft, left) && ReferencedKey(left, leftKey) && Selected(leftKey)) continue;
    // The right side counts only as a whole: with R1 and R2 on it and only R1 selected, the
    // dependency stays open. A missing or empty right side leaves this true, so nothing is
    // reported.
    bool allRight = true;
    if (alternative.GetProperty(g_cRight, right))
      for (unsigned k = 0; allRight && k < right.GetCount(); ++k) allRight = Selected(right.GetProperty(k));
    if (allRight) continue;
    CString name = Description(alternative);
    // Drops the first word of the description and the blank after it, so "One two three" is listed
    // as "two three"; a text without a blank stays whole.
    if (const std::size_t blank = name.find(' '); blank != CString::npos) name = name.substr(blank + 1);
    // The key stored is that of the dependency object, not of a module or component, and neither
    // side is walked further.
    m_needList.AddProperty(Entry(name, alternative, itemKey));
  }
}

// ----------------------------------------------------------------- the result pages

namespace {

using plat::gui::ControlKind;
using plat::gui::DialogTemplate;

// The boxes sort their lines, so a line's position says nothing about its position in the result
// list; entries are found by their text instead.
constexpr unsigned kListStyle = plat::gui::kSorted | plat::gui::kVScroll | plat::gui::kHScroll;
// The pages' lists: the entries on the left, and on the right what each needs or clashes with.
constexpr int kRequiredByList = 1010;
constexpr int kEntriesList = 1011;
constexpr int kIncompatibleWithList = 1012;

// Two columns share the width of 234: the left one spans 5 to 115, the right one 120 to 230. The
// lists end at 25 + 72 = 97, within both heights in use.
DialogTemplate PageTemplate(const char* caption, int height, const char* heading, const char* left, const char* right,
                            int rightList, const char* name) {
  return DialogTemplate{caption,
                        234,
                        height,
                        {{-1, ControlKind::Static, heading, 5, 5, 224, 8},
                         {-1, ControlKind::Static, left, 5, 15, 110, 8},
                         {-1, ControlKind::Static, right, 120, 15, 110, 8},
                         {kEntriesList, ControlKind::ListBox, "", 5, 25, 110, 72, kListStyle},
                         {rightList, ControlKind::ListBox, "", 120, 25, 110, 72, kListStyle}},
                        name};
}

}  // namespace

// rightList must be the id that the template gives its right-hand list, since filling and clearing
// go through m_rightList.
CZarvDependencyPropertyPage::CZarvDependencyPropertyPage(plat::gui::DialogTemplate dialogTemplate, int rightList)
    : PropertyPage(std::move(dialogTemplate)), m_rightList(rightList) {
  onSelChange(kEntriesList, [this] { OnSelchangeItems(); });
}

CZarvDependencyPropertyPage::~CZarvDependencyPropertyPage() = default;

void CZarvDependencyPropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(kEntriesList, m_items);
  dx.control(m_rightList, m_dependencies);
  dx.lbString(kEntriesList, m_selectedItem);
}

bool CZarvDependencyPropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  plat::gui::Controls& c = controls();
  if (m_pDependencyList)
    for (unsigned i = 0; i < m_pDependencyList->GetCount(); ++i)
      c.addString(kEntriesList, m_pDependencyList->GetProperty(i).GetName());
  if (c.count(kEntriesList) > 0) {
    // The box is asked for its first line because sorting may have put another entry there than
    // the first one added. Its reasons are filled in here directly, without going through
    // OnSelchangeItems.
    ShowWhy(c.itemText(kEntriesList, 0));
    c.setCurSel(kEntriesList, 0);
  }
  return true;
}

void CZarvDependencyPropertyPage::OnSelchangeItems() {
  // This has to come first: it runs doDataExchange, which brings the newly selected text into
  // m_selectedItem. Without it ShowWhy would look up the earlier selection.
  updateData(true);
  controls().resetContent(m_rightList);
  ShowWhy(m_selectedItem);
}

// Only appends to the right list, so a caller changing the selection must empty it first. With no
// list, no such entry or no reasons, it adds nothing.
void CZarvDependencyPropertyPage::ShowWhy(const CString& entryName) {
  const CQuvProperty* entry = m_pDependencyList ? m_pDependencyList->GetPropertyPointer(entryName) : nullptr;
  const CQuvProperty* why = entry ? entry->GetPropertyPointer(kWhy) : nullptr;
  if (!why) return;
  for (unsigned i = 0; i < why->GetCount(); ++i) controls().addString(m_rightList, Description(why->GetProperty(i)));
}

CZarvDependencyNeedPropertyPage::CZarvDependencyNeedPropertyPage()
    : CZarvDependencyPropertyPage(PageTemplate("Need", 106, "You need to add the following modules or components:",
                                               "Modules/Components:", "Required by:", kRequiredByList,
                                               "DependencyNeedPage"),
                                  kRequiredByList) {}

CZarvDependencyIncompatiblePropertyPage::CZarvDependencyIncompatiblePropertyPage()
    : CZarvDependencyPropertyPage(PageTemplate("Incompatibilities", 105,
                                               "You need to resolve the following incompatibilities:",
                                               "Module/Component:", "Incompatible With:", kIncompatibleWithList,
                                               "DependencyIncompatiblePage"),
                                  kIncompatibleWithList) {}
