// Inserting a new object under the selected one: which selected classes take which new class, the
// new object's defaults and its free name, its sheet, and the relation under the selection.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

class CZarvWorkbenchApp;

class CZarvInsertActions {
 public:
  explicit CZarvInsertActions(CZarvWorkbenchApp& app);

  // queryOnly asks whether an object of the class can go under every selected object; otherwise
  // one is inserted under each.
  CQuvError InsertObject(const CString& className, const CQuvProperty& selection, bool queryOnly);
  // The same for one selected item.
  CQuvError InsertObjectForItem(const CString& className, const CQuvProperty& item, bool queryOnly);

 private:

  CZarvWorkbenchApp& m_app;
};
