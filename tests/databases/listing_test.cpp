/*
 * Builds small ROMs from plans, lists their databases and holds each row against the plan, the
 * directory functions and the removal rule. The first test covers the columns; the second covers
 * the protection column by handing the marked databases to RemovalRule and expecting it to refuse
 * them. Both work through the fixture's rom and image, which Load fills, so a plan must be
 * complete before Load is called. The last test needs no ROM: it checks how attribute words are
 * parsed into set and clear masks and how a value is turned back into words.
 */
#include "databases/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databases/attributes.h"
#include "edit_fixture.h"
#include "rom/chunks.h"
#include "rom/directory.h"
#include "rom/image.h"
#include "rom/layout.h"
#include "support/palm_os4_layout.h"

namespace corvale::testing {
namespace {

using ListingTest = EditTest;

// Every column of the table, read from the header that the builder wrote, on each side of
// the free chunk and in a TRG ROM, which keeps no record-list gap.
TEST_F(ListingTest, EveryColumnComesFromTheHeader) {
  for (const Placement placement :
       {Placement::Trg, Placement::DirectoryBelow, Placement::DirectoryAbove}) {
    SCOPED_TRACE(PlacementName(placement));
    rom = Rom{};
    RomPlan plan = StorePlan(placement);
    DatabasePlan& alpha = plan.databases[0];
    // 0x0200 + 0x0040 + 0x0008; the text expected below names the lowest bit first.
    alpha.attributes = 0x0248;  // backup, copy-protected, launchable data
    alpha.version = 7;
    // Both dates have the top bit set, so a signed reading would show, and they differ, so swapped
    // columns would too.
    alpha.creationDate = 0xB5C1'2345;
    alpha.modificationDate = 0xB5C2'0000;
    alpha.appInfo = Pattern(13, 4);
    alpha.sortInfo = Pattern(6, 2);
    Load(plan);
    const std::vector<ListedDatabase> listed = ListedDatabases(image);
    ASSERT_EQ(listed.size(), plan.databases.size());

    // Positions count from 1 and the vector from 0: listed[0] is position 1.
    const ListedDatabase& a = listed[0];
    EXPECT_EQ(a.position, 1u);
    EXPECT_EQ(a.name, "Alpha");
    EXPECT_EQ(a.type + a.creator, "DATAaaaa");
    EXPECT_FALSE(a.resource);
    EXPECT_EQ(a.attributes, 0x0248);
    EXPECT_EQ(AttributeText(a.attributes), "backup, copy-protected, launchable data");
    EXPECT_EQ(a.version, 7);
    EXPECT_EQ(a.created, 0xB5C1'2345u);
    EXPECT_EQ(a.modified, 0xB5C2'0000u);
    EXPECT_EQ(a.records, 3u);
    EXPECT_EQ(a.appInfoSize, 13u);
    EXPECT_EQ(a.sortInfoSize, 6u);
    // Offset and size depend on the placement, so they are compared with the directory's own
    // answers, not with literals.
    EXPECT_EQ(a.headerOffset, DatabaseHeaderOffset(image, 1));
    EXPECT_EQ(a.size, DatabaseSize(image, 1));
    EXPECT_FALSE(a.protection.Protected());

    const ListedDatabase& gamma = listed[3];
    EXPECT_TRUE(gamma.resource);
    EXPECT_EQ(gamma.attributes & resourceAttribute, resourceAttribute);
    EXPECT_EQ(AttributeText(gamma.attributes), "");  // the kind says PRC
    EXPECT_EQ(gamma.records, 3u);
    EXPECT_EQ(gamma.appInfoSize, plan.databases[3].appInfo ? plan.databases[3].appInfo->size() : 0);

    const ListedDatabase& boot = listed[5];
    EXPECT_EQ(boot.protection.reason, Protection::SystemDatabase);
    EXPECT_EQ(boot.protection.Text(), "system database (creator psys)");
  }
}

// The listing marks what the removal rule refuses, with the same reason, and refuses
// nothing it marks as free to go.
TEST_F(ListingTest, ProtectionIsTheRemovalRulesAnswer) {
  RomPlan plan;
  plan.databases = {Db("Other", "DATA", "oooo", Side::Below, false, {4}),
                    Db("Code", "appl", "cccc", Side::Above, true, {16, 24}),
                    Db("Sys", "rsrc", "psys", Side::Below, true, {8})};
  Load(plan);
  const std::uint32_t code = DatabaseHeaderOffset(image, 2);
  // The header field is made to point 6 bytes past the start of an entry's chunk, so an address
  // inside a chunk must protect its database, not just one that equals the chunk's start.
  image.Write32(layout4.splashScreenAddress,
                image.Read32(layout4.bigRomAddress) +
                    image.AddressToOffset(EntryChunkField(image, code, 2)) + 6);
  const std::vector<ListedDatabase> listed = ListedDatabases(image);
  EXPECT_EQ(listed[0].protection, RemovalProtection{});
  EXPECT_EQ(listed[1].protection,
            (RemovalProtection{Protection::HeaderField, layout4.splashScreenAddress}));
  EXPECT_EQ(listed[1].protection.Text(),
            "holds what the ROM header's field at offset 342 designates");
  EXPECT_EQ(listed[2].protection.reason, Protection::SystemDatabase);
  for (const ListedDatabase& db : listed) {
    if (!db.protection.Protected()) continue;
    EXPECT_EQ(RemovalRule(rom, static_cast<std::uint16_t>(db.position)).outcome,
              RemovalOutcome::Refused);
  }
  // Removed last, because the rows in listed describe the store before any removal.
  EXPECT_EQ(RemovalRule(rom, 1).outcome, RemovalOutcome::Removed);
  EXPECT_OPEN_HEAP_OK(image);

  rom = Rom{};
  RomPlan single;
  // The same type, creator and side as "Other", which was free to go: only being alone in the
  // store protects it.
  single.databases = {Db("Only", "DATA", "oooo", Side::Below, false, {2})};
  Load(single);
  EXPECT_EQ(ListedDatabaseAt(image, 1).protection.reason, Protection::LastDatabase);
  EXPECT_EQ(ListedDatabaseAt(image, 1).protection.Text(), "the store's last database");
}

// Attribute words both ways: what is shown, and what `set` takes.
TEST(AttributeWordsTest, ParseAndShow) {
  struct Row {
    const char* text;
    std::uint16_t set;
    std::uint16_t clear;
    const char* problem;  // the start of the problem, "" when none
  };
  // Case does not matter, a space may stand for a hyphen, and a word without a sign is set:
  // "hidden, Launchable Data" gives 0x0100 + 0x0200 = 0x0300.
  const Row rows[] = {
      {"+backup,-copy-protected", 0x0008, 0x0040, ""},
      {"hidden, Launchable Data", 0x0300, 0, ""},
      {"-READ-ONLY,+bundle,+recyclable", 0x0C00, 0x0002, ""},
      {"+backup,-backup", 0x0008, 0, "backup is both set and cleared"},
      {"+fast", 0, 0, "no attribute \"fast\" (attributes: read-only, appinfo-dirty,"},
      {"-resource", 0, 0, "the resource attribute stays"},
      {"+open", 0, 0, "the open attribute stays"},
      {"backup,,hidden", 0x0008, 0, "an empty attribute"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const AttributeChanges changes = ParseAttributeChanges(row.text);
    EXPECT_TRUE(changes.problem.starts_with(row.problem)) << changes.problem;
    // Each string starts with "", so this line is what catches a problem where none is expected.
    EXPECT_EQ(changes.problem.empty(), row.problem[0] == '\0');
    if (!changes.problem.empty()) continue;
    EXPECT_EQ(changes.set, row.set);
    EXPECT_EQ(changes.clear, row.clear);
  }
  // 0x9003 is 0x8000 + 0x1000 + 0x0002 + 0x0001: the bit without a name shows as hex, and the
  // resource bit is left out.
  EXPECT_EQ(AttributeText(0x9003), "read-only, 0x1000, open");
  EXPECT_EQ(AttributeWords(0x0204), (std::vector<std::string>{"appinfo-dirty", "launchable-data"}));
}

}  // namespace
}  // namespace corvale::testing
