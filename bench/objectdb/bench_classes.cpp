// The object and sheet classes of the object database benchmark, module "QUVBENCHOBJECTS.DLL".
#include "quvstore/QuvObject.h"
#include "quvstore/QuvPlugin.h"

// Supplies the item class and the property sheet class that the benchmark's database is given by
// module and class name. An item describes itself by its Name property; the sheet's calls do no
// work and return fixed results.
class CBenchItem : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CBenchItem)

 public:
  CString GetShortUserDescription() override { return m_properties.GetString("Name"); }
};
QUV_IMPLEMENT_OBJECT_STATICS(CBenchItem, 1003, 1003, 1003)

class CBenchSheet : public IQuvObjectPropertySheet {
 public:
  // A failed allocation gives the caller a null pointer, not an exception.
  static CBenchSheet* CreateInstance() { return new (std::nothrow) CBenchSheet; }
  void AddHeaderFlags(DWORD) override {}
  CQuvError Create(CQuvProperty&, bool) override { return CQuvError(); }
  INT_PTR DoModal() override { return 2; }
  void GetNewObjectProperties(CQuvProperty&) override {}
};

QUV_BEGIN_MODULE_EXPORTS
QUV_EXPORT_OBJECT_CLASS(CBenchItem)
QUV_EXPORT_SHEET_CLASS(CBenchSheet)
QUV_END_MODULE_EXPORTS
