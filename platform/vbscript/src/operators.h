// VBScript's operators on values (never references).
#pragma once

#include "ast.h"
#include "internal.h"

namespace plat::vbs {

ScriptVariant arith(BinOp op, const ScriptVariant& a, const ScriptVariant& b);
ScriptVariant concat(const ScriptVariant& a, const ScriptVariant& b);
// Appends in place where target already holds a string.
void appendConcat(ScriptVariant& target, const ScriptVariant& value);
// Eq ... Ge; a literal operand decides how a string meets a number. Gives Boolean or Null.
ScriptVariant compare(BinOp op, const ScriptVariant& a, const ScriptVariant& b, bool aLiteral, bool bLiteral);
ScriptVariant logic(BinOp op, const ScriptVariant& a, const ScriptVariant& b);
bool isSame(const ScriptVariant& a, const ScriptVariant& b);
ScriptVariant negate(const ScriptVariant& a);
ScriptVariant logicalNot(const ScriptVariant& a);
// The truth of an If, While or Until condition: Null counts as False.
bool condition(const ScriptVariant& v);

}  // namespace plat::vbs
