// Tests of the stop requests: the stop-request file.
#include "support/temp_folder.hpp"
#include "torqad/core/stop_request.hpp"

#include <gtest/gtest.h>

namespace torqad {
namespace {

using torqa_test::TempFolder;

TEST(CheckStopFile, DeletesTheFileAndSetsTheFlag) {
  TempFolder dir;
  RunState run;
  run.file_stem = dir.file("xx");
  check_stop_file(run);
  EXPECT_EQ(run.stop_requested, 0);
  dir.write("xx.fin", "");
  check_stop_file(run);
  EXPECT_EQ(run.stop_requested, 1);
  EXPECT_FALSE(dir.exists("xx.fin"));
}

}  // namespace
}  // namespace torqad
