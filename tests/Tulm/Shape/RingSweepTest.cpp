/*
 * Holds the sweep to a slower answer that needs no sweep: pairs of edges are tested one by one
 * with the sweep's own segmentsCross, and both must agree on thousands of random ring sets, in
 * double and in float. In each test rings go in through addRing first and the questions,
 * hasCrossing or groupRings, follow; one sweep may be asked several times and take more rings in
 * between. Small hand-made rings then pin down the same-ring switch, the choice of plane and the
 * nesting of rings.
 */
#include "Tulm/Shape/RingSweep.h"

#include "Tulm/Shape/PolygonFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using Tulm::Impl::RingSweep;
using Tulm::Impl::RingSweepF;

namespace {

enum class Pairs { All, OtherRing, SameRing };

// Events stand two to an edge, side by side, so the step of 2 takes each edge once, and j starts
// at i + 2 so that no edge meets itself. With fewer than two edges the answer is false.
template <typename S> bool anyPairCrosses(const S& sweep, Pairs pairs) {
    for (size_t i = 0; i < sweep.events.size(); i += 2) {
        for (size_t j = i + 2; j < sweep.events.size(); j += 2) {
            const auto& a = sweep.events[i];
            const auto& b = sweep.events[j];
            const bool same = a.ring == b.ring;
            // Comparing two booleans picks the kind: for SameRing the right side is true and equal
            // rings pass, for OtherRing it is false and different rings pass.
            if ((pairs == Pairs::All || same == (pairs == Pairs::SameRing)) && S::segmentsCross(a, b))
                return true;
        }
    }
    return false;
}

// Star-shaped rings (simple) of random size around random centres, half of them with one vertex thrown somewhere
// else, so that about half the sets cross.
template <typename S> std::vector<std::vector<typename S::Vertex>> randomRings(std::mt19937& random) {
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::vector<typename S::Vertex>> rings(1 + random() % 3);
    for (auto& ring : rings) {
        const int n = 3 + int(random() % 30);
        const double cx = 100 * u(random), cy = 100 * u(random), r = 5 + 30 * u(random);
        std::vector<double> angles(static_cast<size_t>(n));
        for (double& a : angles)
            a = 2 * M_PI * u(random);
        // Going round the centre by rising angle keeps the edges from tangling, as they would in
        // the order drawn.
        std::sort(angles.begin(), angles.end());
        for (double a : angles) {
            const double d = r * (0.3 + 0.7 * u(random));
            ring.push_back({cx + d * std::cos(a), 0.0, -(cy + d * std::sin(a))});
        }
        if (random() % 2)
            ring[random() % ring.size()] = {100 * u(random), 0.0, -100 * u(random)};
    }
    return rings;
}

} // namespace

// The sweep tests only neighbours in its status, yet finds a crossing whenever some pair of edges crosses. Without
// same-ring pairs that holds while no ring crosses itself: past such a crossing the status is out of order.
TEST(RingSweep, FindsWhatTestingAllPairsFinds) {
    std::mt19937 random(3);
    int crossing = 0, otherRing = 0;
    const int sets = 3000;
    for (int n = 0; n < sets; ++n) {
        const auto rings = randomRings<RingSweep>(random);
        const bool closed = n % 3 != 0;
        RingSweep sweep;
        RingSweepF sweepF;
        // Declared outside the loop over the rings: this vector may regrow, but moving an inner
        // vector keeps its buffer, so pointers given to addRing stay good for the whole set.
        std::vector<std::vector<RingSweepF::Vertex>> ringsF;
        for (const auto& r : rings) {
            sweep.addRing(r.data(), r.size(), closed);
            ringsF.emplace_back();
            for (const auto& v : r)
                ringsF.back().push_back({float(v.x), float(v.y), float(v.z)});
            sweepF.addRing(ringsF.back().data(), ringsF.back().size(), closed);
        }
        const bool found = sweep.hasCrossing(true);
        ASSERT_EQ(found, anyPairCrosses(sweep, Pairs::All)) << "set " << n;
        const bool foundF = sweepF.hasCrossing(true);
        // Compared with the float sweep's own pairs, not with the double result, because rounding
        // to float can make or undo a crossing.
        ASSERT_EQ(foundF, anyPairCrosses(sweepF, Pairs::All)) << "float, set " << n;
        crossing += found;
        if (!anyPairCrosses(sweep, Pairs::SameRing)) {
            const bool across = sweep.hasCrossing(false);
            ASSERT_EQ(across, anyPairCrosses(sweep, Pairs::OtherRing)) << "set " << n;
            otherRing += across;
        }
    }
    // Of 3000 sets more than 750 and fewer than 2250 must cross, so that both answers are really
    // put to the test.
    EXPECT_GT(crossing, sets / 4);
    EXPECT_LT(crossing, sets * 3 / 4);
    EXPECT_GT(otherRing, 50);
}

TEST(RingSweep, SameRingPairsAreSkippedOnRequest) {
    using V = RingSweep::Vertex;
    // In (x, -z) the corners are (0, 0), (10, 10), (10, 0), (0, 10): the first and third edges
    // cross at (5, 5).
    const V bowTie[] = {{0, 0, 0}, {10, 0, -10}, {10, 0, 0}, {0, 0, -10}};
    // Spans x from -5 to 15 at -z from 4 to 6, so its long sides cut both diagonals of the
    // bow-tie.
    const V bar[] = {{-5, 0, -4}, {15, 0, -4}, {15, 0, -6}, {-5, 0, -6}};
    RingSweep one;
    one.addRing(bowTie, 4, true);
    EXPECT_TRUE(one.hasCrossing(true));
    EXPECT_FALSE(one.hasCrossing(false));
    one.addRing(bar, 4, true);
    EXPECT_TRUE(one.hasCrossing(false));
}

TEST(RingSweep, PlaneSelectsTheProjection) {
    using V = RingSweep::Vertex;
    // A square in (x, -z), a bow-tie in (x, y) and in (y, -z).
    const V ring[] = {{0, 0, 0}, {10, 10, 0}, {10, 0, -10}, {0, 10, -10}};
    const bool crossing[] = {false, true, true};
    for (uint8_t plane = 0; plane < 3; ++plane) {
        RingSweep sweep;
        sweep.plane = plane;
        sweep.addRing(ring, 4, true);
        EXPECT_EQ(sweep.hasCrossing(true), crossing[plane]) << int(plane);
    }
}

TEST(RingSweep, GroupsRingsUnderTheirHeads) {
    using V = RingSweep::Vertex;
    auto square = [](double x0, double y0, double size, bool clockwise) {
        std::vector<V> v = {{x0, 0, -y0}, {x0 + size, 0, -y0}, {x0 + size, 0, -(y0 + size)}, {x0, 0, -(y0 + size)}};
        if (clockwise)
            std::reverse(v.begin(), v.end());
        return v;
    };
    const auto holeB = square(32, 2, 6, true), outerA = square(0, 0, 10, false), outerB = square(30, 0, 10, false),
               holeA = square(2, 2, 6, true), island = square(4, 4, 2, false), lone = square(50, 0, 1, false);
    RingSweep sweep;
    // The rings get the numbers 0 to 5 in this order. Hole B goes in before its outer ring, so
    // grouping cannot count on a hole following its outer.
    for (const auto* r : {&holeB, &outerA, &outerB, &holeA, &island, &lone})
        sweep.addRing(r->data(), r->size(), true);
    const auto groups = sweep.groupRings();
    ASSERT_EQ(groups.size(), 4u);
    // Groups are expected in rising order of their heads' ring numbers: 1, 2, 4, 5.
    EXPECT_EQ(groups[0].ring, 1);
    EXPECT_EQ(groups[0].members, std::vector<int32_t>{3});
    EXPECT_EQ(groups[1].ring, 2);
    EXPECT_EQ(groups[1].members, std::vector<int32_t>{0});
    EXPECT_EQ(groups[2].ring, 4); // the island in hole A is a head of its own
    EXPECT_TRUE(groups[2].members.empty());
    EXPECT_EQ(groups[3].ring, 5);
}
