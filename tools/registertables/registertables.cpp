// Turns a register map (tab-separated: kind, name, v1, v2, v3) into a C++ source that defines one
// constant RegisterInfo table. Every malformed row stops the build with the file and line named.
//
//   registertables <input.tsv> <output.cpp> <table symbol> <row-count constant>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CommandLine.h"

using tavrion::CommandLine;

namespace {

struct Row {
    std::uint32_t kind = 0;
    std::string name;
    std::uint32_t v1 = 0;
    std::uint32_t v2 = 0;
    std::uint32_t v3 = 0;
};

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> cells;
    std::string::size_type start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return cells;
        }
        start = tab + 1;
    }
}

std::uint32_t parseHex(const std::string& text, const char* what)
{
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
        throw InputError(std::string("bad ") + what + " '" + text + "' (expected 0x and 1 to 8 hex digits)");
    }
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const char c = text[i];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            throw InputError(std::string("bad ") + what + " '" + text + "' (not a hex number)");
        }
        value = (value << 4) | digit;
    }
    return value;
}

std::uint32_t parseDecimal(const std::string& text, const char* what, std::uint32_t max)
{
    if (text.empty() || text.size() > 3) {
        throw InputError(std::string("bad ") + what + " '" + text + "'");
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            throw InputError(std::string("bad ") + what + " '" + text + "' (not a decimal number)");
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (value > max) {
        throw InputError(std::string(what) + " " + text + " is above " + std::to_string(max));
    }
    return value;
}

void checkName(const std::string& name)
{
    if (name.empty()) {
        throw InputError("empty name");
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E || c == '"' || c == '\\') {
            throw InputError("name '" + name + "' holds a character outside printable ASCII");
        }
    }
}

void requireEmpty(const std::vector<std::string>& cells, std::size_t from, const char* kind)
{
    for (std::size_t i = from; i < cells.size(); ++i) {
        if (!cells[i].empty()) {
            throw InputError(std::string(kind) + " row with a value in column " + std::to_string(i + 1));
        }
    }
}

bool fitsWidth(std::uint32_t value, std::uint32_t bits)
{
    return bits >= 32 || (value >> bits) == 0;
}

// Reads the whole map and checks its structure: fields follow a register, aliases follow a field,
// names are unique where they are looked up, and every value fits its field.
std::vector<Row> readTable(std::istream& in, const std::string& fileName)
{
    std::vector<Row> rows;
    std::set<std::string> registers;
    std::set<std::string> fieldsOfRegister;
    std::set<std::string> aliasesOfField;
    bool haveRegister = false;
    bool haveField = false;
    std::uint32_t fieldLength = 0;

    std::string line;
    std::size_t lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        try {
            const auto cells = splitTabs(line);
            if (lineNumber == 1 && !cells.empty() && cells[0] == "kind") {
                continue;
            }
            if (cells.size() != 5) {
                throw InputError("expected 5 tab-separated columns, found " + std::to_string(cells.size()));
            }
            Row row;
            row.name = cells[1];
            checkName(row.name);
            if (cells[0] == "R") {
                row.kind = 0;
                row.v1 = parseHex(cells[2], "address");
                requireEmpty(cells, 3, "register");
                if (!registers.insert(row.name).second) {
                    throw InputError("duplicate register name '" + row.name + "'");
                }
                fieldsOfRegister.clear();
                haveRegister = true;
                haveField = false;
            } else if (cells[0] == "F") {
                row.kind = 1;
                if (!haveRegister) {
                    throw InputError("field '" + row.name + "' before any register");
                }
                row.v1 = parseDecimal(cells[2], "first bit", 31);
                row.v2 = parseDecimal(cells[3], "length", 32);
                if (row.v2 == 0) {
                    throw InputError("field '" + row.name + "' of length 0");
                }
                if (row.v1 + row.v2 > 32) {
                    throw InputError("field '" + row.name + "' reaches beyond bit 31");
                }
                row.v3 = parseHex(cells[4], "default");
                if (!fitsWidth(row.v3, row.v2)) {
                    throw InputError("default " + cells[4] + " is wider than field '" + row.name + "'");
                }
                if (!fieldsOfRegister.insert(row.name).second) {
                    throw InputError("duplicate field name '" + row.name + "' in one register");
                }
                aliasesOfField.clear();
                haveField = true;
                fieldLength = row.v2;
            } else if (cells[0] == "A") {
                row.kind = 2;
                if (!haveField) {
                    throw InputError("alias '" + row.name + "' before any field of its register");
                }
                row.v1 = parseHex(cells[2], "alias value");
                requireEmpty(cells, 3, "alias");
                if (!fitsWidth(row.v1, fieldLength)) {
                    throw InputError("alias value " + cells[2] + " is wider than its field");
                }
                if (!aliasesOfField.insert(row.name).second) {
                    throw InputError("duplicate alias name '" + row.name + "' in one field");
                }
            } else {
                throw InputError("unknown row kind '" + cells[0] + "' (expected R, F or A)");
            }
            rows.push_back(std::move(row));
        } catch (const InputError& e) {
            throw InputError(fileName + ":" + std::to_string(lineNumber) + ": " + e.what());
        }
    }
    if (rows.empty()) {
        throw InputError(fileName + ": no rows");
    }
    return rows;
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%Xu", value);
    return text;
}

std::string renderSource(const std::vector<Row>& rows, const std::string& source, const std::string& symbol,
                         const std::string& countName)
{
    std::ostringstream out;
    out << "// Generated from " << source << " by registertables. Do not edit: change the map and rebuild.\n"
        << "#include <iterator>\n\n"
        << "#include \"tavrion/RegisterTables.h\"\n\n"
        << "namespace tavrion {\n\n"
        << "const RegisterInfo " << symbol << "[] = {\n";
    for (const Row& row : rows) {
        out << "    {" << row.kind << "u, \"" << row.name << "\", " << hex(row.v1) << ", " << row.v2 << "u, "
            << hex(row.v3) << ", 0u},\n";
    }
    out << "};\n\n"
        << "static_assert(std::size(" << symbol << ") == " << countName << ", \"" << source
        << " does not hold the expected number of rows\");\n\n"
        << "} // namespace tavrion\n";
    return out.str();
}

std::string baseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine line("registertables",
                     "usage: registertables <input.tsv> <output.cpp> <table symbol> <row-count constant>\n");
    if (line.read(argc, argv) != CommandLine::Reading::Run) {
        return line.answer();
    }
    const auto& words = line.words();
    if (words.size() != 4) {
        return line.refuse("four words are needed");
    }
    const std::string& input = words[0];
    const std::string& output = words[1];
    try {
        std::ifstream in(input, std::ios::binary);
        if (!in) {
            throw InputError(input + ": cannot open");
        }
        const auto rows = readTable(in, baseName(input));
        const auto text = renderSource(rows, baseName(input), words[2], words[3]);

        // Write beside the target and rename, so a failed run never leaves a half-written source.
        const std::string temporary = output + ".tmp";
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out << text;
            if (!out.flush()) {
                throw InputError(temporary + ": cannot write");
            }
        }
        if (std::rename(temporary.c_str(), output.c_str()) != 0) {
            std::remove(temporary.c_str());
            throw InputError(output + ": cannot replace");
        }
    } catch (const std::exception& e) {
        std::cerr << "registertables: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
