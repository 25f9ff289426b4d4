// A few values found last, for look-ups that come in runs of the same few (an import asks for a
// few classes by turns, links name the same few relationships, keys fold the same few paths): the
// ones used last are looked at first, and a new one takes the place of the one used longest ago.
// The values stay in their slots, so that a pointer to one stands until the next Add; only the
// order in which the slots are looked at changes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

template <class T, std::size_t N = 4>
class QuvSmallCache {
  static_assert(N > 0 && N <= 255, "slots are ordered by byte-sized numbers");

 public:
  // The value used last among those match answers true for, made the one used last; null when
  // none does.
  template <class Match>
  T* Find(Match&& match) {
    for (std::size_t i = 0; i < m_used; ++i) {
      T& value = m_slots[m_order[i]];
      if (match(value)) {
        Promote(i);
        return &value;
      }
    }
    return nullptr;
  }
  // The slot of a new value, made the one used last: an empty one while there is one, else the
  // one used longest ago, whose old value the caller overwrites.
  T& Add() {
    const std::size_t i = m_used < N ? m_used++ : N - 1;
    Promote(i);
    return m_slots[m_order[0]];
  }
  // Forgets every value (and lets go of what they hold).
  void Clear() {
    m_slots = {};
    m_used = 0;
  }

 private:
  // The slot at place i of the order moves to the front, the ones before it one place back.
  void Promote(std::size_t i) {
    if (i >= N) return;  // never so; told to the optimiser, which cannot see it
    const std::uint8_t slot = m_order[i];
    for (; i > 0; --i) m_order[i] = m_order[i - 1];
    m_order[0] = slot;
  }
  static constexpr std::array<std::uint8_t, N> Identity() {
    std::array<std::uint8_t, N> order{};
    for (std::size_t i = 0; i < N; ++i) order[i] = static_cast<std::uint8_t>(i);
    return order;
  }

  std::array<T, N> m_slots{};
  std::array<std::uint8_t, N> m_order = Identity();
  std::size_t m_used = 0;
};
