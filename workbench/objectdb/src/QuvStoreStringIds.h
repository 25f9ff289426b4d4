// The ids of the object database's string table (module "QUVSTORE.DLL", its texts in
// QuvStoreStrings.cpp): each id a source of the library loads, under one name.
#pragma once

#include "quvutil/QuvTypes.h"

namespace quvstore {
// Being inline, the namespace lets the ids be written as quvstore::kDatabaseNotOpen, while a
// source such as QuvTool.cpp can take in the ids alone with a using directive for
// quvstore::strings.
inline namespace strings {
// The number is the only link between a name and its text in kStrings, so both must change
// together. Numbers 1 to 12 are taken there by the property type texts, found by type code + 1,
// and have no names here.
inline constexpr UINT kFailedToCreateXMLParser = 100;
inline constexpr UINT kUnexpectedErrorSearchingForNextTag = 101;
inline constexpr UINT kUnexpectedEndOfTagAtLine = 102;
inline constexpr UINT kUnknownPropertyType = 103;
// This and the next two are fragments: "Tag at line" and "is missing "Value" attribute" read as
// one message with a line number between them.
inline constexpr UINT kAtLine = 104;
inline constexpr UINT kTagAtLine = 105;
inline constexpr UINT kMissingValueAttribute = 106;
inline constexpr UINT kFailedToConvert = 107;
// The numbers jump from 107 because 108 to 111 hold the endings of "Failed to convert", such as
// "to double"; 113 and 114 are taken as well. Look in kStrings before using a gap for a new id.
inline constexpr UINT kExpectedEndTagAtLine = 112;
// The text has two %u places, the depth limit first and the line second, so formatting it takes
// two unsigned values in that order.
inline constexpr UINT kPropertyListsAreNestedDeeperThan = 115;
inline constexpr UINT kAnd = 119;
inline constexpr UINT kTextTooLongToBeRead = 123;
inline constexpr UINT kTimeAtLineCannotBeWritten = 124;
inline constexpr UINT kObjectPropertiesNotInExpectedFormat = 200;
// Save, RegisterThread and UnregisterThread return this when m_open is false, a test they make
// after taking the Guard.
inline constexpr UINT kDatabaseNotOpen = 300;
inline constexpr UINT kAttribute = 301;
inline constexpr UINT kClassPropertiesMustHave = 302;
inline constexpr UINT kObjectPropertiesAndKeysMustHave = 303;
inline constexpr UINT kObjectOfClass = 304;
inline constexpr UINT kInternalError = 305;
inline constexpr UINT kMustIncludeA = 306;
inline constexpr UINT kClass = 307;
inline constexpr UINT kHasNotBeenRegistered = 308;
inline constexpr UINT kThread = 309;
inline constexpr UINT kObject = 310;
inline constexpr UINT kWasNotFound = 311;
inline constexpr UINT kThreadNotFound = 312;
inline constexpr UINT kClassNotFound = 313;
// CQuvTool::InitInstance also turns a std::bad_alloc from the job into this error, and keeps it as
// the thread's exit error.
inline constexpr UINT kOutOfMemory = 314;
inline constexpr UINT kAlreadyExists = 315;
inline constexpr UINT kHasAlreadyBeenRegistered = 316;
inline constexpr UINT kUnknown = 317;
inline constexpr UINT kObjectLockedBy = 318;
inline constexpr UINT kRelationship = 319;
inline constexpr UINT kMustInclude = 320;
inline constexpr UINT kFailedToLoadModule = 321;
inline constexpr UINT kFailedToGetProcedure = 322;
inline constexpr UINT kInModule = 323;
inline constexpr UINT kCantSetClassProperties = 324;
inline constexpr UINT kCantMergeClassProperties = 325;
// CQuvTool::Create gives this both for a tool that already has a thread and for a std::thread that
// could not start; the system error code passed with it tells them apart.
inline constexpr UINT kFailedToCreateToolThread = 326;
// Returned by CQuvTool::Start when there is no thread, or when its gate was cancelled before it
// opened.
inline constexpr UINT kFailedToResumeToolThread = 327;
inline constexpr UINT kFailedToInitializeClass = 328;
inline constexpr UINT kFailedToCreateThreadTable = 329;
inline constexpr UINT kFailedToCreateRelationshipTable = 330;
inline constexpr UINT kFaildToCreateObject = 331;
inline constexpr UINT kFailedToSetObjectProperties = 332;
inline constexpr UINT kFailedToMergeObjectProperties = 333;
inline constexpr UINT kFailedToLockObject = 334;
inline constexpr UINT kFailedToCreateSheet = 335;
inline constexpr UINT kRelationshipsMustBeOfClass = 336;
inline constexpr UINT kAttributeNamesMustBeStrings = 337;
inline constexpr UINT kFailedToGetRelationshipProperties = 338;
inline constexpr UINT kInvalidRelationshipProperties = 339;
inline constexpr UINT kRelationshipIsMissing = 340;
inline constexpr UINT kRelationshipAttribute = 341;
inline constexpr UINT kIsOfUnexpectedType = 342;
inline constexpr UINT kObjectNotFound = 343;
inline constexpr UINT kCompletedWithErrors = 344;
inline constexpr UINT kNotInitialized = 345;
inline constexpr UINT kFailedToCreatePipe = 346;
inline constexpr UINT kFailedToCreateProcess = 347;
inline constexpr UINT kFailedToGetExitCode = 348;
inline constexpr UINT kFailedToPeek = 349;
inline constexpr UINT kFailedToRead = 350;
inline constexpr UINT kFailedToDeleteAllChildren = 351;
inline constexpr UINT kInvalidClassProperties = 354;
inline constexpr UINT kClassMissing = 355;
inline constexpr UINT kRelationshipKeyMissing = 356;
inline constexpr UINT kClassDoesNotSupport = 357;
inline constexpr UINT kSimilarObject = 363;
inline constexpr UINT kSelectDifferentKey = 364;
inline constexpr UINT kFailedToUpdate = 365;
inline constexpr UINT kUserCancelled = 366;
inline constexpr UINT kFailedToWrite = 367;
}  // namespace strings
}  // namespace quvstore
