#pragma once

// A fixture with one engine over the fake platform, whose program folder and
// current folder are temporary folders of the test's own.

#include <gtest/gtest.h>

#include <memory>

#include "engine/mirval_engine.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval::testing {

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() {
    platform.program_dir = program.str();
    platform.cwd = work.str();
  }

  // Built on first use, so it reads the settings file as the test left it.
  MirvalEngine& engine() {
    if (!engine_)
      engine_ = std::make_unique<MirvalEngine>(Services{.platform = platform}, program.str());
    return *engine_;
  }
  // The next engine() is a new one, as after a restart.
  void engine_reset() { engine_.reset(); }

  TempDir program, work;
  FakePlatform platform;

 private:
  std::unique_ptr<MirvalEngine> engine_;
};

}  // namespace mirval::testing
