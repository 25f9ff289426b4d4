// The object classes: their pictures and their short descriptions.
#include "zarvobjects/ZarvObjects.h"

#include "ZarvNesting.h"
#include "ZarvObjectsInternal.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvPath.h"
#include "zarvobjects/ZarvVocabulary.h"

namespace {

using namespace zarv::strings;

// Gives each object class its bitmap id and composes the short text that describes an object to
// the user. The macro near the end generates each class's constructors, assignment and
// GetShortUserDescription, which evaluates the macro's last argument on every call with
// "properties" bound to the object's own m_properties. Many of these expressions call the helpers
// here, which tell a missing child, null from Child, from one that is merely empty. The two
// dependency texts also look up other objects by key, so describing one object can lead back into
// this code, and a depth count on each thread bounds that.
const CQuvProperty* Child(const CQuvProperty& properties, const CString& name) {
  return properties.GetPropertyPointer(name);
}

// The value of a String child; "" when the child is missing or of another type.
CString TextOf(const CQuvProperty& properties, const CString& name) { return properties.GetString(name); }

CString Quoted(const CString& text) { return "'" + text + "'"; }

// The text comes from the string table of QUVSTORE.DLL, not from this library's own. The static
// keeps the module information from one call to the next.
CString UnknownObject() {
  static CQuvModuleInformation store;
  return QuvStringFromResourceID("QUVSTORE.DLL", store, 317);
}

// The description of the object a key names, as the database gives it: "Unknown" when it holds no
// such object, and also when the descriptions name each other deeper than any real data does.
CString DescriptionOfKeyedObject(const CQuvProperty& key) {
  // The count has to outlive a single call, because the nested calls arrive by way of the database
  // and share no argument. Being per thread, it is not raised by descriptions being made on other
  // threads.
  thread_local int depth = 0;
  zarv::CNestingLevel level(depth, zarv::kMaxDescriptionDepth);
  // With a limit of 16, sixteen nested calls look up their object and the seventeenth answers
  // "Unknown", so two dependencies that name each other still end. The level lowers the count
  // again on this return too.
  if (level.TooDeep()) return UnknownObject();
  // Built only after the depth check, so a refused level does not touch the database.
  CQuvObjectReference reference(key);
  return reference.GetShortUserDescription();
}

// Rule: the prefix and the attribute in single quotes; 'Unknown' without the attribute; the
// prefix alone when the attribute is not a String.
CString PrefixAndQuoted(const char* prefix, const CQuvProperty& properties, const CString& attribute) {
  // The child itself is fetched, not its text, because TextOf answers "" both for a missing child
  // and for one of another type, and the two are described differently here. A name "gwes" after
  // "CE Mod. " gives CE Mod. 'gwes'; without a name it is CE Mod. 'Unknown'.
  const CQuvProperty* child = Child(properties, attribute);
  if (!child) return prefix + Quoted("Unknown");
  if (child->GetType() != QUV_PROPERTY_TYPE_STRING) return prefix;
  return prefix + Quoted(child->GetString());
}

// Rule: the file name with its extension of the path.
CString FileName(const CQuvProperty& properties) {
  return QuvGetFilenameAndExtensionFromPath(TextOf(properties, g_cPath));
}

// Rule: the file name and the quoted path.
CString FileNameAndQuotedPath(const CQuvProperty& properties) {
  // A path "C:\\data\\a.dat" gives a.dat 'C:\\data\\a.dat'. Without a path the text is 'Unknown',
  // and a path that is not a String gives an empty text.
  const CQuvProperty* path = Child(properties, g_cPath);
  if (!path) return Quoted("Unknown");
  if (path->GetType() != QUV_PROPERTY_TYPE_STRING) return CString();
  return QuvGetFilenameAndExtensionFromPath(path->GetString()) + " " + Quoted(path->GetString());
}

// Rule: the name, or the fallback when there is no name.
CString NameOr(const CQuvProperty& properties, const char* fallback) {
  // Only a missing name brings in the fallback: a name that is present but empty stays empty.
  return Child(properties, g_cName) ? TextOf(properties, g_cName) : CString(fallback);
}

// Type and data are joined with nothing between them, so any separator has to be part of the
// type's text. A type "dword:" with data "00000001" under the name "Start" reads Start =
// dword:00000001.
CString RegFileValue(const CQuvProperty& properties) {
  constexpr std::size_t kShownData = 20;
  CString data = TextOf(properties, g_cValueData);
  // Data of 20 characters is shown whole; 21 characters become the first 20 and three dots.
  if (data.size() > kShownData) data = data.substr(0, kShownData) + "...";
  return ".REG File Value '" + TextOf(properties, g_cValueName) + " = " + TextOf(properties, g_cValueType) + data + "'";
}

// A part that is missing is left out, so a dependency with no properties reads Dep. ''. The object
// it refers to is described by its own class, with that text's quotes kept inside these.
CString Dependency(const CQuvProperty& properties) {
  CString text = "Dep. '";
  if (Child(properties, g_cDependencyType)) text += TextOf(properties, g_cDependencyType);
  // Only the first key under the reference is described. The suffix in 0u selects the lookup by
  // index, since the same method also takes a name.
  if (const CQuvProperty* reference = Child(properties, g_cReferenceKey))
    if (const CQuvProperty* key = reference->GetPropertyPointer(0u)) text += " " + DescriptionOfKeyedObject(*key);
  return text + "'";
}

// With type T, left object A and right objects B and C the text is Com. Dep. 'T A || ( B C )'.
// Each object brings its own leading blank.
CString ComplexDependency(const CQuvProperty& properties) {
  CString text = "Com. Dep. '";
  if (Child(properties, g_cDependencyType)) text += TextOf(properties, g_cDependencyType);
  if (const CQuvProperty* left = Child(properties, g_cLeft)) {
    if (const CQuvProperty* key = left->GetPropertyPointer(0u)) text += " " + DescriptionOfKeyedObject(*key);
    text += " || ";
    // Looked up inside the left side's branch, so the right side appears only when there is a left
    // one.
    if (const CQuvProperty* right = Child(properties, g_cRight)) {
      // The parentheses depend on the number of children: a single alternative stands without
      // them.
      const bool several = right->GetCount() > 1;
      if (several) text += "(";
      for (unsigned i = 0; i < right->GetCount(); ++i)
        if (const CQuvProperty* key = right->GetPropertyPointer(i)) text += " " + DescriptionOfKeyedObject(*key);
      if (several) text += " )";
    }
  }
  return text + "'";
}

// A missing path and an empty one are treated alike. The workspace that a newly opened database
// starts with has an empty path and so reads Workspace 'Untitled.zvw'.
CString Workspace(const CQuvProperty& properties) {
  const CString path = TextOf(properties, g_cPath);
  return "Workspace '" + (path.empty() ? CString("Untitled.zvw") : path) + "'";
}

}  // namespace

// clang-format off
#define ZARV_IMPLEMENT_OBJECT_CLASS(C, Base, bitmapId, description)      \
  QUV_IMPLEMENT_OBJECT_STATICS(C, bitmapId, bitmapId, bitmapId)          \
  C::C() = default;                                                      \
  C::C(const C& other) : Base(other) {}                                  \
  C& C::operator=(const C& other) {                                      \
    m_properties = other.m_properties;                                   \
    m_lockOwner = other.m_lockOwner;                                     \
    return *this;                                                        \
  }                                                                      \
  C::~C() = default;                                                     \
  CString C::GetShortUserDescription() {                                 \
    [[maybe_unused]] const CQuvProperty& properties = m_properties;     \
    return description;                                                  \
  }
// clang-format on

ZARV_IMPLEMENT_OBJECT_CLASS(CZarvBibFile, CQuvObject, 3, FileName(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvBibFileFile, CZarvContainedEntry, 4,
                            PrefixAndQuoted(".BIB File Entry ", properties, g_cSourcePath))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCeApplicationComponent, CQuvObject, 35, NameOr(properties, "CE Application Component"))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCeComponent, CQuvObject, 14, PrefixAndQuoted("CE Com. ", properties, g_cName))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCeComponents, CZarvProjectList, 10, ZarvObjectsLoadString(kCeComponents))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCeModule, CQuvObject, 5, PrefixAndQuoted("CE Mod. ", properties, g_cName))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCeModules, CZarvProjectList, 9, ZarvObjectsLoadString(kCeModules))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCePlatforms, CQuvObject, 12, ZarvObjectsLoadString(kCePlatforms))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCesysgenbatFile, CQuvObject, 27, FileName(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvCommon, CQuvObject, 25, CString("Common"))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvComplexDependency, CQuvObject, 34, ComplexDependency(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvDatFile, CQuvObject, 15, FileNameAndQuotedPath(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvDbFile, CQuvObject, 17, FileNameAndQuotedPath(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvDependency, CQuvObject, 33, Dependency(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvDirectory, CQuvObject, 37, NameOr(properties, "Directory"))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvEnvironmentVar, CZarvContainedEntry, 6,
                            PrefixAndQuoted("Env. Var. ", properties, g_cName))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvEnvironmentVars, CQuvObject, 31, CString("CE Environment Variables"))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvEtkGallery, CQuvObject, 7, ZarvObjectsLoadString(kEtk))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvFunction, CQuvObject, 32, PrefixAndQuoted("Func. ", properties, g_cName))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvGallery, CQuvObject, 1, ZarvObjectsLoadString(kGallery))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvLocalGallery, CQuvObject, 8, PrefixAndQuoted("Local Gallery ", properties, g_cPath))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvPlatform, CQuvObject, 28, PrefixAndQuoted("Platform ", properties, g_cName))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvProject, CQuvObject, 29, TextOf(properties, g_cProjectName))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvProjectbatFile, CQuvObject, 36, FileName(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvProjectItems, CQuvObject, 30, CString("Project Items"))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvRegFile, CQuvObject, 20, FileName(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvRegFileKey, CZarvContainedEntry, 21,
                            ".REG File Key '[" + TextOf(properties, g_cPath) + "]'")
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvRegFileValue, CZarvContainedEntry, 22, RegFileValue(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvRemoteGallery, CQuvObject, 11, PrefixAndQuoted("Remote Gallery ", properties, g_cURL))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvStrFile, CQuvObject, 23, FileNameAndQuotedPath(properties))
ZARV_IMPLEMENT_OBJECT_CLASS(CZarvWorkspace, CQuvObject, 2, Workspace(properties))
