// The object classes of the CE build concepts. The object database creates and reaches them only
// through their class records (bound by the exported names of their statics) and the virtual
// operations of CQuvObject: each gives its tree picture and a one-line description of an object
// built from its properties, and six pass a change on to the objects that contain them.
#pragma once

#include "quvstore/QuvObject.h"

// Declares an object class of this library: the statics, the copying of CQuvObject, and the
// description.
#define ZARV_DECLARE_OBJECT_CLASS_BODY(C) \
  QUV_DECLARE_OBJECT_STATICS(C)           \
                                          \
 public:                                  \
  C();                                    \
  C(const C& other);                      \
  C& operator=(const C& other);           \
  ~C() override;                          \
  CString GetShortUserDescription() override;

#define ZARV_DECLARE_OBJECT_CLASS(C)  \
  class C : public CQuvObject {       \
    ZARV_DECLARE_OBJECT_CLASS_BODY(C) \
  };

// Entries written into a file (.BIB entries, environment variables, .REG keys and values): a
// change marks every object that contains them modified, and a marked entry passes the marks it is
// handed on to its own containers.
class CZarvContainedEntry : public CQuvObject {
 protected:
  CZarvContainedEntry() = default;
  CZarvContainedEntry(const CZarvContainedEntry&) = default;
  CQuvError OnChange(Change& change) override;

 private:
  CQuvError MarkContainers();
};

// The module and component lists of a project: they keep no "Modified" of their own and pass it on
// to the project's CESYSGEN.BAT object, the file their lists are written into.
class CZarvProjectList : public CQuvObject {
 protected:
  CZarvProjectList() = default;
  CZarvProjectList(const CZarvProjectList&) = default;
  CQuvError OnChange(Change& change) override;

 private:
  CQuvError MarkCesysgenbatFile();
  // The key of the CESYSGEN.BAT object of the project last marked, kept: a list passes its mark on
  // for every module or component it gains.
  CQuvProperty m_cesysgenbatKey;
};

#define ZARV_DECLARE_DERIVED_OBJECT_CLASS(C, Base) \
  class C : public Base {                          \
    ZARV_DECLARE_OBJECT_CLASS_BODY(C)              \
  };

ZARV_DECLARE_OBJECT_CLASS(CZarvBibFile)
ZARV_DECLARE_DERIVED_OBJECT_CLASS(CZarvBibFileFile, CZarvContainedEntry)
ZARV_DECLARE_OBJECT_CLASS(CZarvCeApplicationComponent)
ZARV_DECLARE_OBJECT_CLASS(CZarvCeComponent)
ZARV_DECLARE_DERIVED_OBJECT_CLASS(CZarvCeComponents, CZarvProjectList)
ZARV_DECLARE_OBJECT_CLASS(CZarvCeModule)
ZARV_DECLARE_DERIVED_OBJECT_CLASS(CZarvCeModules, CZarvProjectList)
ZARV_DECLARE_OBJECT_CLASS(CZarvCePlatforms)
ZARV_DECLARE_OBJECT_CLASS(CZarvCesysgenbatFile)
ZARV_DECLARE_OBJECT_CLASS(CZarvCommon)
ZARV_DECLARE_OBJECT_CLASS(CZarvComplexDependency)
ZARV_DECLARE_OBJECT_CLASS(CZarvDatFile)
ZARV_DECLARE_OBJECT_CLASS(CZarvDbFile)
ZARV_DECLARE_OBJECT_CLASS(CZarvDependency)
ZARV_DECLARE_OBJECT_CLASS(CZarvDirectory)
ZARV_DECLARE_DERIVED_OBJECT_CLASS(CZarvEnvironmentVar, CZarvContainedEntry)
ZARV_DECLARE_OBJECT_CLASS(CZarvEnvironmentVars)
ZARV_DECLARE_OBJECT_CLASS(CZarvEtkGallery)
ZARV_DECLARE_OBJECT_CLASS(CZarvFunction)
ZARV_DECLARE_OBJECT_CLASS(CZarvGallery)
ZARV_DECLARE_OBJECT_CLASS(CZarvLocalGallery)
ZARV_DECLARE_OBJECT_CLASS(CZarvPlatform)
ZARV_DECLARE_OBJECT_CLASS(CZarvProject)
ZARV_DECLARE_OBJECT_CLASS(CZarvProjectbatFile)
ZARV_DECLARE_OBJECT_CLASS(CZarvProjectItems)
ZARV_DECLARE_OBJECT_CLASS(CZarvRegFile)
ZARV_DECLARE_DERIVED_OBJECT_CLASS(CZarvRegFileKey, CZarvContainedEntry)
ZARV_DECLARE_DERIVED_OBJECT_CLASS(CZarvRegFileValue, CZarvContainedEntry)
ZARV_DECLARE_OBJECT_CLASS(CZarvRemoteGallery)
ZARV_DECLARE_OBJECT_CLASS(CZarvStrFile)
ZARV_DECLARE_OBJECT_CLASS(CZarvWorkspace)
