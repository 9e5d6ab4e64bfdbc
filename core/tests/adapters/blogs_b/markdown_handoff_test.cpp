// The blogs whose body is Markdown hand a document over with the same headings and lists their
// publishing writes: the text to paste, the clipboard and any link that carries the text.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "adapters/blogs_b/devto_adapter.h"
#include "adapters/blogs_b/hashnode_adapter.h"
#include "adapters/blogs_b/micropub_adapter.h"
#include "handoff/handoff_plan.h"
#include "model/connected_account.h"
#include "model/post_variant.h"
#include "util/percent_encoding.h"

namespace tolvara {
namespace {

// A document's heading and list, and a paragraph that only looks like a list.
PostVariant documentPost() {
  PostVariant v;
  v.text = "Plan\n\n1. Not a list\n\n\u2022 boat\n\u2022 oars";
  v.blockStyles = {{.text = "Plan", .kind = TextBlockKind::heading, .level = 2},
                   {.text = "\u2022 boat\n\u2022 oars", .kind = TextBlockKind::list}};
  return v;
}

constexpr const char* kMarkdown = "## Plan\n\n1\\. Not a list\n\n- boat\n- oars";

ConnectedAccount handoffAccount(std::string platformId, Json config) {
  ConnectedAccount account;
  account.platformId = std::move(platformId);
  account.tier = PlatformTier::handoff;
  account.config = std::move(config);
  return account;
}

struct MarkdownHandoffCase {
  const char* name;
  std::function<std::optional<HandoffPlan>(const PostVariant&)> plan;
  // The text a person pastes, as the plan should carry it for kMarkdown.
  std::string pasted;
};

TEST(MarkdownHandoffs, ADocumentsHeadingsAndListsAreInTheTextToPaste) {
  const std::string markdown = kMarkdown;
  const std::string devto = "---\ntitle: \"\"\npublished: true\n---\n\n" + markdown;
  const std::vector<MarkdownHandoffCase> cases{
      {"DEV",
       [](const PostVariant& v) {
         return DevtoAdapter().buildHandoff(v, handoffAccount("devto", Json::object()));
       },
       devto},
      {"Hashnode",
       [](const PostVariant& v) {
         return HashnodeAdapter().buildHandoff(v, handoffAccount("hashnode", Json::object()));
       },
       markdown},
      {"Micropub site",
       [](const PostVariant& v) {
         return MicropubAdapter().buildHandoff(
             v, handoffAccount("micropub", Json{{"me", "https://ada.example/"}}));
       },
       markdown},
      {"Micro.blog",
       [](const PostVariant& v) {
         return MicropubAdapter().buildHandoff(
             v, handoffAccount("micropub", Json{{"me", "https://ada.micro.blog/"}}));
       },
       markdown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plan = c.plan(documentPost());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->clipboardText, c.pasted);
    EXPECT_EQ(plan->text, c.pasted);
    // A link that carries the text carries the same Markdown.
    if (plan->appScheme) {
      EXPECT_EQ(*plan->appScheme, "microblog://post?text=" + percentEncode(c.pasted));
    }
    if (plan->intentUri) {
      EXPECT_NE(plan->intentUri->find(percentEncode(c.pasted)), std::string::npos);
    }

    // Without styles (a document with no heading and no list) the words are still only words.
    PostVariant plain;
    plain.text = "# Not mine\n\n1. as written";
    const auto escaped = c.plan(plain);
    ASSERT_TRUE(escaped);
    EXPECT_NE(escaped->clipboardText.value_or("").find("\\# Not mine\n\n1\\. as written"),
              std::string::npos)
        << escaped->clipboardText.value_or("");
  }
}

}  // namespace
}  // namespace tolvara
