// SPDX-License-Identifier: MIT
#include "CommandWords.h"

#include <algorithm>

namespace cli {

// Both words of an option carry its long name in `option`, so "-s 2" goes as a pair: the typed
// "-s" and the value "2" both hold "--sectors", whichever spelling the user typed.
CommandWords CommandWords::without(std::string_view option) const {
    return without([option](const Word& word) { return word.option == option; });
}

CommandWords CommandWords::without(const std::function<bool(const Word&)>& leftOut) const {
    std::vector<Word> kept;
    std::ranges::copy_if(words_, std::back_inserter(kept), [&](const Word& word) { return !leftOut(word); });
    return CommandWords(std::move(kept));
}

CommandWords CommandWords::withAfterCommand(const std::vector<Word>& added) const {
    std::vector<Word> words = words_;
    // The first word flagged as the command; with none, `command` is end() and the added words go
    // at the end, so there is no end()+1.
    auto command = std::ranges::find_if(words, &Word::command);
    words.insert(command == words.end() ? command : command + 1, added.begin(), added.end());
    return CommandWords(std::move(words));
}

CommandWords CommandWords::otherCommand(const std::string& command, const std::vector<Word>& added) const {
    std::vector<Word> words;
    // Only the --simulator option and its value survive, in their original order; boards, sectors
    // and every other option of the old command are dropped.
    std::ranges::copy_if(words_, std::back_inserter(words),
                         [](const Word& word) { return word.option == "--simulator"; });
    // The new command word: no option name, flagged as the command, so a later withAfterCommand
    // inserts after it.
    words.push_back({command, "", true, false});
    words.insert(words.end(), added.begin(), added.end());
    return CommandWords(std::move(words));
}

std::string CommandWords::text() const {
    std::string line = "vondrel-cli";
    for (const Word& word : words_) {
        line += ' ' + shellWord(word.text);
    }
    return line;
}

std::vector<CommandWords::Word> optionWords(const std::string& longName, const std::string& typed,
                                            const std::string& value) {
    // The typed spelling is stored with the long name, so without("--sectors") removes it whether
    // the user typed "-s" or "--sectors".
    std::vector<CommandWords::Word> words{{typed, longName, false, false}};
    if (!value.empty()) {
        words.push_back({value, longName, false, true});
    }
    return words;
}

std::string shellWord(const std::string& word) {
    // An empty word is never plain and so comes out as a pair of quotes, which keeps it as an
    // argument of its own; "my file.s19" fails on the space and is quoted.
    const bool plain = !word.empty() && std::ranges::all_of(word, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("-_./:,=+@%").find(c) != std::string_view::npos;
    });
    if (plain) {
        return word;
    }
#ifdef _WIN32
    // The console's rules: double quotes, and a double quote inside doubled.
    std::string quoted = "\"";
    for (char c : word) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + '"';
#else
    // Single quotes keep everything; a single quote inside ends them, is escaped, and opens them again.
    std::string quoted = "'";
    for (char c : word) {
        // For it's the result is 'it'\''s': close, escaped quote, reopen.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + '\'';
#endif
}

}  // namespace cli
