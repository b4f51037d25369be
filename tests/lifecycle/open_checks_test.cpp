#include "lifecycle/open_checks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace corvale::testing {
namespace {

// The items of the README's list of opening's rules, each on one line: the list that
// follows the "## Robustness" heading, its wrapped lines joined by a space.
std::vector<std::string> ReadmeRules() {
  std::ifstream readme(CORVALE_README);
  std::vector<std::string> items;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    if (line.starts_with("## ")) {
      if (inSection) break;
      inSection = line == "## Robustness";
    } else if (inSection && line.starts_with("- ")) {
      items.push_back(line.substr(2));
    } else if (inSection && !items.empty() && line.starts_with("  ")) {
      items.back() += " " + line.substr(line.find_first_not_of(' '));
    } else if (inSection && !items.empty()) {
      break;
    }
  }
  return items;
}

TEST(OpenRules, AreTheReadmesListInTheirOrder) {
  std::vector<std::string> expected;
  for (const OpenRule& rule : OpenRules()) {
    expected.push_back(std::string("**") + rule.name + "**: " + rule.demands);
  }
  EXPECT_EQ(ReadmeRules(), expected) << "the README's Robustness section lists the rules of "
                                        "src/lifecycle/open_checks.cpp, one item per row";
}

TEST(OpenRules, GiveEachRefusalOneMessage) {
  // Every refusal but the acceptance is made by a rule, and every rule that makes it
  // (the store's four make StoreShape) gives it the same message.
  std::map<OpenCheck, std::vector<RefusalMessage>> messages;
  for (const OpenRule& rule : OpenRules()) {
    for (const OpenRefusal& refusal : rule.refusals) {
      if (refusal.check != OpenCheck::Accepted) messages[refusal.check].push_back(refusal.message);
    }
  }
  for (int value = 1; value <= static_cast<int>(OpenCheck::ReadError); ++value) {
    const auto check = static_cast<OpenCheck>(value);
    ASSERT_FALSE(messages[check].empty()) << "no rule makes OpenCheck " << value;
    for (const RefusalMessage message : messages[check]) {
      EXPECT_EQ(message, MessageOf(check)) << "OpenCheck " << value;
    }
  }
}

}  // namespace
}  // namespace corvale::testing
