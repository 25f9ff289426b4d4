// Pieces the tools of the library share and the workbench does not see: the string loader, the
// object-graph lookups, the build parameters and the messages of the parsers.
#pragma once

#include "ZarvToolsStringIds.h"
#include "plat/text.h"
#include "quvstore/QuvObjectReference.h"
#include "quvstore/QuvTool.h"
#include "quvutil/QuvMessages.h"

// The library's own file name: the module of its string table.
inline constexpr const char* kZarvToolsModuleName = "ZARVTOOLS.DLL";

extern CQuvModuleInformation g_ZarvToolsModuleInformation;

// Every message and tool name of the library comes through here.
CString ZarvLoadToolString(UINT id);

// ---- object graph

// The first child (parent) over the relationship whose "Class" is exactly className; QUV_FAILURE
// without a message when there is none.
CQuvError ZarvGetChildObject(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey,
                             const CString& className, CQuvProperty& childKey);
CQuvError ZarvGetParentObject(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey,
                              const CString& className, CQuvProperty& parentKey);
// Adds every such child key to keys, which is not emptied first.
CQuvError ZarvGetChildObjects(const CQuvProperty& objectKey, const CQuvProperty& relationshipKey,
                              const CString& className, CQuvProperty& keys);

// The String value of the named child of the list, else "".
CString ZarvGetStringProperty(const CQuvProperty& properties, const CString& name);

// ---- a project's build environment

// The WINCE root and the project's CPU type ("X" lowered: x86), CPU (lowered when it begins with
// "I": i486), name and platform. Each value but the root must be one plain folder name and the
// root must fit unquoted on a command line; otherwise QUV_FAILURE with a message. Values filled before
// a failure keep them. The project is read from the database given (null: the process database).
CQuvError ZarvGetProjectBuildParameters(const CQuvProperty& projectKey, CString& winceRoot, CString& cpuType,
                                        CString& cpu, CString& projectName, CString& platform,
                                        CQuvObjectDatabase* database = nullptr);
// "R\PUBLIC\COMMON\OAK\MISC\WINCE.BAT x86 i486 CE P Q": the command that sets up the
// project's build environment, which each tool wraps in its own command line.
CString ZarvWinceBatCommandLine(const CString& winceRoot, const CString& cpuType, const CString& cpu,
                                const CString& projectName, const CString& platform);

// ---- parsing

// The text without blanks, tabs and line ends at either end.
CString ZarvTrim(const CString& text);

// ---- messages

// A message of the library's parsers: QUV_FAILURE and the text.
CQuvError ZarvParseFailure(const CString& text);
// "Unexpected token T at line N." and, when given, a blank and what was expected.
CQuvError ZarvUnexpectedToken(const CString& token, UINT line, const CString& expected = CString());
// "Unexpected end of line at line N. " and what was expected, if anything.
CQuvError ZarvUnexpectedEndOfLine(UINT line, const CString& expected = CString());
// "Unexpected end of file at line N."
CQuvError ZarvUnexpectedEndOfFile(UINT line);
// "Unexpected ENDIF at line N."
CQuvError ZarvUnexpectedEndif(UINT line);
// "Expected 'A' or 'B' or 'C'": the words a parser would have taken where it met another.
CString ZarvExpectedOneOf(const std::vector<const char*>& words);
// The condition lines' messages: "... Expected 'IF'." (or the keywords given), "... Expected 'op'
// or end of line." (or 'op1' or 'op2' ...), "... Expected environment variable."
CQuvError ZarvExpectedKeyword(const CString& token, UINT line, const std::vector<const char*>& keywords);
CQuvError ZarvExpectedOperatorOrEndOfLine(const CString& token, UINT line, const std::vector<const char*>& operators);
CQuvError ZarvExpectedEnvironmentVariable(UINT line);
// The import of the files the user chose: "Failed to import file", the path and "." before the
// first failure.
CString ZarvFailedToImportFile(const CString& path);
// QUV_ABORTED, "The user aborted the import."
CQuvError ZarvImportAborted();
// Whether a token is the one character c. The parsers ask it of nearly every token they read, so it
// is told by the size and the byte rather than by comparing with a literal.
inline bool ZarvIsChar(const CString& token, char c) { return token.size() == 1 && token[0] == c; }
// Whether a token is a space or a tab, which the parsers pass over.
inline bool ZarvIsBlank(const CString& token) { return ZarvIsChar(token, ' ') || ZarvIsChar(token, '\t'); }
// Whether a token ends a line, as an LF or a CR.
inline bool ZarvIsLineEnd(const CString& token) { return ZarvIsChar(token, '\n') || ZarvIsChar(token, '\r'); }
// The text as the file helpers quote a path or name.
inline CString ZarvQuoted(const CString& text) { return "\"" + text + "\""; }
// Marks the object of a file of the tree with why its load did not read the whole file (empty:
// it did, or the file was since written whole from the object); no save replaces such a file
// without asking.
CQuvError ZarvMarkLoadIncomplete(const CQuvProperty& fileKey, const CString& why);
