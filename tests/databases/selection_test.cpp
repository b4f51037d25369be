#include "databases/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixture.h"

namespace corvale::testing {
namespace {

using SelectionTest = EditTest;

// A store of names that differ by case, by a locale and by a code page 1252 letter.
RomPlan NamesPlan() {
  RomPlan plan;
  plan.databases = {Db("Mail", "DATA", "mail", Side::Below, false, {4}),
                    Db("MemoDB", "DATA", "memo", Side::Below, false, {4}),
                    Db("notes", "DATA", "nta1", Side::Above, false, {4}),
                    Db("Notes", "DATA", "nta2", Side::Above, false, {4}),
                    Db("Caf\xE9", "DATA", "cafe", Side::Below, false, {4}),
                    Db("Mail", "appl", "mail", Side::Above, true, {8}),
                    Db("Mail_deDE", "ovly", "mail", Side::Below, true, {8}),
                    Db("Mail_enUS", "ovly", "mail", Side::Above, true, {8})};
  return plan;
}

TEST_F(SelectionTest, WordsSelectTheDatabasesAPersonMeans) {
  Load(NamesPlan());
  struct Row {
    const char* argument;
    std::vector<std::uint32_t> positions;
    const char* problem = "";  // the start of the problem; "" when none
  };
  const Row rows[] = {
      {"#2", {2}},
      {"#3-5", {3, 4, 5}},
      {"#8-8", {8}},
      {"#0", {}, "no database at position #0 (the store holds 8)"},
      {"#7-9", {}, "no database at position #7-9 (the store holds 8)"},
      {"#5-3", {}, "the range #5-3 runs backwards; write the lower position first"},
      {"MemoDB", {2}},
      {"memodb", {2}},  // no other matches without regard to case
      {"notes", {3}},   // exactly so: the one of that case
      {"NOTES", {}, "the name \"NOTES\" is ambiguous (positions #3, #4)"},
      {"Mail", {}, "the name \"Mail\" is ambiguous (positions #1, #6)"},
      {"Caf\xC3\xA9", {5}},  // as list shows it, in UTF-8
      {"CAF\xC3\x89", {5}},  // and in another case
      {"Caf\xE9", {5}},      // byte for byte
      {"*_??US", {8}},
      {"Mail_*", {7, 8}},
      {"m[a-e]*", {1, 2, 6, 7, 8}},  // as typed nothing matches: without regard to case
      {"[!M]otes", {3, 4}},
      {"*_frFR", {}, "no database name matches \"*_frFR\""},
      {"Mial", {}, R"(no database named "Mial"; the nearest: "Mail" (#1), "Mail" (#6))"},
      {"Memo", {}, R"(no database named "Memo"; the nearest: "MemoDB" (#2))"},
      {"Zebra", {}, "no database named \"Zebra\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    const DatabaseSelection selection = SelectDatabases(image, row.argument);
    EXPECT_EQ(selection.positions, row.positions);
    EXPECT_TRUE(selection.problem.starts_with(row.problem)) << selection.problem;
    EXPECT_EQ(selection.problem.empty(), row.problem[0] == '\0') << selection.problem;
  }
  EXPECT_EQ(DatabasesOfTypeAndCreator(image, "ovly", std::nullopt),
            (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(DatabasesOfTypeAndCreator(image, std::nullopt, "mail"),
            (std::vector<std::uint32_t>{1, 6, 7, 8}));
  EXPECT_EQ(DatabasesOfTypeAndCreator(image, "appl", "mail"), std::vector<std::uint32_t>{6});
  EXPECT_TRUE(DatabasesOfTypeAndCreator(image, "ovly", "memo").empty());
}

TEST(PositionWordsTest, MalformedPositions) {
  for (const char* malformed : {"#", "#2x", "#3-", "#3-x", "#1-2-3", "#4 "}) {
    EXPECT_TRUE(IsMalformedPosition(malformed)) << malformed;
  }
  for (const char* fine : {"#2", "#3-7", "#x", "#Notes", "Notes", "#-3"}) {
    EXPECT_FALSE(IsMalformedPosition(fine)) << fine;
  }
}

}  // namespace
}  // namespace corvale::testing
