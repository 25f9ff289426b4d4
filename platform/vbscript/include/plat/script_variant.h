// Values of the VBScript engine and the dispatch interface of host objects.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class ScriptObject;
class ScriptArray;

// Variant subtypes, numbered as VarType reports them.
enum class ScriptType : std::uint16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,   // 16-bit
  Long = 3,      // 32-bit
  Double = 5,
  Date = 7,      // days since 30 December 1899, the fraction being the time of day
  String = 8,    // 8-bit text
  Object = 9,    // a host object, or Nothing
  Boolean = 11,
  Array = 0x200C,  // array of variants
};

// A run-time error as a script sees it (Err.Number, Err.Description, Err.Source). Host objects throw
// it to fail a call; the engine throws it from conversions.
class ScriptException : public std::runtime_error {
 public:
  static constexpr std::int32_t kInvalidCall = 5;
  static constexpr std::int32_t kOverflow = 6;
  static constexpr std::int32_t kOutOfMemory = 7;
  static constexpr std::int32_t kSubscriptOutOfRange = 9;
  static constexpr std::int32_t kArrayLocked = 10;
  static constexpr std::int32_t kDivisionByZero = 11;
  static constexpr std::int32_t kTypeMismatch = 13;
  static constexpr std::int32_t kOutOfStackSpace = 28;
  static constexpr std::int32_t kObjectNotSet = 91;
  static constexpr std::int32_t kForNotInitialized = 92;
  static constexpr std::int32_t kInvalidUseOfNull = 94;
  static constexpr std::int32_t kObjectRequired = 424;
  static constexpr std::int32_t kCannotCreateObject = 429;
  static constexpr std::int32_t kNotSupported = 438;
  static constexpr std::int32_t kWrongArgumentCount = 450;
  static constexpr std::int32_t kNotACollection = 451;
  static constexpr std::int32_t kVariableUndefined = 500;
  static constexpr std::int32_t kIllegalAssignment = 501;
  static constexpr std::int32_t kUnspecified = static_cast<std::int32_t>(0x80004005u);

  // The standard description of the number.
  explicit ScriptException(std::int32_t number);
  // An empty source stands for "VBScript runtime error".
  ScriptException(std::int32_t number, std::string description, std::string source = {});

  std::int32_t number() const { return number_; }
  const std::string& description() const { return description_; }
  const std::string& source() const { return source_; }

 private:
  std::int32_t number_;
  std::string description_;
  std::string source_;
};

// The engine's own description of a run-time or compilation error number ("Division by zero");
// "Unknown runtime error" for numbers it does not know.
std::string_view scriptErrorDescription(std::int32_t number);

// A VBScript Variant. Copies of an array share its elements until one of them is changed.
class ScriptVariant {
 public:
  ScriptVariant() noexcept : type_(ScriptType::Empty), l_(0) {}
  // Plain values (numbers, dates, Booleans, Empty, Null) are copied inline.
  ScriptVariant(const ScriptVariant& other) : type_(ScriptType::Empty) {
    if (other.isPlain()) {
      copyBits(other);
    } else {
      copyFrom(other);
    }
  }
  ScriptVariant(ScriptVariant&& other) noexcept : type_(ScriptType::Empty) {
    if (other.isPlain()) {
      copyBits(other);
      other.type_ = ScriptType::Empty;
    } else {
      moveFrom(other);
    }
  }
  ScriptVariant& operator=(const ScriptVariant& other) {
    if (isPlain() && other.isPlain()) {
      copyBits(other);
      return *this;
    }
    return assignSlow(other);
  }
  ScriptVariant& operator=(ScriptVariant&& other) noexcept {
    if (isPlain() && other.isPlain()) {
      copyBits(other);
      other.type_ = ScriptType::Empty;
      return *this;
    }
    return moveAssignSlow(other);
  }
  ~ScriptVariant() {
    if (!isPlain()) destroy();
  }

  static ScriptVariant null();
  static ScriptVariant fromBool(bool value);
  static ScriptVariant fromInteger(std::int16_t value);
  static ScriptVariant fromLong(std::int32_t value);
  static ScriptVariant fromDouble(double value);
  static ScriptVariant fromDate(double value);
  static ScriptVariant fromString(std::string value);
  // A null pointer gives Nothing.
  static ScriptVariant fromObject(std::shared_ptr<ScriptObject> object);
  static ScriptVariant nothing() { return fromObject(nullptr); }
  static ScriptVariant fromArray(std::shared_ptr<ScriptArray> array);

  ScriptType type() const { return type_; }
  bool isEmpty() const { return type_ == ScriptType::Empty; }
  bool isNull() const { return type_ == ScriptType::Null; }
  bool isString() const { return type_ == ScriptType::String; }
  bool isObject() const { return type_ == ScriptType::Object; }
  bool isNothing() const { return type_ == ScriptType::Object && !o_; }
  bool isArray() const { return type_ == ScriptType::Array; }

  // The stored value; only valid for the matching subtype.
  bool boolValue() const { return b_; }
  std::int32_t intValue() const { return l_; }     // Integer or Long
  double doubleValue() const { return d_; }        // Double or Date
  const std::string& stringValue() const { return s_; }
  const std::shared_ptr<ScriptObject>& objectValue() const { return o_; }
  const ScriptArray& arrayValue() const { return *a_; }

  // VBScript's conversions (CBool, CInt, CLng, CDbl, CDate, CStr); they throw ScriptException
  // (Type mismatch, Overflow, Invalid use of Null). An object converts through its default member.
  bool toBool() const;
  std::int16_t toInteger() const;
  std::int32_t toLong() const;
  double toDouble() const;
  double toDate() const;
  std::string toString() const;

 private:
  friend struct ScriptVariantAccess;
  // By-reference slots inside the engine, never seen by scripts or hosts: to a variable (a plain
  // pointer) and to an array element (which keeps the array alive and locked).
  static constexpr ScriptType kReference = static_cast<ScriptType>(0x4000);
  static constexpr ScriptType kElementReference = static_cast<ScriptType>(0x4001);
  struct Reference {
    ScriptVariant* target;
    std::shared_ptr<ScriptArray> hold;  // the array whose element is referenced, kept locked
  };

  bool isPlain() const {
    return type_ != ScriptType::String && type_ != ScriptType::Object && type_ != ScriptType::Array &&
           type_ != kElementReference;
  }
  void copyBits(const ScriptVariant& other) noexcept {
    type_ = other.type_;
    std::memcpy(static_cast<void*>(&d_), &other.d_, sizeof d_);
  }
  void destroy() noexcept;
  void copyFrom(const ScriptVariant& other);
  void moveFrom(ScriptVariant& other) noexcept;
  ScriptVariant& assignSlow(const ScriptVariant& other);
  ScriptVariant& moveAssignSlow(ScriptVariant& other) noexcept;

  ScriptType type_;
  union {
    bool b_;
    std::int32_t l_;
    double d_;
    std::string s_;
    std::shared_ptr<ScriptObject> o_;
    std::shared_ptr<ScriptArray> a_;
    ScriptVariant* p_;
    Reference r_;
  };
};

// An array with lower bounds 0; elements are stored with the first index varying fastest.
class ScriptArray {
 public:
  ScriptArray() = default;
  // A one-dimensional array holding the values.
  explicit ScriptArray(std::vector<ScriptVariant> values);

  // Number of dimensions; 0 for an array that was declared dynamic and never sized.
  std::size_t dimensions() const { return upper_.size(); }
  std::int32_t upperBound(std::size_t dimension) const { return upper_[dimension]; }
  const std::vector<ScriptVariant>& elements() const { return elements_; }

 private:
  friend struct ScriptVariantAccess;
  friend class ScriptVariant;
  std::vector<std::int32_t> upper_;
  std::vector<ScriptVariant> elements_;
  int locks_ = 0;        // by-reference element slots alive
  bool fixed_ = false;   // declared with its size (Dim a(3)): ReDim refused
};

// How a host object's member is reached.
enum class InvokeKind : unsigned {
  Method = 1,         // a call statement: obj.Name args, Call obj.Name(args)
  PropertyGet = 2,
  MethodOrGet = 3,    // a value in an expression: obj.Name, obj.Name(args)
  PropertyPut = 4,    // obj.Name(args) = value; the value is the last argument
};
inline bool allows(InvokeKind kind, InvokeKind what) {
  return (static_cast<unsigned>(kind) & static_cast<unsigned>(what)) != 0;
}

// One argument of a call to a host object. For a by-reference argument (a variable or an array
// element of the caller) value is the caller's own variable, so that assigning to it writes back;
// otherwise it is a temporary.
struct ScriptArg {
  ScriptVariant* value;
  bool byRef;
};

// A host object as the script sees it: members found by name (ignoring case) and invoked by id.
class ScriptObject {
 public:
  // The member used when the object stands where a value is needed.
  static constexpr std::int32_t kDefaultMember = 0;

  virtual ~ScriptObject() = default;
  // The id of the member, compared ignoring case; nothing when there is no such member.
  virtual std::optional<std::int32_t> memberId(std::string_view name) const = 0;
  // Throws ScriptException to fail the call (438 for a member or kind it does not support).
  virtual ScriptVariant invoke(std::int32_t id, InvokeKind kind, std::span<ScriptArg> args) = 0;
  // What TypeName answers for the object.
  virtual std::string typeName() const { return "Object"; }
};

}  // namespace plat
