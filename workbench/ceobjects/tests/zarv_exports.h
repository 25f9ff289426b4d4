// The library's entry table as a class record finds it: the table the library itself defines
// (the object database library defines one of its own under the same name).
#pragma once

#include <dlfcn.h>

#include "quvstore/QuvPlugin.h"

inline const QuvExportTable* ZarvEntryTable() {
  static const QuvExportTable* table = [] {
    void* library = ::dlopen("libZarvobjects.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return static_cast<const QuvExportTable*>(nullptr);
    auto entry = reinterpret_cast<QuvModuleExportsFunction>(::dlsym(library, kQuvModuleExportsEntry));
    ::dlclose(library);
    return entry ? entry() : nullptr;
  }();
  return table;
}

// The function the table lists under that exported name, or null.
inline QuvExportedFunction ZarvExported(const CString& name) {
  const QuvExportTable* table = ZarvEntryTable();
  if (!table) return nullptr;
  for (std::size_t i = 0; i < table->count; ++i)
    if (name == table->entries[i].name) return table->entries[i].function;
  return nullptr;
}

inline QuvObjectFactory ZarvObjectFactory(const CString& className) {
  return reinterpret_cast<QuvObjectFactory>(ZarvExported(QuvExportNameOfFactory(className)));
}
