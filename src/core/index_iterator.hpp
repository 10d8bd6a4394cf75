// The iterator of a container whose elements are read by index, through its
// `operator[]`: a row of a table made on access, or a gene whose first read
// logs. Each step of the iterator is one such read.
//
//   class Rows {
//   public:
//     Row operator[](std::size_t i) const;
//     IndexIterator<Rows> begin() const { return {this, 0}; }
//     IndexIterator<Rows> end() const { return {this, size()}; }
//   };
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace quorvin {

/// Walks `container[0]`, `container[1]`, ... of a container that outlives it.
/// Two iterators compare equal when they stand at the same index.
template <class Container> class IndexIterator {
public:
  using reference = decltype(std::declval<const Container&>()[std::size_t()]);
  using value_type = std::remove_cvref_t<reference>;
  using difference_type = std::ptrdiff_t;
  // The element may be made on access (a prvalue), which a legacy forward
  // iterator may not give, but a C++20 one may.
  using iterator_category = std::input_iterator_tag;
  using iterator_concept = std::forward_iterator_tag;

  IndexIterator() = default;
  IndexIterator(const Container* container, std::size_t index)
      : container_(container), index_(index) {}

  reference operator*() const { return (*container_)[index_]; }
  IndexIterator& operator++() {
    ++index_;
    return *this;
  }
  IndexIterator operator++(int) {
    IndexIterator before = *this;
    ++index_;
    return before;
  }
  friend bool operator==(const IndexIterator& a, const IndexIterator& b) {
    return a.index_ == b.index_;
  }

private:
  const Container* container_ = nullptr;
  std::size_t index_ = 0;
};

} // namespace quorvin
