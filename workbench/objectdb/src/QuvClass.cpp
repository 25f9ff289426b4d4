// Class records: binding a class to the libraries that implement it.
#include "quvstore/QuvClass.h"

#include "QuvDatabaseInternal.h"
#include "QuvStoreStringIds.h"

using namespace quvstore::strings;
using quvstore::Failure;
using quvstore::Quoted;

// Binds a class record to the library that makes its objects and the one that makes its property
// sheets. Create does the binding: it checks the properties, loads both libraries, looks up the
// factories, adds three pictures to the caller's image list, and only then fills the members.
// CreateObject and CreateObjectPropertySheet call the stored factories, so they fail until a
// Create has succeeded. The factories point into library code, which must stay loaded as long as
// they may be called.
const CString g_cCQuvClassClassName = "CQuvClass";
const CString g_cClassName = "Class";
const CString g_cKeyAttributes = "Key Attributes";
const CString g_cAttributeName = "Attribute Name";
const CString g_cIsCaseSensitive = "Is Case Sensitive";
const CString g_cPropertySheetClassName = "Property Sheet Class";
// RegisterClass uses this as the bucket count of the class's object table if it is a UINT32 above
// 0; otherwise the table keeps its default of 17.
const CString g_cTableSize = "Table Size";
const CString g_cUserPresentableName = "User Presentable Name";
const CString g_cDescription = "Description";
const CString g_cObjectImplementationModuleName = "Object Implementation Module Name";
const CString g_cPropertySheetImplementationModuleName = "Property Sheet Implementation Module Name";
const CString g_cNormal16x16BitmapIndex = "Normal 16 x16 Bitmap Index";
const CString g_cOpen16x16BitmapIndex = "Open 16 x16 Bitmap Index";
const CString g_cSelected16x16BitmapIndex = "Selected 16 x16 Bitmap Index";
const CString g_cChildClasses = "Child Classes";
const CString g_cRelationshipClassName = "Relationship Class";
const CString g_cRelationships = "Relationships";

QUV_IMPLEMENT_OBJECT_STATICS(CQuvClass, kQuvClassBitmapId, kQuvClassBitmapId, kQuvClassBitmapId)

namespace {

// A required String of the record, or the failure that names it.
CQuvError RequiredString(const CQuvProperty& properties, const CString& name, CString& value) {
  const CQuvProperty* found = properties.GetPropertyPointer(name);
  // An absent property and one of another type give the same failure, and value is then left
  // untouched. An empty string passes.
  if (!found || found->GetType() != QUV_PROPERTY_TYPE_STRING)
    return Failure(LoadStoreString(kMustInclude) + " " + Quoted(name) + " " + LoadStoreString(quvstore::kAttribute));
  value = found->GetString();
  return CQuvError();
}

std::shared_ptr<CQuvLibrary> LoadModule(const CString& name, CQuvError& error) {
  std::shared_ptr<CQuvLibrary> library = CQuvLibrary::Load(name, error);
  if (!library) error = QuvChainError(error, LoadStoreString(kFailedToLoadModule) + " " + Quoted(name));
  return library;
}

QuvExportedFunction LookUp(const CQuvLibrary& library, const CString& moduleName, const CString& exportName,
                           CQuvError& error) {
  // moduleName serves only the error text. Callers test the returned pointer, since error is
  // written only when the lookup fails.
  QuvExportedFunction function = library.GetProcAddress(exportName);
  if (!function)
    error = QuvChainError(QuvErrorFromWin32Error(127, QUV_SYSTEM_ERROR),
                          LoadStoreString(kFailedToGetProcedure) + " " + Quoted(exportName) + " " +
                              LoadStoreString(kInModule) + " " + Quoted(moduleName));
  return function;
}

}  // namespace

CQuvClass::CQuvClass() = default;

CQuvClass::~CQuvClass() {
  // The factories point into the libraries: forget them before letting go.
  m_objectFactory = nullptr;
  m_propertySheetFactory = nullptr;
  // Both pointers may be empty already: BindClassRecord moves them into the object table, which
  // then keeps the libraries loaded.
  m_propertySheetModule.reset();
  m_objectModule.reset();
}

CQuvError CQuvClass::Create(const CQuvProperty& classProperties, CImageList& images, int defaultImageIndex) {
  CQuvError error = CheckObjectLock();
  if (error.IsError()) return error;
  if (classProperties.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST)
    return Failure(kObjectPropertiesNotInExpectedFormat);
  // The picture indexes are added to a copy, because BindClassRecord later keeps the caller's
  // properties, without them, to recognise an identical registration.
  CQuvProperty copy(classProperties);

  CString className, sheetClassName, objectModuleName;
  if ((error = RequiredString(copy, g_cClassName, className)).IsError()) return error;
  if ((error = RequiredString(copy, g_cPropertySheetClassName, sheetClassName)).IsError()) return error;
  if ((error = RequiredString(copy, g_cObjectImplementationModuleName, objectModuleName)).IsError()) return error;
  // The sheet library is optional: if its name is missing or not a String, the object library
  // serves for both.
  CString sheetModuleName = objectModuleName;
  if (const CQuvProperty* sheetModule = copy.GetPropertyPointer(g_cPropertySheetImplementationModuleName);
      sheetModule && sheetModule->GetType() == QUV_PROPERTY_TYPE_STRING)
    sheetModuleName = sheetModule->GetString();

  // Each load is a reference of its own, also when both name one library; a failure below lets
  // go of what this call loaded and leaves the record as it was.
  std::shared_ptr<CQuvLibrary> objectModule = LoadModule(objectModuleName, error);
  if (!objectModule) return error;
  std::shared_ptr<CQuvLibrary> sheetModule = LoadModule(sheetModuleName, error);
  if (!sheetModule) return error;

  // The cast cannot check the signature, so the export must really have the type of
  // QuvObjectFactory.
  auto objectFactory = reinterpret_cast<QuvObjectFactory>(
      LookUp(*objectModule, objectModuleName, QuvExportNameOfFactory(className), error));
  if (!objectFactory) return error;
  auto sheetFactory = reinterpret_cast<QuvPropertySheetFactory>(
      LookUp(*sheetModule, sheetModuleName, QuvExportNameOfFactory(sheetClassName), error));
  if (!sheetFactory) return error;

  struct Picture {
    CString exportName;
    // A reference is enough here, as it is bound to one of the global names, which outlive the
    // array.
    const CString& indexName;
  };
  const Picture pictures[] = {{QuvExportNameOfNormalPicture(className), g_cNormal16x16BitmapIndex},
                              {QuvExportNameOfOpenPicture(className), g_cOpen16x16BitmapIndex},
                              {QuvExportNameOfSelectedPicture(className), g_cSelected16x16BitmapIndex}};
  for (const Picture& picture : pictures) {
    auto getter =
        reinterpret_cast<QuvPictureGetter>(LookUp(*objectModule, objectModuleName, picture.exportName, error));
    // A missing export fails the whole call, whereas a getter that runs and reports an error only
    // costs the class its own picture.
    if (!getter) return error;
    CBitmap bitmap;
    int index = defaultImageIndex;
    if (!getter(bitmap).IsError()) {
      // White is the mask colour, so white pixels are drawn transparent.
      index = images.Add(&bitmap, RGB(255, 255, 255));
      if (index == -1) index = defaultImageIndex;
    }
    // With the default picture at 0 and one picture in the list, three successes store 1, 2 and 3;
    // if the Open getter fails, they are 1, 0 and 2.
    copy.AddProperty(CQuvProperty(picture.indexName, index));
    bitmap.DeleteObject();
  }

  // The base version is named because this class's own SetProperties always refuses. It is the
  // last step that can fail, so the members below are set together or not at all.
  if ((error = CQuvObject::SetProperties(copy)).IsError()) return error;
  m_objectModuleName = std::move(objectModuleName);
  m_propertySheetModuleName = std::move(sheetModuleName);
  m_objectModule = std::move(objectModule);
  m_propertySheetModule = std::move(sheetModule);
  m_objectFactory = objectFactory;
  m_propertySheetFactory = sheetFactory;
  return CQuvError();
}

// The factories and pictures were bound from the stored properties, so replacing these alone would
// leave the two disagreeing.
CQuvError CQuvClass::SetProperties(const CQuvProperty&) { return Failure(kCantSetClassProperties); }

CQuvError CQuvClass::MergeProperties(const CQuvProperty&) { return Failure(kCantMergeClassProperties); }

CQuvError CQuvClass::CreateObject(CQuvObject*& object) {
  object = nullptr;
  if (!m_objectFactory) return Failure(kNotInitialized);
  object = m_objectFactory();
  return CQuvError();
}

CQuvError CQuvClass::CreateObjectPropertySheet(IQuvObjectPropertySheet*& sheet) {
  sheet = nullptr;
  // For a record bound by BindClassRecord, the table's reference keeps the factory's library
  // loaded, not the record.
  if (!m_propertySheetFactory) return Failure(kNotInitialized);
  sheet = m_propertySheetFactory();
  return CQuvError();
}
