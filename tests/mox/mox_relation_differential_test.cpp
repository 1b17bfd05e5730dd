// Every search method of the geometry module against GEOS's DE-9IM matrix on
// random shapes of a small grid, where edges touch, vertices are shared, holes
// and parts meet and parts degenerate as a matter of course: intersects,
// contains, within, point in polygon and a rectangle's interiors meet are
// computed on the integer points, the rest through GEOS, and both must give
// GEOS's answer. Where GEOS 3.11 is known to be wrong (lines running along
// part of one another) the table of cases below gives the correct answer
// instead. The shapes and the comparison are in tests/mox/mox_relation_shapes.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/util/ve_filter.h"
#include "mox/mox.h"
#include "tests/mox/mox_relation_oracle.h"
#include "tests/mox/mox_relation_shapes.h"

namespace
{

using namespace mox_shapes;

TEST(MoxRelationDifferential, EveryMethodAgreesWithGeosOnRandomShapes)
{
    mox_oracle::Geos geos;
    int compared = 0;
    int native = 0;
    for (int32_t size : {2, 4, 8, 40}) {
        Generator gen(20261211u + static_cast<uint32_t>(size), size);
        for (int i = 0; i < 1500 && !HasFailure(); i++) {
            Shape a = gen.Next();
            Shape b = gen.Next();
            compared += Compare(geos, a, b, &native) ? 1 : 0;
        }
    }
    // Most pairs are valid shapes that GEOS can judge.
    EXPECT_GT(compared, 4000);
    EXPECT_GT(native, 4000);
}

// Lines along part of one another, where GEOS 3.11's matrix is wrong: the
// correct matrix, worked out by hand, decides (GEOS's is in the comment).
TEST(MoxRelationDifferential, LinesAlongOneAnotherGetTheCorrectAnswer)
{
    struct Case {
        Shape a;
        Shape b;
        const char *matrix; // correct, of a against b
    } cases[] = {
        // a is b's last segment, reversed; GEOS: 0F100F102.
        {{VE_ENTITY_LINE, {{2, 0}, {1, 2}, {1, 2}}},
         {VE_ENTITY_LINE, {{1, 1}, {2, 2}, {1, 2}, {2, 0}}},
         "1FF00F102"},
        // b is the first segment of a's second part; GEOS: 101F001F2.
        {{VE_ENTITY_MULTI_LINE,
          {{2, 0}, {1, 1}, {2, 0}, {2, 0}, {1, 0}, {2, 2}, {0, 2}, {0, 2}, {2, 1}, {0, 1}, {1, 1}}},
         {VE_ENTITY_LINE, {{1, 0}, {2, 2}}},
         "101F00FF2"},
        // a is b's third part; GEOS: 1F1F0F102.
        {{VE_ENTITY_MULTI_LINE, {{1, 0}, {2, 0}, {1, 2}}},
         {VE_ENTITY_MULTI_LINE,
          {{0, 1}, {1, 1}, {1, 1}, {2, 1}, {0, 2}, {0, 2}, {1, 0}, {2, 0}, {1, 2}}},
         "1FFF0F102"},
    };
    for (const Case &c : cases) {
        Spec filter(c.a);
        FEATURE_STRUCT f = Record(c.b);
        for (int32_t method : {SM_ET_OR_AI, SM_PC, SM_SC}) {
            bool expected = mox_oracle::Holds(method, c.matrix, 1, 1);
            for (int32_t flag : {0, 1}) {
                SCOPED_TRACE(testing::Message() << Describe(c.a) << " / " << Describe(c.b)
                                                << " method " << method << " flag " << flag);
                Answer got = Ask(filter, f, method, flag);
                EXPECT_EQ(got.rc, expected ? MOX_SUCCESS : MOX_RELATION_NOT_HELD);
            }
        }
    }
}

// Hand-made boundary cases: each pair both ways round.
TEST(MoxRelationDifferential, BoundaryCasesAgreeWithGeos)
{
    const Shape square = {VE_ENTITY_AREA, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
    const Shape holed = {
        VE_ENTITY_AREA,
        {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {3, 3}, {3, 7}, {7, 7}, {7, 3}, {3, 3}}};
    const Shape cases[] = {
        square,
        holed,
        {VE_ENTITY_AREA, {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}},        // the hole, filled
        {VE_ENTITY_AREA, {{10, 0}, {20, 0}, {20, 10}, {10, 10}}},          // shares an edge
        {VE_ENTITY_AREA, {{10, 10}, {20, 10}, {20, 20}, {10, 20}}},        // shares a corner
        {VE_ENTITY_AREA, {{0, 0}, {10, 0}, {5, 5}, {0, 0}}},               // inside, along the edge
        {VE_ENTITY_AREA, {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}}},        // inside, at a corner
        {VE_ENTITY_AREA, {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}}},      // corners on every edge
        {VE_ENTITY_LINE, {{0, 0}, {10, 0}}},                               // along an edge
        {VE_ENTITY_LINE, {{-5, 0}, {15, 0}}},                              // beyond an edge
        {VE_ENTITY_LINE, {{0, 0}, {5, 0}, {5, 5}}},                        // along, then inside
        {VE_ENTITY_LINE, {{3, 3}, {7, 3}, {7, 7}}},                        // along the hole
        {VE_ENTITY_LINE, {{0, 10}, {10, 0}}},                              // corner to corner
        {VE_ENTITY_LINE, {{5, 5}, {5, 5}, {5, 5}}},                        // one point, repeated
        {VE_ENTITY_LINE, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},    // the ring, closed
        {VE_ENTITY_LINE, {{2, 0}, {8, 0}, {2, 0}}},                        // doubling back
        {VE_ENTITY_MULTI_LINE, {{0, 0}, {5, 0}, {5, 0}, {5, 0}, {10, 0}}}, // two touching parts
        {VE_ENTITY_MULTI_LINE, {{1, 1}, {2, 2}, {2, 2}, {9, 9}}},          // a lone-point part
        {VE_ENTITY_POINT, {{0, 0}}},                                       // a corner
        {VE_ENTITY_POINT, {{5, 0}}},                                       // on an edge
        {VE_ENTITY_POINT, {{3, 5}}},                                       // on the hole
        {VE_ENTITY_POINT, {{5, 5}}},                                       // in the hole
        {VE_ENTITY_MULTI_POINT, {{1, 1}, {0, 5}, {1, 1}}},                 // inside and on
        {VE_ENTITY_MULTI_POINT, {{0, 0}, {10, 10}}},                       // corners only
        {VE_ENTITY_MULTI_AREA,
         {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}, {5, 5}, {10, 5}, {10, 10}, {5, 10}, {5, 5}}},
        {VE_ENTITY_MULTI_AREA,
         {{0, 0},
          {10, 0},
          {10, 10},
          {0, 10},
          {0, 0},
          {3, 3},
          {3, 7},
          {7, 7},
          {7, 3},
          {3, 3},
          {4, 4},
          {6, 4},
          {6, 6},
          {4, 6},
          {4, 4}}}, // an island in the hole
    };
    mox_oracle::Geos geos;
    int native = 0;
    int compared = 0;
    for (const Shape &a : cases)
        for (const Shape &b : cases)
            compared += Compare(geos, a, b, &native) ? 1 : 0;
    EXPECT_EQ(compared, static_cast<int>(std::size(cases) * std::size(cases)));
}
// Interiors meet (method 7) of a filter that is exactly a rectangle and
// points or lines, where only a point strictly inside the box counts: each
// feature is compared on every method against the GEOS matrix, and method 7's
// answer without the flag against its cell (a tested cell says the same).
// Hand-made cases first, then random shapes on a grid a little larger than
// the box, whose ends land on its sides and corners often.
TEST(MoxRelationDifferential, RectangleInteriorsMeetAgreesWithGeos)
{
    const int32_t big = MOX_SYSTEM_MAX;
    const Shape rectangles[] = {
        {VE_ENTITY_AREA, {{2, 3}, {8, 3}, {8, 7}, {2, 7}, {2, 3}}},
        {VE_ENTITY_AREA, {{2, 3}, {2, 7}, {8, 7}, {8, 3}}}, // clockwise, closed implicitly
        {VE_ENTITY_AREA, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    };
    const Shape features[] = {
        {VE_ENTITY_LINE, {{0, 5}, {10, 5}}},                // through
        {VE_ENTITY_LINE, {{2, 3}, {8, 3}}},                 // along a side
        {VE_ENTITY_LINE, {{0, 3}, {10, 3}}},                // along a side and beyond
        {VE_ENTITY_LINE, {{4, 7}, {6, 7}}},                 // along part of a side
        {VE_ENTITY_LINE, {{0, 0}, {2, 3}, {2, 7}, {8, 7}}}, // to a corner, along two sides
        {VE_ENTITY_LINE, {{0, 5}, {2, 5}}},                 // ends on a side from outside
        {VE_ENTITY_LINE, {{5, 0}, {5, 3}, {5, 0}}},         // to a side and back
        {VE_ENTITY_LINE, {{0, 1}, {4, 5}}},                 // through a corner, inside
        {VE_ENTITY_LINE, {{0, 5}, {4, 1}}},                 // only a corner, diagonally
        {VE_ENTITY_LINE, {{6, 9}, {10, 5}}},                // only the opposite corner
        {VE_ENTITY_LINE, {{2, 3}, {8, 7}}},                 // corner to corner
        {VE_ENTITY_LINE, {{8, 7}, {12, 12}}},               // from a corner away
        {VE_ENTITY_LINE, {{1, 5}, {2, 4}, {1, 3}}},         // a vertex on a side
        {VE_ENTITY_LINE, {{1, 1}, {9, 2}}},                 // below, in the box's columns
        {VE_ENTITY_LINE, {{5, 5}, {5, 5}}},                 // no length, inside
        {VE_ENTITY_LINE, {{2, 5}, {2, 5}, {2, 5}}},         // no length, on a side
        {VE_ENTITY_LINE, {{0, 0}, {0, 0}, {5, 5}}},         // a repeated point, then inside
        {VE_ENTITY_LINE, {{2, 3}, {2, 3}, {2, 7}}},         // a repeated corner, then a side
        {VE_ENTITY_SIMPLE_LINE, {{3, 8}, {7, 2}}},          // through
        {VE_ENTITY_MULTI_LINE, {{0, 0}, {1, 1}, {1, 1}, {4, 4}, {6, 6}}},        // one part inside
        {VE_ENTITY_MULTI_SIMPLE_LINE, {{0, 0}, {1, 1}, {1, 1}, {9, 9}, {8, 7}}}, // one through
        {VE_ENTITY_MULTI_LINE, {{2, 3}, {8, 3}, {8, 3}, {8, 3}, {8, 7}}}, // parts along sides
        {VE_ENTITY_MULTI_LINE, {{5, 5}, {5, 5}, {0, 0}, {1, 0}}},         // a lone point inside
        {VE_ENTITY_MULTI_LINE, {{5, 5}, {5, 5}}},                         // only a lone point
        {VE_ENTITY_POINT, {{2, 3}}},                                      // a corner
        {VE_ENTITY_POINT, {{5, 3}}},                                      // on a side
        {VE_ENTITY_POINT, {{5, 5}}},                                      // inside
        {VE_ENTITY_POINT, {{0, 0}}},                                      // outside
        {VE_ENTITY_MULTI_POINT, {{2, 5}, {8, 5}, {5, 7}}},                // on the sides
        {VE_ENTITY_MULTI_POINT, {{0, 0}, {5, 4}}},                        // one inside
        {VE_ENTITY_MULTI_POINT, {}},                                      // none
        // Differences of 2^32: only exact bounds tell these apart.
        {VE_ENTITY_LINE, {{-big, big}, {big, -big}}},     // only the corner (0, 0)
        {VE_ENTITY_LINE, {{-big, big}, {big, -big + 2}}}, // on (0, 1), then inside
        {VE_ENTITY_LINE, {{-big, -big}, {big, big}}},     // both corners, through
        {VE_ENTITY_LINE, {{-big, 10}, {big, 10}}},        // along a side
        {VE_ENTITY_LINE, {{-big, 9}, {big, 11}}},         // across a side
    };
    mox_oracle::Geos geos;
    int native = 0;
    int tested = 0;
    // False when GEOS cannot judge the pair (an invalid feature).
    auto check = [&](const Shape &a, const Shape &b) {
        if (!Compare(geos, a, b, &native))
            return false;
        int dim_a = -1;
        int dim_b = -1;
        std::string matrix = mox_oracle::Matrix(geos, Describe(a), Describe(b), &dim_a, &dim_b);
        bool expected = mox_oracle::Holds(SM_AI, matrix, dim_a, dim_b);
        Spec filter(a);
        FEATURE_STRUCT f = Record(b);
        Answer got = Ask(filter, f, SM_AI, 0);
        SCOPED_TRACE(testing::Message() << Describe(a) << " / " << Describe(b));
        EXPECT_EQ(got.rc, expected ? MOX_SUCCESS : MOX_RELATION_NOT_HELD);
        if ((got.cell & MOX_RELATION_TESTED) != 0) {
            EXPECT_EQ((got.cell & MOX_RELATION_HELD) != 0, expected);
            EXPECT_EQ(got.work, -1);
            tested += expected ? 1 : 0;
        }
        return true;
    };
    for (const Shape &a : rectangles)
        for (const Shape &b : features)
            EXPECT_TRUE(check(a, b)) << Describe(a) << " / " << Describe(b);
    Generator gen(7, 10);
    for (int i = 0; i < 1500 && !HasFailure(); i++)
        check(rectangles[i % 2], gen.Next());
    // Without a matrix, a held answer came from the integer points.
    EXPECT_GT(tested, 100);
}

// A filter prepared once answers many features, with its edge index in use:
// a ring of 400 points against features inside, outside, across and along it.
TEST(MoxRelationDifferential, LargeFilterWithItsEdgeIndexAgreesWithGeos)
{
    Shape big{VE_ENTITY_AREA, {}};
    for (int32_t k = 0; k < 100; k++)
        big.points.push_back({k, 0});
    for (int32_t k = 0; k < 100; k++)
        big.points.push_back({100, k});
    for (int32_t k = 0; k < 100; k++)
        big.points.push_back({100 - k, 100 - (k % 2)}); // a saw-tooth top
    for (int32_t k = 0; k < 100; k++)
        big.points.push_back({0, 100 - k});
    big.points.push_back({0, 0});
    mox_oracle::Geos geos;
    Generator gen(99, 110);
    int native = 0;
    int compared = 0;
    for (int i = 0; i < 300 && !HasFailure(); i++) {
        Shape b = gen.Next();
        compared += Compare(geos, big, b, &native) ? 1 : 0; // invalid features are left out
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(native, 500);
}

} // namespace
