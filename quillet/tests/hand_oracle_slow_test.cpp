#include <gtest/gtest.h>

#include "quillet/tests/best_five_oracle.hpp"

namespace quillet {
namespace {

// The long run of the oracle comparison; hand_test.cpp runs a shorter one in
// every configuration.
TEST(HandValueSlow, OrdersManyHandsLikeTheBestFiveCardSubset) {
    oracle::expect_same_order_as_best_five(300000, 7);
}

}  // namespace
}  // namespace quillet
