// The login dialog of the HTTP helpers (template 139), internal to the library.
#pragma once

#include "plat/gui/dialog.h"
#include "quvutil/QuvTypes.h"

class CQuvLoginDlg : public plat::gui::Dialog {
 public:
  CQuvLoginDlg();
  ~CQuvLoginDlg() override;

  CString m_password;  // edit 1003
  CString m_userName;  // edit 1002

 protected:
  void doDataExchange(plat::gui::DataExchange& dx) override;
};
