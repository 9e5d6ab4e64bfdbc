#include <gtest/gtest.h>

#include "util/html_escape.h"

namespace tolvara {
namespace {

TEST(EscapeHtml, ReplacesTheFiveCharactersAndKeepsTheRest) {
  EXPECT_EQ(escapeHtml("<script>alert(\"x\" & 'y')</script>"),
            "&lt;script&gt;alert(&quot;x&quot; &amp; &#39;y&#39;)&lt;/script&gt;");
  // Ampersands of entities are escaped again: the text is shown, not interpreted.
  EXPECT_EQ(escapeHtml("&amp;"), "&amp;amp;");
  EXPECT_EQ(escapeHtml("line\nbreak \u00e9 ]]>"), "line\nbreak \u00e9 ]]&gt;");
  EXPECT_EQ(escapeHtml(""), "");
}

}  // namespace
}  // namespace tolvara
