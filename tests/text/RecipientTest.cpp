/*
 * Checks that SplitRecipients cuts a list at commas and semicolons, drops empty tokens, keeps
 * blanks as they are and adds nothing for a null list.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/StringFunctions.h"
#include "text/RecipientSplitter.h"

namespace {

TEST(Recipients, CommaAndSemicolonEachEndAToken) {
    struct Row {
        const char* list;
        std::vector<const char*> numbers;
    };
    const Row rows[] = {
        {"123,456;789", {"123", "456", "789"}},
        {"+49 170;;0171,", {"+49 170", "0171"}},
        {",;", {}},
        {"", {}},
        {" ", {" "}},
        {";a,,b;", {"a", "b"}},
    };
    for (const Row& r : rows) {
        // The seeded entry shows that tokens are appended and earlier content stays, hence the + 1
        // in the index and size.
        std::vector<WString> out{W("kept")};
        SplitRecipients(W(r.list).c_str(), out);
        ASSERT_EQ(out.size(), r.numbers.size() + 1) << r.list;
        EXPECT_EQ(out[0], W("kept"));
        for (size_t i = 0; i < r.numbers.size(); ++i) EXPECT_EQ(out[i + 1], W(r.numbers[i]));
    }
    std::vector<WString> out;
    SplitRecipients(nullptr, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
