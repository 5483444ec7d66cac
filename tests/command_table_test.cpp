// The command table's usage lines against the commands' own operands and
// options, so that a usage line that the messages show cannot drift from
// what the command takes.
#include <CLI/CLI.hpp>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "velarc/commands.h"

namespace {

// A word of a usage line, without its brackets; `optional` when the brackets
// hold it.
struct UsageWord {
    std::string text;
    bool optional = false;
};

std::vector<UsageWord> usage_words(const std::string& usage)
{
    std::vector<UsageWord> words;
    std::istringstream in(usage);
    std::string word;
    bool optional = false;
    while (in >> word) {
        if (word.starts_with('[')) {
            optional = true;
            word.erase(0, 1);
        }
        const bool closes = word.ends_with(']');
        if (closes)
            word.pop_back();
        if (word != "|")
            words.push_back({word, optional});
        if (closes)
            optional = false;
    }
    return words;
}

bool takes_value(const CLI::Option& option)
{
    return option.get_items_expected_min() > 0;
}

// Each usage line names the command, then its options as the command takes
// them (the value after one that takes one, brackets around one that may be
// left out) and its operands in order, "..." after one that takes many; and
// it names every option that takes a path or a name: all but --jobs, whose
// value is a number.
TEST(CommandTable, EachUsageLineShowsTheCommandsOperandsAndTheOptionsThatTakeANameOrPath)
{
    for (const Command& row : commands()) {
        CLI::App app;
        CLI::App* command = app.add_subcommand(row.name, row.summary);
        int exit_code = 0;
        row.add(*command, exit_code);
        const std::vector<CLI::Option*> operands =
            command->get_options([](const CLI::Option* option) { return option->get_positional(); });
        if (row.usage == nullptr) {
            // A command of commands, whose own help shows each one's use.
            EXPECT_FALSE(command->get_subcommands({}).empty()) << row.name;
            EXPECT_TRUE(operands.empty()) << row.name;
            continue;
        }
        const std::vector<UsageWord> words = usage_words(row.usage);
        ASSERT_GE(words.size(), 2U) << row.usage;
        EXPECT_EQ(words[0].text, "velarc") << row.usage;
        EXPECT_EQ(words[1].text, row.name) << row.usage;
        std::set<std::string> options_shown;
        std::size_t operand = 0;
        for (std::size_t k = 2; k < words.size(); ++k) {
            const UsageWord& word = words[k];
            if (word.text.starts_with("-")) {
                const CLI::Option* option = command->get_option_no_throw(word.text);
                ASSERT_NE(option, nullptr) << row.usage << ": " << word.text;
                EXPECT_EQ(word.optional, !option->get_required()) << row.usage << ": " << word.text;
                options_shown.insert(option->get_name());
                if (takes_value(*option)) {
                    ASSERT_LT(k + 1, words.size()) << row.usage << ": " << word.text;
                    EXPECT_EQ(words[++k].text, option->get_type_name()) << row.usage << ": " << word.text;
                }
                continue;
            }
            ASSERT_LT(operand, operands.size()) << row.usage << ": " << word.text;
            const CLI::Option& taken = *operands[operand++];
            const bool many = word.text.ends_with("...");
            EXPECT_EQ(word.text.substr(0, word.text.find_first_of("|.")), taken.get_name()) << row.usage;
            EXPECT_EQ(many, taken.get_items_expected_max() > 1) << row.usage << ": " << word.text;
            EXPECT_EQ(word.optional, !taken.get_required()) << row.usage << ": " << word.text;
        }
        EXPECT_EQ(operand, operands.size()) << row.usage;
        for (const CLI::Option* option : command->get_options()) {
            if (!option->get_positional() && takes_value(*option) && option->get_name() != "--jobs") {
                EXPECT_TRUE(options_shown.contains(option->get_name()))
                    << row.usage << ": " << option->get_name();
            }
        }
    }
}

} // namespace
