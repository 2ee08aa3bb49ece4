// Whether the environment tells of a terminal with 24-bit colour, and that
// the settings override that guess and the guess of the terminal's images
// either way.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/listed_environment.h"
#include "settings.h"
#include "terminal/terminal_guess.h"

namespace {

struct guess_case {
    std::vector<std::string> environment;  // NAME=value
    bool true_colour;
};

// Near misses stand beside the matches to pin down each rule: COLORTERM has to hold one of two
// words, "direct" counts as an ending after a hyphen, and VTE_VERSION has to be a number, with the
// limit above 3405 and no higher than 3600. In the last group COLORTERM or the multiplexer's own
// TERM still counts.
const guess_case guesses[] = {
    {{}, false},
    {{"TERM=xterm-256color"}, false},
    {{"COLORTERM=truecolor"}, true},
    {{"COLORTERM=24bit"}, true},
    {{"COLORTERM=yes"}, false},
    {{"TERM=xterm-direct"}, true},
    {{"TERM=direct"}, false},
    {{"TERM=xterm-kitty"}, true},
    {{"TERM=alacritty"}, true},
    {{"TERM=foot"}, true},
    {{"TERM=wezterm"}, true},
    {{"TERM=xterm-ghostty"}, true},
    {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"}, true},
    {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"}, true},
    {{"TERM=xterm-256color", "TERM_PROGRAM=vscode"}, true},
    {{"TERM=xterm-256color", "TERM_PROGRAM=ghostty"}, true},
    {{"TERM=xterm-256color", "TERM_PROGRAM=Apple_Terminal"}, false},
    {{"TERM=xterm-256color", "KITTY_WINDOW_ID=1"}, true},
    {{"TERM=xterm-256color", "WT_SESSION=0b2f4c1e-52a4-4c4e-9d1d-6f1f3a6e0e3a"}, true},
    {{"TERM=xterm-256color", "KONSOLE_VERSION=230804"}, true},
    {{"TERM=xterm-256color", "VTE_VERSION=3600"}, true},
    {{"TERM=xterm-256color", "VTE_VERSION=7200"}, true},
    {{"TERM=xterm-256color", "VTE_VERSION=3405"}, false},
    {{"TERM=xterm-256color", "VTE_VERSION=new"}, false},
    {{"TERM=xterm-256color", "VTE_VERSION="}, false},
    // A multiplexer's own terminal: the outer terminal's variables are
    // inherited, but its 24-bit colours may not be passed through.
    {{"TERM=tmux-256color", "KITTY_WINDOW_ID=1"}, false},
    {{"TERM=screen-256color", "VTE_VERSION=7200", "TERM_PROGRAM=iTerm.app"}, false},
    {{"TERM=tmux-256color", "COLORTERM=truecolor"}, true},
    {{"TERM=tmux-direct"}, true},
};

// The settings of a run of "flag ARGUMENTS..." in this environment.
start_request read_with(const std::vector<std::string>& environment, std::vector<std::string> arguments)
{
    // Has to come before the reading below, which looks up its variables through listed_variable.
    list_environment(environment);
    arguments.insert(arguments.begin(), "flag");
    std::vector<char*> argv;
    // The pointers lead into the strings of this function's own copy, so that vector must not grow
    // or change once they are taken. The program's name was put in first for that reason.
    for (std::string& w : arguments)
        argv.push_back(&w[0]);
    // argv ends with a null pointer that argc leaves out: one option gives an argc of 2 and three
    // entries.
    argv.push_back(nullptr);
    return read_start_request((int)arguments.size(), argv.data(), listed_variable);
}

TEST(TrueColourGuessTest, EnvironmentsGiveTheirModes)
{
    for (const guess_case& c : guesses) {
        SCOPED_TRACE(described(c.environment));
        list_environment(c.environment);
        EXPECT_EQ(terminal_says_true_colour(listed_variable), c.true_colour);
    }
}

TEST(TrueColourGuessTest, TheSettingOverridesTheGuess)
{
    struct overridden {
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        bool true_colour;
    };
    // The order of precedence is option, then variable, then guess. The third case shows the first
    // step, where --colors=256 beats FLAG_COLORS=truecolor, and the others set one of them against
    // what the environment tells.
    const overridden cases[] = {
        {{"COLORTERM=truecolor", "FLAG_COLORS=256"}, {}, false},
        {{"TERM=xterm-256color", "FLAG_COLORS=24bit"}, {}, true},
        {{"COLORTERM=truecolor", "FLAG_COLORS=truecolor"}, {"--colors=256"}, false},
        {{"TERM=xterm-256color"}, {"--colors=truecolor"}, true},
    };
    for (const overridden& c : cases) {
        start_request request = read_with(c.environment, c.arguments);
        // The settings are looked at only for a request to run. Otherwise the test stops here and
        // shows the message.
        ASSERT_EQ(request.action, start_action::run) << request.message;
        EXPECT_EQ(request.chosen.true_colour, c.true_colour);
    }
}

// "auto" is what the environment tells, and only a protocol named is the
// user's own choice.
TEST(GraphicsGuessTest, TheSettingOverridesTheGuess)
{
    struct overridden {
        std::vector<std::string> environment;
        std::vector<std::string> arguments;
        graphics_protocol graphics;
        bool named;
    };
    // The third case has both: the option auto sets aside the cells named by the variable and goes
    // back to the guess, kitty, so nothing counts as named. The last case names cells, the same
    // value a guess can give, and is told apart by the flag alone.
    const overridden cases[] = {
        {{"TERM=foot"}, {}, graphics_protocol::sixel, false},
        {{"TERM=foot", "FLAG_GRAPHICS=kitty"}, {}, graphics_protocol::kitty, true},
        {{"TERM=xterm-kitty", "FLAG_GRAPHICS=cells"}, {"--graphics=auto"}, graphics_protocol::kitty, false},
        {{"TERM=xterm-256color", "FLAG_GRAPHICS=auto"}, {}, graphics_protocol::cells, false},
        {{"TERM=xterm-kitty"}, {"--graphics=cells"}, graphics_protocol::cells, true},
    };
    for (const overridden& c : cases) {
        SCOPED_TRACE(described(c.environment));
        start_request request = read_with(c.environment, c.arguments);
        ASSERT_EQ(request.action, start_action::run) << request.message;
        // Compared as int so that a failure prints plain numbers.
        EXPECT_EQ((int)request.chosen.graphics, (int)c.graphics);
        EXPECT_EQ(request.chosen.graphics_named, c.named);
    }
}

}  // namespace
