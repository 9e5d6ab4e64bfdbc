// Work the window leaves until its first frame is up still gets done.
#include <gtest/gtest.h>

#include "state/composer/character_catalog_state.h"
#include "state/composer/composer_workspace.h"
#include "ui/app_frame_fixture.h"

namespace tolvara {
namespace {

using testing_support::AppFrameFixture;
using testing_support::waitUntil;

TEST(AfterFirstFrame, TheCharacterCatalogueIsReadWithoutOpeningThePanel) {
  AppFrameFixture f;
  CharacterCatalogState* characters = f.services->composer()->characters();
  ASSERT_NE(characters, nullptr);
  ASSERT_TRUE(waitUntil([&] { return characters->loaded() || characters->error(); }, 60000));
  EXPECT_TRUE(characters->loaded()) << characters->error().value_or("");
  EXPECT_FALSE(characters->catalog()->symbolGroups().empty());
}

}  // namespace
}  // namespace tolvara
