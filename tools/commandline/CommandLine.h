#pragma once
// The command line of a tool, read the same way by every tool:
// - "--help" and "-h" ask for the usage, wherever they stand (also after a command word and in
//   the place of an option's value);
// - a word that begins with '-' is an option; one the tool does not name is refused, never taken
//   as a file name; an option takes the number of values the tool gives it, and one that lacks
//   them is refused;
// - "--" ends the options, so a file named "-x" can still be given after it; "-" alone is a word.
// The usage goes to stdout with exit code 0 when asked for, and to stderr with exit code 2 after
// the problem when a command line is refused.
#include <string>
#include <string_view>
#include <vector>

namespace tavrion {

class CommandLine {
public:
    struct Option {
        std::string name; // with its dashes, e.g. "--seconds"
        int values = 0;   // the words that follow it
    };

    enum class Reading { Run, Help, Refused };

    // `tool` begins each problem told; `usage` is the whole usage text, ending in a newline.
    CommandLine(std::string tool, std::string usage, std::vector<Option> known = {});

    // Reads argv[first] onwards.
    Reading read(int argc, const char* const* argv, int first = 1);

    // The words that are no option nor an option's value, in their order.
    const std::vector<std::string>& words() const { return words_; }
    bool has(std::string_view option) const;
    // The values of the option's last use; empty when it was not given.
    const std::vector<std::string>& values(std::string_view option) const;

    // After a reading other than Run: the usage (and the problem) where they belong; the exit code.
    int answer() const;
    // The tool's own refusal of a command line it read (a wrong word count, a bad value): 2.
    int refuse(std::string_view problem) const;

private:
    struct Given {
        std::string name;
        std::vector<std::string> values;
    };

    Reading refused(std::string problem);

    std::string tool_;
    std::string usage_;
    std::vector<Option> known_;
    std::vector<std::string> words_;
    std::vector<Given> given_;
    Reading reading_ = Reading::Run;
    std::string problem_;
};

} // namespace tavrion
