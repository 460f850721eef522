#include "fileops/ordered_ring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::detail {
namespace {

using namespace std::chrono_literals;
using Ring = OrderedRing<std::string>;
using Item = Ring::Item;

// Polls until done() says yes, with the ring's lock held; false after 10 s.
template <typename Done>
bool eventually(Ring& ring, Done done) {
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    {
      Ring::Lock lock = ring.lock();
      if (done(lock)) return true;
    }
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(1ms);
  }
}

// Takes every item on a thread of its own, in the ring's order, until the end;
// keeps each item's text, and how far the givers had run ahead of it (as they
// count their own hand-overs) when it was taken. The first item is held until
// the givers have handed over hold_first_until, and a little longer, so that a
// giver that may run further does so.
struct Taker {
  Taker(Ring& ring, const std::atomic<Item>& handed, Item hold_first_until = 0)
      : ring(ring), handed(handed), hold_first_until(hold_first_until) {}

  Ring& ring;
  const std::atomic<Item>& handed;
  const Item hold_first_until;
  std::vector<std::string> texts;
  Item most_ahead = 0;
  std::thread thread{[this] { run(); }};

  void run() {
    Ring::Lock lock = ring.lock();
    while (std::string* text = ring.next(lock)) {
      const Item item = ring.taken(lock);
      lock.unlock();
      if (item == 0 && hold_first_until > 0) {
        eventually(ring, [&](const Ring::Lock&) { return handed.load() >= hold_first_until; });
        std::this_thread::sleep_for(50ms);
      }
      most_ahead = std::max(most_ahead, handed.load() - item);
      texts.push_back(std::move(*text));
      text->clear();
      lock.lock();
      ring.release(lock);
      if (ring.givers_waiting(lock) > 0) ring.wake_giver();
    }
    ring.stop(lock);  // a taker that ended early leaves no giver waiting for it
  }
};

std::vector<std::string> numbers(Item count) {
  std::vector<std::string> texts;
  for (Item i = 0; i < count; ++i) texts.push_back(std::to_string(i));
  return texts;
}

// One giver: items come out in order, each slot refilled only once its item is
// released, and the giver never more than the ring's capacity ahead, nor further
// than its own rule (here a smaller count) lets it.
TEST(OrderedRing, OneGiverHandsOverInOrderNoFurtherAheadThanTheRingAndItsRule) {
  struct Case {
    const char* label;
    std::size_t capacity;
    std::size_t rule;  // how far ahead the giver's own rule lets it run
    Item most_ahead;
  };
  for (const Case& c : {Case{"the ring's capacity", 4, 100, 4}, Case{"the giver's rule", 8, 3, 3},
                        Case{"one slot", 1, 100, 1}}) {
    Ring ring(c.capacity);
    std::atomic<Item> handed{0};
    Taker taker{ring, handed, c.most_ahead};
    for (Item i = 0; i < 200; ++i) {
      Ring::Lock lock = ring.lock();
      const bool room = ring.wait_for_room(lock, [&](Item) { return ring.ahead(lock) < c.rule; });
      EXPECT_TRUE(room) << c.label;
      if (!room) break;
      ring.next_slot() = std::to_string(i);
      ring.hand_over(lock);
      handed = i + 1;
      if (ring.taker_waits(lock)) ring.wake_taker();
    }
    {
      Ring::Lock lock = ring.lock();
      ring.wait_until_all_taken(lock);
      EXPECT_EQ(ring.taken(lock), 200u) << c.label;
      ring.close(lock);
    }
    taker.thread.join();
    EXPECT_EQ(taker.texts, numbers(200)) << c.label;
    EXPECT_EQ(taker.most_ahead, c.most_ahead) << c.label;
  }
}

// Several givers claim items and hand them over in whatever order they end; the
// taker still gets them in order, none lost or given twice, and every giver ends
// at the ring's end. Under ThreadSanitizer this also checks that a slot is
// written and read only by the side that holds it.
TEST(OrderedRing, SeveralGiversEndingOutOfOrderAreTakenInOrder) {
  constexpr Item COUNT = 2000;
  constexpr std::size_t CAPACITY = 16;
  Ring ring(CAPACITY, COUNT);
  std::atomic<Item> handed{0};
  Taker taker{ring, handed};
  std::vector<std::thread> givers;
  for (int g = 0; g < 6; ++g) {
    givers.emplace_back([&] {
      Ring::Lock lock = ring.lock();
      while (const std::optional<Item> item = ring.claim(lock, [](Item) { return true; })) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(*item * 7919 % 11 * 20));
        ring.slot(*item) = std::to_string(*item);
        ++handed;
        lock.lock();
        ring.hand_over(lock, *item);
        if (ring.taker_waits(lock)) ring.wake_taker();
      }
    });
  }
  for (std::thread& giver : givers) giver.join();
  taker.thread.join();  // the end was known: the taker ends after the last item
  EXPECT_EQ(taker.texts, numbers(COUNT));
  EXPECT_LE(taker.most_ahead, CAPACITY);
}

// A stop from the taker, with or without a failure: the giver waiting for room is
// woken and told, the failure is handed across to it, and the items handed over
// before the stop are still taken (to be dropped) before next() says the end.
TEST(OrderedRing, AStopReachesTheGiverWithItsFailureAndLeavesTheItemsHandedOver) {
  struct Case {
    const char* label;
    bool fails;
  };
  for (const Case& c : {Case{"failure", true}, Case{"stop", false}}) {
    Ring ring(4);
    std::vector<std::string> dropped;
    std::thread taker([&] {
      Ring::Lock lock = ring.lock();
      while (std::string* text = ring.next(lock)) {
        if (ring.stopped(lock)) {
          dropped.push_back(*text);
        } else if (*text == "1") {
          // Stops once the giver waits on a full ring: items 1 to 4 in it.
          lock.unlock();
          EXPECT_TRUE(eventually(ring, [&](const Ring::Lock& l) {
            return ring.givers_waiting(l) > 0 && ring.ahead(l) == 4;
          })) << c.label;
          lock.lock();
          ring.stop(lock,
                    c.fails ? std::make_exception_ptr(std::runtime_error("disk full")) : nullptr);
        }
        ring.release(lock);
        if (ring.givers_waiting(lock) > 0) ring.wake_giver();
      }
    });
    Item given = 0;
    for (; given < 100; ++given) {
      Ring::Lock lock = ring.lock();
      if (!ring.wait_for_room(lock)) break;
      ring.next_slot() = std::to_string(given);
      ring.hand_over(lock);
      if (ring.taker_waits(lock)) ring.wake_taker();
    }
    std::exception_ptr failure;
    {
      Ring::Lock lock = ring.lock();
      EXPECT_TRUE(ring.stopped(lock)) << c.label;
      ring.wait_until_all_taken(lock);
      failure = ring.failure(lock);
      ring.close(lock);
    }
    taker.join();
    EXPECT_EQ(given, 5u) << c.label;
    EXPECT_EQ(dropped, (std::vector<std::string>{"2", "3", "4"})) << c.label;
    EXPECT_EQ(failure != nullptr, c.fails) << c.label;
    if (failure) {
      EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error) << c.label;
    }
  }
}

// One giver that found room just before a stop still hands its item over, and
// the taker gets it, to drop.
TEST(OrderedRing, AnItemGivenRoomBeforeAStopIsStillHandedOver) {
  Ring ring(2);
  Ring::Lock lock = ring.lock();
  ASSERT_TRUE(ring.wait_for_room(lock));
  ring.stop(lock);  // as the taker would, between the giver's two steps
  ring.next_slot() = "had room";
  ring.hand_over(lock);
  const std::string* taken = ring.next(lock);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, "had room");
  EXPECT_TRUE(ring.stopped(lock));
  ring.release(lock);
  EXPECT_FALSE(ring.wait_for_room(lock));
}

// A close wakes a giver waiting for room and a taker waiting for an item, with or
// without a rule of its own: the taker gets what was handed over before the
// close, then the end.
TEST(OrderedRing, ACloseEndsTheWaitsOfBothSides) {
  {
    Ring full(1);
    {
      Ring::Lock lock = full.lock();
      full.next_slot() = "only";
      full.hand_over(lock);
    }
    std::thread giver([&] {
      Ring::Lock lock = full.lock();
      EXPECT_FALSE(full.wait_for_room(lock));
    });
    EXPECT_TRUE(eventually(full, [&](const Ring::Lock& l) { return full.givers_waiting(l) > 0; }));
    Ring::Lock lock = full.lock();
    full.close(lock);
    lock.unlock();
    giver.join();
  }
  for (const bool with_rule : {false, true}) {
    Ring ring(4);
    std::vector<std::string> taken;
    std::thread taker([&] {
      Ring::Lock lock = ring.lock();
      // The rule is never met: only the close lets the taker go on before its
      // patience (far longer than the wait below) has passed.
      while (std::string* text = with_rule ? ring.next(
                                                 lock, [] { return false; }, 30s)
                                           : ring.next(lock)) {
        taken.push_back(*text);
        ring.release(lock);
      }
    });
    EXPECT_TRUE(eventually(ring, [&](const Ring::Lock& l) { return ring.taker_waits(l); }));
    Ring::Lock lock = ring.lock();
    ring.next_slot() = "before the close";
    ring.hand_over(lock);
    if (!with_rule) ring.wake_taker();
    lock.unlock();
    std::this_thread::sleep_for(20ms);
    lock.lock();
    ring.close(lock);
    lock.unlock();
    EXPECT_TRUE(eventually(ring, [&](const Ring::Lock& l) { return ring.taken(l) == 1; }))
        << with_rule;
    taker.join();
    EXPECT_EQ(taken, std::vector<std::string>{"before the close"}) << with_rule;
  }
}

// Givers still waiting for room when another claims the last item end at once:
// no release is left to wake them.
TEST(OrderedRing, GiversWaitingWhenTheLastItemIsClaimedEnd) {
  Ring ring(1, 2);
  Ring::Lock lock = ring.lock();
  const std::optional<Item> first = ring.claim(lock, [](Item) { return true; });
  lock.unlock();
  ASSERT_EQ(first, Item{0});
  std::atomic<int> ended{0};
  std::vector<std::thread> givers;
  for (int g = 0; g < 3; ++g) {
    givers.emplace_back([&] {
      Ring::Lock lock = ring.lock();
      while (const std::optional<Item> item = ring.claim(lock, [](Item) { return true; })) {
        ring.slot(*item) = "last";
        ring.hand_over(lock, *item);
      }
      ++ended;
    });
  }
  EXPECT_TRUE(eventually(ring, [&](const Ring::Lock& l) { return ring.givers_waiting(l) == 3; }));
  lock.lock();
  ring.slot(0) = "first";
  ring.hand_over(lock, 0);
  ASSERT_NE(ring.next(lock), nullptr);
  ring.release(lock);
  ring.wake_giver();  // one giver: it claims the last item
  lock.unlock();
  EXPECT_TRUE(eventually(ring, [&](const Ring::Lock&) { return ended == 3; }));
  lock.lock();
  ring.close(lock);  // lets the threads end if the test failed
  lock.unlock();
  for (std::thread& giver : givers) giver.join();
}

// A taker that would rather wait for a few items sleeps past its own until its
// rule says enough are there, or until its patience has passed with its own
// there.
TEST(OrderedRing, ATakerGoesOnWhenItsRuleIsMetOrItsPatienceHasPassed) {
  struct Case {
    const char* label;
    std::chrono::milliseconds patience;
    bool rule_met;  // whether the items the rule waits for were there when it went on
  };
  for (const Case& c :
       {Case{"rule met", std::chrono::hours(1), true}, Case{"patience passed", 20ms, false}}) {
    Ring ring(8);
    std::atomic<bool> went_on{false};
    bool third_there = false;
    std::thread taker([&] {
      Ring::Lock lock = ring.lock();
      ring.next(
          lock, [&] { return ring.ready(lock, 2); }, c.patience);
      third_there = ring.ready(lock, 2);
      went_on = true;
    });
    const auto hand_over = [&](const char* text) {
      Ring::Lock lock = ring.lock();
      ring.next_slot() = text;
      ring.hand_over(lock);
      if (ring.taker_waits(lock)) ring.wake_taker();
    };
    EXPECT_TRUE(eventually(ring, [&](const Ring::Lock& l) { return ring.taker_waits(l); }));
    hand_over("0");
    // With its item there, the taker goes on by its patience alone, or still waits.
    if (c.rule_met) {
      std::this_thread::sleep_for(50ms);
    } else {
      eventually(ring, [&](const Ring::Lock&) { return went_on.load(); });
    }
    EXPECT_EQ(went_on.load(), !c.rule_met) << c.label;
    hand_over("1");
    hand_over("2");
    taker.join();
    EXPECT_EQ(third_there, c.rule_met) << c.label;
  }
}

}  // namespace
}  // namespace sorvane::detail
