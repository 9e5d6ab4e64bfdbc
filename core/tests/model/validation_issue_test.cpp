#include "model/validation_issue.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

ValidationIssue issue(IssueSeverity severity, std::string code) {
  return ValidationIssue::withSeverity(severity, std::move(code), "Something about Bluesky.");
}

TEST(ValidationIssue, NamedBuildersSetTheirSeverityAndKeepEveryPart) {
  struct Case {
    ValidationIssue built;
    IssueSeverity severity;
    std::optional<std::string> field;
  };
  const Case cases[] = {
      {ValidationIssue::error("c.e", "Message.", "media"), IssueSeverity::error, "media"},
      {ValidationIssue::warning("c.w", "Message.", "text"), IssueSeverity::warning, "text"},
      {ValidationIssue::info("c.i", "Message."), IssueSeverity::info, std::nullopt},
      {ValidationIssue::withSeverity(IssueSeverity::warning, "c.s", "Message.", "poll"),
       IssueSeverity::warning, "poll"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.built.severity, c.severity) << c.built.code;
    EXPECT_EQ(c.built.message, "Message.") << c.built.code;
    EXPECT_EQ(c.built.field, c.field) << c.built.code;
  }
}

TEST(ValidationIssue, TextFormLeavesTheFieldOut) {
  const ValidationIssue info{IssueSeverity::info, "text.card_only",
                             "The text goes out as a card on Bluesky.", "text"};
  EXPECT_EQ(info.toString(), "[info] text.card_only: The text goes out as a card on Bluesky.");
  const ValidationIssue error{IssueSeverity::error, "media.required", "Add a photo.", std::nullopt};
  EXPECT_EQ(error.toString(), "[error] media.required: Add a photo.");
}

TEST(ValidationIssue, FiltersKeepOrderAndHasErrorsNeedsAnError) {
  const std::vector<ValidationIssue> none;
  EXPECT_FALSE(hasErrors(none));
  EXPECT_TRUE(errors(none).empty());

  const std::vector<ValidationIssue> mild = {issue(IssueSeverity::warning, "a.w"),
                                             issue(IssueSeverity::info, "a.i")};
  EXPECT_FALSE(hasErrors(mild));

  const std::vector<ValidationIssue> mixed = {
      issue(IssueSeverity::error, "e.second_in_code_order"), issue(IssueSeverity::warning, "w.1"),
      issue(IssueSeverity::info, "i.1"), issue(IssueSeverity::error, "e.first_in_code_order"),
      issue(IssueSeverity::warning, "w.2")};
  EXPECT_TRUE(hasErrors(mixed));
  const auto errorList = errors(mixed);
  ASSERT_EQ(errorList.size(), 2u);
  EXPECT_EQ(errorList[0].code, "e.second_in_code_order");
  EXPECT_EQ(errorList[1].code, "e.first_in_code_order");
  const auto warningList = warnings(mixed);
  ASSERT_EQ(warningList.size(), 2u);
  EXPECT_EQ(warningList[0].code, "w.1");
  EXPECT_EQ(warningList[1].code, "w.2");
}

}  // namespace
}  // namespace tolvara
