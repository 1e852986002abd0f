// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The user's command line word by word, as the parser understood it, so that the program can print a
// command that the user may run instead: the same line with an option left out, added or moved. Every
// advice that names a command is made from these words, never typed out by hand.
class CommandWords {
  public:
    struct Word {
        std::string text;
        // The long name of the option that this word gives or is the value of ("--sectors"); empty for
        // the command and for positional arguments.
        std::string option;
        bool command = false;  // the word that names the command
        bool value = false;    // the value of the option before it
    };

    CommandWords() = default;
    explicit CommandWords(std::vector<Word> words) : words_(std::move(words)) {}

    const std::vector<Word>& words() const { return words_; }
    // The words of the option left out: the option itself and its value.
    CommandWords without(std::string_view option) const;
    // The words that `leftOut` picks left out.
    CommandWords without(const std::function<bool(const Word&)>& leftOut) const;
    // These words put right after the command (at the end when there is none).
    CommandWords withAfterCommand(const std::vector<Word>& added) const;
    // Another command on the same boards: the words that choose where the boards are (--simulator) kept,
    // then the command and these words.
    CommandWords otherCommand(const std::string& command, const std::vector<Word>& added) const;
    // The line as a shell takes it: "vondrel-cli", then every word, quoted where a shell would split or
    // expand it.
    std::string text() const;

  private:
    std::vector<Word> words_;
};

// An option and its value as words, for withAfterCommand: option("--sectors", "-s", "2").
std::vector<CommandWords::Word> optionWords(const std::string& longName, const std::string& typed,
                                            const std::string& value = "");

// A word quoted for the shell where it needs it: 'my file.s19'.
std::string shellWord(const std::string& word);

}  // namespace cli
