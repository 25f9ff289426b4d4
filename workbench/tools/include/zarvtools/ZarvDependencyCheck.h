// The dependency check: whether the modules and components a project selects satisfy the
// catalogue's dependencies. For each project of its list the tool finds what is missing (with
// what needs it), what is incompatible, and which alternatives are unmet, and shows either a
// message that the project is consistent or a sheet with a "Need" and an "Incompatibilities" page.
// It changes nothing in the database.
//
// A result list holds one property list per entry, named by the text the page shows: an unnamed
// child, the key of the item the entry is about, and "why", the keys of the items that need it
// (or that it is incompatible with).
#pragma once

#include "plat/gui/propsheet.h"
#include "quvstore/QuvProperty.h"
#include "quvstore/QuvTool.h"

class CZarvCheckProjectDependencies : public CQuvTool {
 public:
  CZarvCheckProjectDependencies();
  ~CZarvCheckProjectDependencies() override;
  CString GetClassNameA() override;
  CString GetToolName() override;

  // Fills the three result lists for one project.
  CQuvError CheckProjectDependencies(CQuvProperty& projectKey);
  // Checks one module or component and, depth first, what it is missing.
  void CheckDependents(CQuvProperty itemKey);

  // The results of the project checked last.
  CQuvProperty m_needList;
  CQuvProperty m_incompatibleList;
  CQuvProperty m_projectItems;
  // The keys of the projects to check, one unnamed child each; set before the tool starts.
  CQuvProperty m_projectList;

 protected:
  CQuvError DoToolAction() override;

 private:
  bool Selected(const CQuvProperty& key) const;
};

// A page of the result sheet: the entries of one result list on the left (1011), what the chosen
// entry names on the right.
class CZarvDependencyPropertyPage : public plat::gui::PropertyPage {
 public:
  CZarvDependencyPropertyPage(plat::gui::DialogTemplate dialogTemplate, int rightList);
  ~CZarvDependencyPropertyPage() override;

  // The line chosen in the entry list.
  CString m_selectedItem;
  // The result list the page shows; the tool owns it.
  CQuvProperty* m_pDependencyList = nullptr;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  void OnSelchangeItems();

 private:
  void ShowWhy(const CString& entryName);
  int m_rightList;
  plat::gui::ControlRef m_items;
  plat::gui::ControlRef m_dependencies;
};

// Template 122: the missing modules and components and what requires them (list 1010).
class CZarvDependencyNeedPropertyPage : public CZarvDependencyPropertyPage {
 public:
  CZarvDependencyNeedPropertyPage();
};

// Template 121: the items with incompatibilities and what they are incompatible with (list 1012).
class CZarvDependencyIncompatiblePropertyPage : public CZarvDependencyPropertyPage {
 public:
  CZarvDependencyIncompatiblePropertyPage();
};
