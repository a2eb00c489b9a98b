// The length rule of created and entered folders, from what GetFullPathNameA answered.
#include <gtest/gtest.h>

#include "base.h"

namespace {

TEST(FolderLength, AtMost258Characters) {
  struct Case {
    uint32_t fullLength;  // GetFullPathNameA's result
    uint32_t error;       // its last error when the result is 0
    int tooLong;
  } cases[] = {
      {3, 0, 0},      // C:\ .
      {257, 0, 0},    {258, 0, 0},
      {259, 0, 1},    // accepted by Wine, which then corrupts its heap
      {260, 0, 1},    {261, 0, 1},  // the size a 260-character path needs with its NUL
      {519, 0, 1},
      {0, 206, 1},    // Wine: the path (or its full form) has 260 characters or more
      {0, 123, 0},    // another failure (an invalid name): left to CreateDirectoryA and SetCurrentDirectoryA
      {0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsFolderPathTooLong(c.fullLength, c.error), c.tooLong) << c.fullLength << " error " << c.error;
}

}  // namespace
