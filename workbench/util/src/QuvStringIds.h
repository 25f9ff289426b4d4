// The ids of the utility library's string table (module "QUVUTIL.DLL", its texts in QuvStrings.cpp):
// each id a source of the library loads, under one name.
#pragma once

#include "quvutil/QuvTypes.h"

namespace quv::strings {
// The number is what QuvLoadUtilString is given, so it has to agree with the string table; the
// name serves the code only.
inline constexpr UINT kCouldNotLoadString = 1;
inline constexpr UINT kUnknownCOMErrorOccured = 2;
inline constexpr UINT kErrorWas = 4;
// Reported when Create is called on a file tokenizer that still holds a file.
inline constexpr UINT kFileAlreadyOpen = 100;
// Holds no path: the caller appends the path and the punctuation around it.
inline constexpr UINT kFailedToOpen = 101;
// Follows the path in its message. The file tokenizer reports it from 4 GiB on, where a size no
// longer fits into 32 bits.
inline constexpr UINT kFileTooBigToParse = 103;
// Joins two failures into one message when a file tokenizer is closed; the caller adds the blanks
// around it.
inline constexpr UINT kAnd = 107;
// Reported with QUV_END_OF_DATA by the file tokenizer; the tokenizer over a buffer pairs the same
// code with kEndOfStringWasReached.
inline constexpr UINT kEndOfFileWasReached = 110;
inline constexpr UINT kStackEmpty = 111;
inline constexpr UINT kEndOfStringWasReached = 113;
// Goes with the code QUV_OUT_OF_MEMORY, so a caller sees a null argument under that code.
inline constexpr UINT kUnexpectedNullParameter = 114;
inline constexpr UINT kFailedToSetFileAttributes = 200;
inline constexpr UINT kFailedToFindFilesWithSearch = 202;
inline constexpr UINT kFailedToDeleteFile = 203;
inline constexpr UINT kFailedToRemoveDirectory = 204;
inline constexpr UINT kFailedGetTemporaryDirectoryFromOperating = 205;
inline constexpr UINT kFailedToCreateTemporaryFile = 206;
inline constexpr UINT kFailedToCopy = 207;
inline constexpr UINT kTo = 208;
inline constexpr UINT kFailedToCreateDirectory = 209;
inline constexpr UINT kFailedToMove = 210;
inline constexpr UINT kTargetDirectoryLiesInsideSourceDirectory = 211;
inline constexpr UINT kFileNotFound = 300;
inline constexpr UINT kPathNotFound = 301;
inline constexpr UINT kAccessDenied = 302;
inline constexpr UINT kOutOfMemory = 303;
inline constexpr UINT kDLLNotFound = 304;
inline constexpr UINT kSharingViolation = 305;
inline constexpr UINT kAssociationIncomplete = 306;
inline constexpr UINT kDDETimeout = 307;
inline constexpr UINT kDDEFailed = 308;
inline constexpr UINT kDDEBusy = 309;
inline constexpr UINT kThereNoAssociationForFileType = 310;
inline constexpr UINT kSystemOutOfMemoryOrResources = 311;
inline constexpr UINT kOperatingSystemCannotRunExecutable = 312;
inline constexpr UINT kMessageForMessageIDNotFound = 313;
inline constexpr UINT kWrongDisketteInDrive = 314;
inline constexpr UINT kInsertDisketteInDrive = 315;
inline constexpr UINT kShellDirectoryBrowserWasNotAvailable = 516;
inline constexpr UINT kFILELINE = 518;
inline constexpr UINT kNotEnoughSystemMemoryLeftTo = 519;
// Serves as a format string with one string argument, the name of the DLL, so the text must suit
// exactly that argument.
inline constexpr UINT kDLLCouldNotBeFound = 525;
inline constexpr UINT kFailedToCreateTokenizer = 600;
inline constexpr UINT kUnexpectedEndOfData = 601;
inline constexpr UINT kUnexpectedEndOfTag = 603;
inline constexpr UINT kUnexpectedToken = 604;
inline constexpr UINT kAtLine = 605;
inline constexpr UINT kInvalidInternalState = 606;
inline constexpr UINT kUnrecognizedXMLString = 607;
inline constexpr UINT kFailedToParse = 608;
inline constexpr UINT kFailedToOpenClipboard = 700;
inline constexpr UINT kFailedToEmptyClipboard = 701;
inline constexpr UINT kFailedToSetClipboardData = 704;
inline constexpr UINT kFailedToGetClipboardData = 708;
inline constexpr UINT kFailedToWriteTo = 709;
}  // namespace quv::strings
