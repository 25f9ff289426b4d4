// Class records: the object that the database keeps for each registered class. Creating a record
// loads the libraries that implement the class and its property sheet, finds the class's factories
// and picture getters by their exported names and puts the class's three pictures into the
// database's image list.
#pragma once

#include <memory>

#include "quvstore/QuvObject.h"
#include "quvstore/QuvPlugin.h"

class CQuvLibrary;
class CQuvObjectDatabase;

// Names of class-record properties.
extern const CString g_cCQuvClassClassName;                     // "CQuvClass"
extern const CString g_cClassName;                              // "Class"
extern const CString g_cKeyAttributes;                          // "Key Attributes"
extern const CString g_cAttributeName;                          // "Attribute Name"
extern const CString g_cIsCaseSensitive;                        // "Is Case Sensitive"
extern const CString g_cPropertySheetClassName;                 // "Property Sheet Class"
extern const CString g_cTableSize;                              // "Table Size"
extern const CString g_cUserPresentableName;                    // "User Presentable Name"
extern const CString g_cDescription;                            // "Description"
extern const CString g_cObjectImplementationModuleName;         // "Object Implementation Module Name"
extern const CString g_cPropertySheetImplementationModuleName;  // "Property Sheet Implementation Module Name"
extern const CString g_cNormal16x16BitmapIndex;                 // "Normal 16 x16 Bitmap Index"
extern const CString g_cOpen16x16BitmapIndex;                   // "Open 16 x16 Bitmap Index"
extern const CString g_cSelected16x16BitmapIndex;               // "Selected 16 x16 Bitmap Index"
extern const CString g_cChildClasses;                           // "Child Classes"
extern const CString g_cRelationshipClassName;                  // "Relationship Class"
extern const CString g_cRelationships;                          // "Relationships"

class CQuvClass : public CQuvObject {
  QUV_DECLARE_OBJECT_STATICS(CQuvClass)

 public:
  CQuvClass();
  CQuvClass(const CQuvClass&) = delete;
  CQuvClass& operator=(const CQuvClass&) = delete;
  // Releases both library references, then the properties.
  ~CQuvClass() override;

  // Binds the record to the class's implementation; a picture that cannot be had takes
  // defaultImageIndex.
  virtual CQuvError Create(const CQuvProperty& classProperties, CImageList& images, int defaultImageIndex);
  // A record's properties are not changed from outside: both always fail.
  virtual CQuvError SetProperties(const CQuvProperty& properties);
  virtual CQuvError MergeProperties(const CQuvProperty& properties);
  using CQuvObject::MergeProperties;
  using CQuvObject::SetProperties;

  // A new object of the class (null when it cannot be allocated); QUV_FAILURE before a successful
  // Create.
  CQuvError CreateObject(CQuvObject*& object);
  // A new property sheet of the class's sheet class, owned by the caller.
  CQuvError CreateObjectPropertySheet(IQuvObjectPropertySheet*& sheet);

 private:
  friend class CQuvObjectDatabase;

  // The module names the libraries were found by.
  CString m_objectModuleName, m_propertySheetModuleName;
  std::shared_ptr<CQuvLibrary> m_objectModule;
  std::shared_ptr<CQuvLibrary> m_propertySheetModule;
  QuvObjectFactory m_objectFactory = nullptr;
  QuvPropertySheetFactory m_propertySheetFactory = nullptr;
};
