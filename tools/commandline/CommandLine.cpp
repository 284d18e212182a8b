/*
 * Parses a tool's arguments against a list of known options, each with a fixed number of values,
 * into plain words and given options, or into a help or refusal result. read must run before has,
 * values or answer; a refusal keeps its message so that answer can print it with the usage and
 * return exit code 2, while help prints the usage and returns 0.
 */
#include "CommandLine.h"

#include <cstdio>
#include <utility>

namespace tavrion {

namespace {

bool asksForHelp(std::string_view word)
{
    return word == "--help" || word == "-h";
}

bool isOption(std::string_view word)
{
    // A lone "-" is not an option, so it is kept as a plain word.
    return word.size() > 1 && word.front() == '-';
}

} // namespace

CommandLine::CommandLine(std::string tool, std::string usage, std::vector<Option> known)
    : tool_(std::move(tool)), usage_(std::move(usage)), known_(std::move(known))
{
}

CommandLine::Reading CommandLine::read(int argc, const char* const* argv, int first)
{
    // Clears all earlier results, so the same object can read another argument list.
    words_.clear();
    given_.clear();
    problem_.clear();
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (optionsEnded || !isOption(word)) {
            words_.emplace_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (asksForHelp(word)) {
            return reading_ = Reading::Help;
        }
        const Option* option = nullptr;
        // There is no break, so if two known options share a name the later one is used.
        for (const auto& known : known_) {
            if (known.name == word) {
                option = &known;
            }
        }
        if (option == nullptr) {
            return refused("unknown option " + std::string(word));
        }
        Given given{option->name, {}};
        // Takes the next option->values arguments as values even when they begin with '-': with
        // "--out" taking one value, "--out -x" gives values {"-x"}; only -h or --help is treated
        // as a request for help.
        for (int v = 0; v < option->values; ++v) {
            if (++i >= argc) {
                return refused(option->name + " lacks its value");
            }
            if (asksForHelp(argv[i])) {
                return reading_ = Reading::Help;
            }
            given.values.emplace_back(argv[i]);
        }
        // Repeated options are each kept; has finds any of them.
        given_.push_back(std::move(given));
    }
    return reading_ = Reading::Run;
}

bool CommandLine::has(std::string_view option) const
{
    for (const auto& given : given_) {
        if (given.name == option) {
            return true;
        }
    }
    return false;
}

const std::vector<std::string>& CommandLine::values(std::string_view option) const
{
    // Returned for an absent option, so the caller always gets a valid reference.
    static const std::vector<std::string> none;
    // Searches from the back, so the last occurrence of a repeated option wins.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
        if (it->name == option) {
            return it->values;
        }
    }
    return none;
}

int CommandLine::answer() const
{
    if (reading_ == Reading::Help) {
        std::fputs(usage_.c_str(), stdout);
        return 0;
    }
    return refuse(problem_);
}

int CommandLine::refuse(std::string_view problem) const
{
    // The precision form prints the string_view, which need not end in a null character.
    std::fprintf(stderr, "%s: %.*s\n%s", tool_.c_str(), static_cast<int>(problem.size()), problem.data(),
                 usage_.c_str());
    return 2;
}

CommandLine::Reading CommandLine::refused(std::string problem)
{
    problem_ = std::move(problem);
    return reading_ = Reading::Refused;
}

} // namespace tavrion
