#pragma once

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvane::detail {

// A bounded ring through which items pass from the threads that give them to the
// one thread that takes them, in the order of their numbers 0, 1, 2, ...: item k
// waits in slot k % capacity(), so at most capacity() items are given and not
// yet taken. A giver fills its item's slot outside the lock, then hands it over;
// the taker holds the slot of the item it took until it releases it. With
// several givers, items are handed over in whatever order their givers end;
// they are still taken in order.
//
// One lock guards the ring. Every call but slot(), next_slot() and the wakes
// takes it held, as a token (Lock) that says so. A user keeps its own state
// beside the ring under the same lock; the rules it gives the waits (may,
// enough) run under it.
//
// A hand-over or a release wakes nobody by itself: waking a sleeping thread
// costs more than passing a small item, so each user decides when the other side
// is worth waking (taker_waits(), givers_waiting(), wake_taker(), wake_giver()).
// A stop or a close wakes everyone.
//
// A stop, from either side, lets nothing more be claimed: the givers' waits say
// so, and the failure it carries, if any, is kept for them. The items claimed
// before it are still handed over and taken, for the taker to drop. A close sets
// the end: nothing more is claimed, and next() returns nothing once every item
// before the end is taken.
template <typename Slot>
class OrderedRing {
 public:
  using Item = std::uint64_t;
  using Lock = std::unique_lock<std::mutex>;
  static constexpr Item NO_END = std::numeric_limits<Item>::max();

  // end: how many items the ring carries, when that is known from the start.
  explicit OrderedRing(std::size_t capacity, Item end = NO_END)
      : slots_(capacity), ready_(std::make_unique<bool[]>(capacity)), end_(end) {
    assert(capacity > 0);
  }

  OrderedRing(const OrderedRing&) = delete;
  OrderedRing& operator=(const OrderedRing&) = delete;

  Lock lock() { return Lock(mutex_); }

  // What the ring holds, read with its lock held.
  std::size_t capacity() const { return slots_.size(); }
  Item claimed(const Lock& lock) const {  // items given a slot: being filled or handed over
    check(lock);
    return claimed_;
  }
  Item taken(const Lock& lock) const {  // items the taker released
    check(lock);
    return taken_;
  }
  std::size_t ahead(const Lock& lock) const {  // items claimed and not yet released
    check(lock);
    return static_cast<std::size_t>(claimed_ - taken_);
  }
  std::size_t free(const Lock& lock) const { return capacity() - ahead(lock); }
  // Whether item (not yet taken) is handed over.
  bool ready(const Lock& lock, Item item) const {
    check(lock);
    return is_ready(item);
  }
  // Whether a giver may claim the next item now, any rule of its own aside.
  bool has_room(const Lock& lock) const {
    check(lock);
    return room();
  }
  bool stopped(const Lock& lock) const {
    check(lock);
    return stopped_;
  }
  std::exception_ptr failure(const Lock& lock) const {
    check(lock);
    return failure_;
  }
  bool taker_waits(const Lock& lock) const {
    check(lock);
    return taker_waits_;
  }
  unsigned givers_waiting(const Lock& lock) const {
    check(lock);
    return givers_waiting_;
  }

  // An item's slot: its giver's from the claim to the hand-over, then the taker's
  // until the release. No lock needed.
  Slot& slot(Item item) { return slots_[item % slots_.size()]; }

  // Giving. Waits until the next item may be claimed: a slot is free and may(item)
  // says yes. Returns false, at once, once the ring is stopped or at its end.
  template <typename May>
  bool wait_for_room(Lock& lock, May may) {
    check(lock);
    const auto done = [&] { return stopped_ || claimed_ == end_ || (room() && may(claimed_)); };
    if (!done()) {
      ++givers_waiting_;
      giver_wakes_.wait(lock, done);
      --givers_waiting_;
    }
    return !stopped_ && claimed_ != end_;
  }
  bool wait_for_room(Lock& lock) {
    return wait_for_room(lock, [](Item) { return true; });
  }

  // With one giver: the slot its next hand_over(lock) fills, free once
  // wait_for_room() said yes. No lock needed, as no other thread moves claimed_.
  Slot& next_slot() { return slot(claimed_); }
  // With one giver: claims and hands over the next item, its slot filled. The
  // room wait_for_room() found is still there, even if the ring has stopped
  // since: the item is then taken to be dropped.
  void hand_over(Lock& lock) {
    check(lock);
    assert(claimed_ - taken_ < capacity() && claimed_ != end_);
    hand_over(lock, claimed_++);
  }

  // With several givers: waits as wait_for_room(), then claims the next item for
  // the caller to fill. Nothing once stopped or at the end.
  template <typename May>
  std::optional<Item> claim(Lock& lock, May may) {
    if (!wait_for_room(lock, may)) return std::nullopt;
    const Item item = claimed_++;
    // The givers still waiting have nothing more to wait for.
    if (claimed_ == end_ && givers_waiting_ > 0) giver_wakes_.notify_all();
    return item;
  }
  // Hands over a claimed item, its slot filled.
  void hand_over(Lock& lock, Item item) {
    check(lock);
    assert(item >= taken_ && item < claimed_ && !ready_[item % capacity()]);
    ready_[item % capacity()] = true;
  }

  // Waits until the taker has released every item claimed. The taker wakes the
  // giver for it (givers_waiting() counts it).
  void wait_until_all_taken(Lock& lock) {
    check(lock);
    if (taken_ == claimed_) return;
    ++givers_waiting_;
    giver_wakes_.wait(lock, [&] { return taken_ == claimed_; });
    --givers_waiting_;
  }

  // Taking. Waits until the next item, taken(), is handed over and returns its
  // slot; nothing once every item before the end is taken.
  Slot* next(Lock& lock) {
    check(lock);
    const Item item = taken_;
    if (!is_ready(item) && item != end_) {
      taker_waits_ = true;
      taker_wakes_.wait(lock, [&] { return item == end_ || is_ready(item); });
      taker_waits_ = false;
    }
    return is_ready(item) ? &slot(item) : nullptr;
  }
  // The same, for a taker that would rather not wake for every item: one whose
  // item is not there yet sleeps until it is and enough() says yes (or the ring
  // is closed), or, with it handed over, until patience has passed.
  template <typename Enough, typename Rep, typename Period>
  Slot* next(Lock& lock, Enough enough, std::chrono::duration<Rep, Period> patience) {
    check(lock);
    const Item item = taken_;
    while (!is_ready(item)) {
      if (item == end_) return nullptr;
      taker_waits_ = true;
      taker_wakes_.wait_for(lock, patience, [&] {
        return item == end_ || (is_ready(item) && (closed_ || enough()));
      });
      taker_waits_ = false;
    }
    return &slot(item);
  }
  // Gives the slot of the item next() returned back to the givers.
  void release(Lock& lock) {
    check(lock);
    assert(is_ready(taken_));
    ready_[taken_ % capacity()] = false;
    ++taken_;
  }

  // Either side. The first failure given is kept.
  void stop(Lock& lock, std::exception_ptr failure = nullptr) {
    check(lock);
    stopped_ = true;
    if (!failure_) failure_ = std::move(failure);
    wake_everyone();
  }
  // The items claimed so far are the last.
  void close(Lock& lock) {
    check(lock);
    end_ = std::min(end_, claimed_);
    closed_ = true;
    wake_everyone();
  }

  // No lock needed: a thread that is about to wait checks its condition first,
  // under the lock.
  void wake_taker() { taker_wakes_.notify_one(); }
  void wake_giver() { giver_wakes_.notify_one(); }

 private:
  void check([[maybe_unused]] const Lock& lock) const {
    assert(lock.owns_lock() && lock.mutex() == &mutex_);
  }
  bool room() const { return !stopped_ && claimed_ != end_ && claimed_ - taken_ < capacity(); }
  bool is_ready(Item item) const {
    return item >= taken_ && item < claimed_ && ready_[item % capacity()];
  }
  void wake_everyone() {
    giver_wakes_.notify_all();
    taker_wakes_.notify_all();
  }

  std::vector<Slot> slots_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable giver_wakes_;
  std::condition_variable taker_wakes_;
  std::unique_ptr<bool[]> ready_;  // slot k: its item is handed over and not yet taken
  Item claimed_ = 0;
  Item taken_ = 0;
  Item end_;
  unsigned givers_waiting_ = 0;
  bool taker_waits_ = false;
  bool closed_ = false;
  bool stopped_ = false;
  std::exception_ptr failure_;
};

}  // namespace sorvane::detail
