// The library's own pictures: the default picture of the image list and the pictures of the
// class records, plain objects, threads and relationships.
#include "QuvDatabaseInternal.h"
#include "quvstore/QuvBitmap.h"

namespace {

// Listed twice in kBitmaps, under the class id and the object id, so an edit here changes both
// pictures. The bound of 16 keeps a seventeenth row from compiling, but a missing row would become
// a null pointer, and the compiler does not check that a row has 16 characters.
const char* const kCube[16] = {
    "FFFFFFFFFFFFFFFF",
    "FFFFF0000000000F",
    "FFFF07777777700F",
    "FFF077777777080F",
    "FF0777777770880F",
    "F00000000008880F",
    "F07777777708880F",
    "F07777777708880F",
    "F07777777708880F",
    "F07777777708880F",
    "F07777777708880F",
    "F0777777770880FF",
    "F077777777080FFF",
    "F07777777700FFFF",
    "F0000000000FFFFF",
    "FFFFFFFFFFFFFFFF",
};
const char* const kThread[16] = {
    "FFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFF",
    "FFF0000000000FFF",
    "FFFF04444440FFFF",
    "FFFF0CCCCCC0FFFF",
    "FFFF04444440FFFF",
    "FFFF0CCCCCC0FFFF",
    "FFFF0444444CCCCF",
    "FFFF0CCCCCC0FFCF",
    "FFFF04444440FFFC",
    "FFFF0CCCCCC0FFFF",
    "FFFF04444440FFFF",
    "FFFF0CCCCCC0FFFF",
    "FFF0000000000FFF",
    "FFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFF",
};
const char* const kRelationship[16] = {
    "FFFFFFFFFFFFFFFF",
    "F00000FFFFFFFFFF",
    "F07770FFFFFFFFFF",
    "F07770FFFFFFFFFF",
    "F07770FFFFFFFFFF",
    "F00000FFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFF00000F",
    "FFF0FFFFFF07770F",
    "FFF000000007770F",
    "FFFFFFFFFF07770F",
    "FFFFFFFFFF00000F",
    "FFFFFFFFFFFFFFFF",
};
// Equal to kRelationship cell for cell, except that the 7s filling the two boxes are E here (rows
// 2 to 4 and 11 to 13, counted from 0). A change to the outline belongs in both arrays if they are
// to stay aligned.
const char* const kRelationshipOpen[16] = {
    "FFFFFFFFFFFFFFFF",
    "F00000FFFFFFFFFF",
    "F0EEE0FFFFFFFFFF",
    "F0EEE0FFFFFFFFFF",
    "F0EEE0FFFFFFFFFF",
    "F00000FFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFFFFFFFF",
    "FFF0FFFFFF00000F",
    "FFF0FFFFFF0EEE0F",
    "FFF00000000EEE0F",
    "FFFFFFFFFF0EEE0F",
    "FFFFFFFFFF00000F",
    "FFFFFFFFFFFFFFFF",
};
const char* const kDefault[16] = {
    "FFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFF",
    "FF8F8F8F8F8F88FF",
    "FFFFFFFFFFFFFFFF",
    "FF8FFFF00FFFF8FF",
    "FFFFFF0FF0FFFFFF",
    "FF8FFFFFF0FFF8FF",
    "FFFFFFFF0FFFFFFF",
    "FF8FFFF0FFFFF8FF",
    "FFFFFFF0FFFFFFFF",
    "FF8FFFFFFFFFF8FF",
    "FFFFFFF0FFFFFFFF",
    "FF8FFFFFFFFFF8FF",
    "FF8F8F8F8F8F8FFF",
    "FFFFFFFFFFFFFFFF",
    "FFFFFFFFFFFFFFFF",
};

// Width and height are written by hand, so they must be kept in step with the arrays above.
const QuvBitmapResource kBitmaps[] = {
    {kQuvDefaultBitmapId, 16, 16, kDefault},
    {kQuvClassBitmapId, 16, 16, kCube},
    {kQuvThreadBitmapId, 16, 16, kThread},
    {kQuvObjectBitmapId, 16, 16, kCube},
    {kQuvRelationshipBitmapId, 16, 16, kRelationship},
    {kQuvRelationshipOpenBitmapId, 16, 16, kRelationshipOpen},
};

// Nothing names this object again, so it acts through its construction. It stands after kBitmaps
// because objects of one source file are initialised in order of definition; the count follows the
// array, here 6.
const CQuvBitmapTable kTable(kQuvStoreModuleName, kBitmaps, sizeof kBitmaps / sizeof kBitmaps[0]);

}  // namespace
