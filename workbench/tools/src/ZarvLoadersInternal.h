// What the loaders and the build tools share inside the library: the check of names that become
// paths or command words, and the private temporary file of an environment dump.
#pragma once

#include "ZarvToolsInternal.h"

// One plain folder name: letters, digits, '_', '.' and '-', not "." or "..".
bool ZarvIsPlainFolderName(const CString& name);
// QUV_FAILURE unless the value is one plain folder name: names of projects, CPU types, CPUs and
// platforms become paths and command words. what is the text naming the value (kProjectNameText
// ... kPlatformText); the message names the project too.
CQuvError ZarvCheckFolderName(UINT what, const CString& value, const CString& projectName);

// An empty file of a name no one else has, readable and writable by its owner only, in the
// temporary folder: the interpreter's SET writes the environment into it. QUV_FAILURE with text
// kFailedToCreateTemporaryFile chained when it cannot be made.
CQuvError ZarvCreatePrivateTemporaryFile(CString& path);
// Why a run of the build tree's batch files failed: the text ended (kWinceBatEndedWith ...,
// formatted with the error level) and what they wrote to their error output, kept in the file at
// saidPath, so that the user reads the batch file's own message and not the command line.
CString ZarvRunFailure(UINT ended, DWORD exitCode, const CString& saidPath);

// The folder of the kit's libraries of its first processor: R\PUBLIC\COMMON\OAK\LIB, its first
// processor type, its first processor, each the first the listing gives. QUV_FAILURE with text
// kLibDirectoryIsEmpty naming the folder that has no subfolder.
CQuvError ZarvFirstCpuDirectory(const CString& winceRoot, CString& directory);

// The user aborted while a dialog was open: QUV_ABORTED "User abort.".
CQuvError ZarvUserAbort();

// An unnamed property list of the children, as object properties and keys are written.
inline CQuvProperty ZarvPropertyList(std::initializer_list<CQuvProperty> children) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}
