// A bound on recursion through the object database: descriptions that name other objects and
// changes that mark the objects containing them call back into the database, and data whose
// links form a cycle must end in an error, not in a stack overflow.
#pragma once

namespace zarv {

// Counts one level of one kind of recursion on the calling thread for as long as it lives.
class CNestingLevel {
 public:
  CNestingLevel(int& depth, int limit) : m_depth(depth), m_tooDeep(++depth > limit) {}
  ~CNestingLevel() { --m_depth; }
  CNestingLevel(const CNestingLevel&) = delete;
  CNestingLevel& operator=(const CNestingLevel&) = delete;
  bool TooDeep() const { return m_tooDeep; }

 private:
  int& m_depth;
  bool m_tooDeep;
};

// Deeper than any tree the tools build (a .REG value, its key and file, and the conditions of the
// blocks they were read in), far below what the stack can hold.
inline constexpr int kMaxMarkingDepth = 32;
inline constexpr int kMaxDescriptionDepth = 16;

}  // namespace zarv
