/*
 * Copies string tables held as a StringArray, a plain array or a vector into one vector form, so
 * that tableIs can check them against a literal list and report the first difference as a result
 * for EXPECT_TRUE.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <initializer_list>
#include <iterator>
#include <vector>

namespace zev::test
{
inline std::vector<juce::String> entriesOf (const juce::StringArray& table)
{
    return { table.begin(), table.end() };
}

// Taking the array by reference keeps its length in the type, so N is deduced and std::end works.
template <size_t N>
std::vector<juce::String> entriesOf (const juce::String (&table)[N])
{
    return { std::begin (table), std::end (table) };
}

inline std::vector<juce::String> entriesOf (const std::vector<juce::String>& table)
{
    return table;
}

/** Compares a table with its expected entries, position by position, naming the first mismatch. */
inline ::testing::AssertionResult tableIs (const std::vector<juce::String>& actual,
                                           std::initializer_list<const char*> expected)
{
    // Sizes are settled first because the loop below indexes actual without a bounds check.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << ", expected " << expected.size();

    size_t i = 0;
    for (const char* e : expected)
    {
        if (actual[i] != juce::String (e))
            return ::testing::AssertionFailure() << "position " << i << " is \"" << actual[i] << "\", expected \""
                                                 << e << "\"";
        ++i;
    }

    return ::testing::AssertionSuccess();
}
} // namespace zev::test
