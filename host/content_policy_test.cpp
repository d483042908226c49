#include "host/content_policy.hpp"

#include <gtest/gtest.h>

namespace zumrel::host {
namespace {

TEST(PolitiqueDeContenu, AllowsOwnFilesTheMakersSiteAndLocalHttpOnly) {
  EXPECT_EQ(politique_de_contenu("https://zumrel.com", "zumrel"),
            "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; "
            "img-src 'self' data: blob:; "
            "font-src 'self' data:; "
            "connect-src 'self' https://zumrel.com https://www.zumrel.com zumrel: "
            "http://127.0.0.1:* http://localhost:*");
}

}  // namespace
}  // namespace zumrel::host
