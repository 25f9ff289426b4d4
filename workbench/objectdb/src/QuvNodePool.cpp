// The nodes of property trees: each thread keeps the nodes it frees for the next ones it makes, as
// trees are copied and dropped in bursts of thousands of small nodes that the allocator serves
// slowly. A node freed on another thread than the one that made it joins that thread's list.
#include <cstddef>
#include <new>

#include "quvstore/QuvProperty.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUV_NODES_FROM_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUV_NODES_FROM_ALLOCATOR 1
#endif
#endif

namespace {

#ifndef QUV_NODES_FROM_ALLOCATOR

// Enough for the burst of copying a list of some ten thousand keys; beyond it nodes go back to
// the allocator, so that a thread that once dropped a large tree does not hold it for ever.
constexpr std::size_t kMostKept = std::size_t{1} << 16;

template <std::size_t Size>
class NodeList {
 public:
  static void* Take() {
    State& s = state();
    if (FreeNode* node = s.head) {
      s.head = node->next;
      --s.count;
      return node;
    }
    return ::operator new(Size);
  }

  static void Give(void* node) {
    State& s = state();
    if (s.closed || s.count >= kMostKept) {
      ::operator delete(node);
      return;
    }
    // The first node kept registers the thread's farewell, which hands the list back.
    static thread_local Farewell farewell;
    (void)farewell;
    auto* free = static_cast<FreeNode*>(node);
    free->next = s.head;
    s.head = free;
    ++s.count;
  }

 private:
  struct FreeNode {
    FreeNode* next;
  };
  // Trivial, so that it may still be read while the thread's other objects are destroyed.
  struct State {
    FreeNode* head;
    std::size_t count;
    bool closed;
  };
  struct Farewell {
    ~Farewell() {
      State& s = state();
      s.closed = true;
      while (FreeNode* node = s.head) {
        s.head = node->next;
        ::operator delete(node);
      }
      s.count = 0;
    }
  };
  static State& state() {
    static thread_local State s{nullptr, 0, false};
    return s;
  }
};

template <class Node>
void* TakeNode(std::size_t size) {
  static_assert(sizeof(Node) >= sizeof(void*));
  if (size != sizeof(Node)) return ::operator new(size);
  return NodeList<sizeof(Node)>::Take();
}

template <class Node>
void GiveNode(void* node, std::size_t size) {
  if (!node) return;
  if (size != sizeof(Node)) {
    ::operator delete(node);
    return;
  }
  NodeList<sizeof(Node)>::Give(node);
}

#else

template <class Node>
void* TakeNode(std::size_t size) {
  return ::operator new(size);
}

template <class Node>
void GiveNode(void* node, std::size_t size) {
  ::operator delete(node);
}

#endif

}  // namespace

void* CQuvProperty::operator new(std::size_t size) { return TakeNode<CQuvProperty>(size); }
void CQuvProperty::operator delete(void* node, std::size_t size) { GiveNode<CQuvProperty>(node, size); }
void* CQuvSortedPropertyListMap::operator new(std::size_t size) { return TakeNode<CQuvSortedPropertyListMap>(size); }
void CQuvSortedPropertyListMap::operator delete(void* node, std::size_t size) {
  GiveNode<CQuvSortedPropertyListMap>(node, size);
}
