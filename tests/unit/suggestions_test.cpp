/*
 * Checks how a query is compared with the local words and how a text of suggestions is cut into
 * entries. The ratio is twice the number of matched code points over the code points of both
 * texts. Matches come from the longest common block, then from what lies left and right of it.
 * local_suggestions keeps the words whose ratio is at least 0.6 and joins them with a comma and a
 * space.
 */
#include "web/suggestions.h"

#include <gtest/gtest.h>

namespace quillane {
namespace {

// For "python" and "tion" the longest block is "on", and "t" matches to its left: 3 matches, so 2
// * 3 / (6 + 4) = 0.6.
TEST(SimilarityRatio, CountsMatchingCodePoints) {
    const struct {
        const char* name;
        const char* word;
        const char* query;
        double ratio;
    } cases[] = {
        {"same text", "python", "python", 1.0},
        {"nothing in common", "python", "qwz", 0.0},
        {"one letter left out", "exemple", "exmple", 12.0 / 13.0},
        {"blocks left and right of the longest", "python", "tion", 0.6},
        {"accented letter is one code point", "d\u00e9finition", "definition", 18.0 / 20.0},
        {"case counts", "Python", "python", 10.0 / 12.0},
        {"empty query", "python", "", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(similarity_ratio(c.word, c.query), c.ratio) << c.name;
    }
}

// The tie rule changes results. For "cbcb" and "cbb" the first "cb" of the word is taken, which
// leaves "cb" against "b" for one more match, 3 in total.
TEST(SimilarityRatio, TakesTheLongestBlockEarliestInTheWordThenInTheQuery) {
    const struct {
        const char* name;
        const char* word;
        const char* query;
        double ratio;
    } cases[] = {
        // "b" first in the word leaves "aa" with nothing on the query's right.
        {"earliest in the word", "baa", "acab", 2.0 * 1 / 7},
        {"earliest in the word, then its right part", "cbcb", "cbb", 2.0 * 3 / 7},
        // "b" at the start of the query leaves "bab" for the right part "ccbc".
        {"earliest in the query", "bccbc", "bbab", 2.0 * 2 / 9},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(similarity_ratio(c.word, c.query), c.ratio) << c.name;
    }
}

// "ordination" matches 7 code points in both "ordinateur" and "définition", so both score 14 / 20
// = 0.7 and the order falls to the word itself. The long query has 29 code points, so even a full
// match of "kangourou" gives 18 / 38, about 0.47. No match is nullopt, not an empty string.
TEST(LocalSuggestions, KeepsCloseWordsBestFirst) {
    const struct {
        const char* name;
        const char* query;
        std::optional<std::string> expected;
    } cases[] = {
        {"plural of a local word", "kangourous", "kangourou"},
        {"a letter missing", "exmple", "exemple"},
        {"nothing close", "xyz", std::nullopt},
        {"threshold is inclusive, 0.57 is not kept", "tion", "python"},
        {"equal ratios: the greater word first", "ordination", "ordinateur, d\u00e9finition"},
        {"no case folding", "PYTHON", std::nullopt},
        {"accents are not folded", "elephant", "\u00e9l\u00e9phant"},
        {"a long query never reaches the threshold", "kangourou kangourou kangourou", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(local_suggestions(c.query), c.expected) << c.name;
    }
}

// Trimming comes before the test for emptiness, so a piece of white space alone is dropped, while
// the space inside "New York" stays.
TEST(SuggestionEntries, SplitsAtCommasAndDropsEmptyPieces) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> entries;
    } cases[] = {
        {"service reply", "Paris, Pari, Parys", {"Paris", "Pari", "Parys"}},
        {"empty piece between commas", "a, , b", {"a", "b"}},
        {"no comma", "Paris", {"Paris"}},
        {"only a comma", ",", {}},
        {"white space around and inside", "  New York ,\tLos Angeles\n", {"New York", "Los Angeles"}},
        {"no-break space trimmed", "\u00a0caf\u00e9\u00a0,x", {"caf\u00e9", "x"}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(suggestion_entries(c.text), c.entries) << c.name;
    }
}

}  // namespace
}  // namespace quillane
