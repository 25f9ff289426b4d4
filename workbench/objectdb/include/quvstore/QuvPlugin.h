// How a library makes its object classes and property-sheet classes available to class records.
// Each such library defines one plain entry function, QuvModuleExports, answering the table of
// its exported names and functions; a class record looks its factories and picture getters up in
// that table by the exact names that QuvExportName* build (the decorated names of the statics).
//
//   QUV_BEGIN_MODULE_EXPORTS
//     QUV_EXPORT_OBJECT_CLASS(CMyObject)
//     QUV_EXPORT_SHEET_CLASS(CMyObjectSheet)
//   QUV_END_MODULE_EXPORTS
#pragma once

#include <cstddef>

#include "quvstore/QuvBitmap.h"
#include "quvstore/QuvSheetInterface.h"

class CQuvObject;

// Any exported function; converted back to its own type before it is called.
using QuvExportedFunction = void (*)();
using QuvObjectFactory = CQuvObject* (*)();
using QuvPropertySheetFactory = IQuvObjectPropertySheet* (*)();
using QuvPictureGetter = CQuvError (*)(CBitmap&);

struct QuvExport {
  const char* name;
  QuvExportedFunction function;
};

inline constexpr unsigned QUV_EXPORT_TABLE_VERSION = 1;

struct QuvExportTable {
  unsigned version;  // QUV_EXPORT_TABLE_VERSION
  const QuvExport* entries;
  std::size_t count;
};

// The name of a library's entry function.
inline constexpr const char* kQuvModuleExportsEntry = "QuvModuleExports";
using QuvModuleExportsFunction = const QuvExportTable* (*)();

// The exported names of a class's statics, C being the class name as a string literal.
#define QUV_PICTURE_EXPORT_SUFFIX "@@SA?AVCQuvError@@AAVCBitmap@@@Z"
#define QUV_FACTORY_EXPORT_NAME(C) "?CreateInstance@" C "@@SAPAV1@XZ"
#define QUV_NORMAL_PICTURE_EXPORT_NAME(C) "?GetNormal16x16Bitmap@" C QUV_PICTURE_EXPORT_SUFFIX
#define QUV_OPEN_PICTURE_EXPORT_NAME(C) "?GetOpen16x16Bitmap@" C QUV_PICTURE_EXPORT_SUFFIX
#define QUV_SELECTED_PICTURE_EXPORT_NAME(C) "?GetSelected16x16Bitmap@" C QUV_PICTURE_EXPORT_SUFFIX

// The same names built from a class name at run time.
CString QuvExportNameOfFactory(const CString& className);
CString QuvExportNameOfNormalPicture(const CString& className);
CString QuvExportNameOfOpenPicture(const CString& className);
CString QuvExportNameOfSelectedPicture(const CString& className);

// clang-format off
#define QUV_BEGIN_MODULE_EXPORTS \
  static const QuvExport kQuvModuleExportEntries[] = {
#define QUV_END_MODULE_EXPORTS \
  }; \
  extern "C" __attribute__((visibility("default"))) const QuvExportTable* QuvModuleExports() { \
    static const QuvExportTable table{QUV_EXPORT_TABLE_VERSION, kQuvModuleExportEntries, \
                                      sizeof kQuvModuleExportEntries / sizeof kQuvModuleExportEntries[0]}; \
    return &table; \
  }
// clang-format on

// One entry of the table.
#define QUV_EXPORT_FUNCTION(exportName, function) {exportName, reinterpret_cast<QuvExportedFunction>(function)},

// The factory and the three picture getters of object class C.
#define QUV_EXPORT_OBJECT_CLASS(C)                                                                                 \
  QUV_EXPORT_OBJECT_FACTORY(C)                                                                                     \
  QUV_EXPORT_FUNCTION(QUV_NORMAL_PICTURE_EXPORT_NAME(#C), static_cast<QuvPictureGetter>(&C::GetNormal16x16Bitmap)) \
  QUV_EXPORT_FUNCTION(QUV_OPEN_PICTURE_EXPORT_NAME(#C), static_cast<QuvPictureGetter>(&C::GetOpen16x16Bitmap))     \
  QUV_EXPORT_FUNCTION(QUV_SELECTED_PICTURE_EXPORT_NAME(#C), static_cast<QuvPictureGetter>(&C::GetSelected16x16Bitmap))

#define QUV_EXPORT_OBJECT_FACTORY(C)               \
  QUV_EXPORT_FUNCTION(QUV_FACTORY_EXPORT_NAME(#C), \
                      static_cast<QuvObjectFactory>([]() -> CQuvObject* { return C::CreateInstance(); }))

// The factory of property-sheet class C.
#define QUV_EXPORT_SHEET_CLASS(C)  \
  QUV_EXPORT_FUNCTION(             \
      QUV_FACTORY_EXPORT_NAME(#C), \
      static_cast<QuvPropertySheetFactory>([]() -> IQuvObjectPropertySheet* { return C::CreateInstance(); }))
