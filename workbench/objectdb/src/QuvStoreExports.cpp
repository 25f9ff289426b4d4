// The classes of this library that class records bind: the built-in thread and relationship
// classes above all, which the database registers under this library's module name.
#include "quvstore/QuvClass.h"
#include "quvstore/QuvPlugin.h"

QUV_BEGIN_MODULE_EXPORTS
QUV_EXPORT_OBJECT_CLASS(CQuvObject)
QUV_EXPORT_OBJECT_CLASS(CQuvClass)
QUV_EXPORT_OBJECT_CLASS(CQuvThread)
QUV_EXPORT_OBJECT_CLASS(CQuvRelationship)
QUV_END_MODULE_EXPORTS
