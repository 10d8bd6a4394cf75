#include "codec/prism.hpp"

#include "core/interrupt.hpp"

#include <algorithm>
#include <forward_list>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace quorvin {

namespace {

// A rest at most this long is copied behind the rebuilt characters: sharing it
// would cost more than the copy, and the copy keeps the text in one piece.
constexpr std::size_t kCopiedRest = 64;

} // namespace

namespace detail {

std::size_t findIn(std::string_view text, std::string_view needle) {
  constexpr auto kBlock = static_cast<std::size_t>(kScanBlock);
  for (std::size_t from = 0;; from += kBlock) {
    // The block's starting positions, and the bytes a match from them covers.
    const std::size_t end = std::min(text.size(), from + kBlock + needle.size() - 1);
    const std::size_t found = text.substr(from, end - from).find(needle);
    if (found != std::string_view::npos) return from + found;
    if (end == text.size()) return std::string_view::npos;
    checkInterrupt();
  }
}

struct TextStorage::JoinedPieces {
  std::mutex mutex;
  std::forward_list<std::pair<std::size_t, std::string>> pieces;
};

TextStorage::TextStorage(std::string chars, std::string_view rest,
                         std::shared_ptr<const TextStorage> restOwner)
    : chars_(std::move(chars)), rest_(rest),
      restOwner_(rest.empty() ? nullptr : std::move(restOwner)) {}

TextStorage::~TextStorage() { delete joined_.load(std::memory_order_acquire); }

std::string_view TextStorage::joined(std::size_t from, std::size_t restCount) const {
  JoinedPieces* joined = joined_.load(std::memory_order_acquire);
  if (joined == nullptr) {
    auto fresh = std::make_unique<JoinedPieces>();
    if (joined_.compare_exchange_strong(joined, fresh.get(), std::memory_order_acq_rel)) {
      joined = fresh.release();
    }
  }
  const std::size_t length = chars_.size() - from + restCount;
  const std::lock_guard<std::mutex> lock(joined->mutex);
  // A piece that starts earlier and reaches as far serves too, so reading a
  // text through ever later slices joins its pieces once.
  for (const auto& [start, piece] : joined->pieces) {
    if (start <= from && piece.size() - (from - start) >= length)
      return std::string_view(piece).substr(from - start, length);
  }
  std::string piece;
  piece.reserve(length);
  piece.append(std::string_view(chars_).substr(from));
  piece.append(rest_.substr(0, restCount));
  return joined->pieces.emplace_front(from, std::move(piece)).second;
}

} // namespace detail

Text Text::owned(std::string chars) {
  auto storage =
      std::make_shared<const detail::TextStorage>(std::move(chars), std::string_view(), nullptr);
  Text text;
  text.head_ = storage->chars();
  text.storage_ = std::move(storage);
  return text;
}

Text Text::joined(std::string chars, const Text& rest) {
  if (rest.size() <= kCopiedRest) {
    rest.appendTo(chars);
    return owned(std::move(chars));
  }
  if (chars.empty()) return rest;
  std::string_view restView = rest.head_;
  std::shared_ptr<const detail::TextStorage> restOwner = rest.storage_;
  if (!rest.isContiguous()) {
    // Only the rest's own rebuilt characters are copied; its shared rest stays
    // shared, so joins upon joins never chain their storage.
    chars.append(rest.head_);
    restView = rest.tail();
    restOwner = rest.storage_->restOwner();
  }
  auto storage =
      std::make_shared<const detail::TextStorage>(std::move(chars), restView, std::move(restOwner));
  Text text;
  text.head_ = storage->chars();
  text.tailSize_ = restView.size();
  text.storage_ = std::move(storage);
  return text;
}

std::string_view Text::tail() const {
  if (tailSize_ == 0) return {};
  return storage_->rest().substr(0, tailSize_);
}

std::string_view Text::prefix(std::size_t count) const {
  if (count <= head_.size()) return head_.substr(0, count);
  const auto from = static_cast<std::size_t>(head_.data() - storage_->chars().data());
  return storage_->joined(from, std::min(count, size()) - head_.size());
}

std::size_t Text::find(std::string_view needle) const {
  const std::size_t inHead = detail::findIn(head_, needle);
  if (inHead != std::string_view::npos || tailSize_ == 0) return inHead;
  const std::string_view second = tail();
  if (needle.size() > 1) {
    // An occurrence that starts in the head and ends in the tail.
    const std::size_t before = std::min(head_.size(), needle.size() - 1);
    std::string seam(head_.substr(head_.size() - before));
    seam.append(second.substr(0, needle.size() - 1));
    const std::size_t across = seam.find(needle);
    if (across != std::string::npos) return head_.size() - before + across;
  }
  const std::size_t inTail = detail::findIn(second, needle);
  return inTail == std::string_view::npos ? inTail : head_.size() + inTail;
}

Text Text::sliceOfPieces(std::size_t pos, std::size_t count) const {
  const std::size_t total = size();
  if (pos > total) throw std::out_of_range("Text::slice: position past the end");
  count = std::min(count, total - pos);
  Text text;
  if (pos >= head_.size()) {
    text.head_ = tail().substr(pos - head_.size(), count);
    text.storage_ = storage_->restOwner();
  } else if (pos + count <= head_.size()) {
    text.head_ = head_.substr(pos, count);
    text.storage_ = storage_;
  } else {
    text.head_ = head_.substr(pos);
    text.tailSize_ = pos + count - head_.size();
    text.storage_ = storage_;
  }
  return text;
}

} // namespace quorvin
