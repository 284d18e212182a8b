#pragma once

#include <string>

// The two conversions between a parameter name and the label of its row. The rows keep no copy of
// their name: they read it back from the label, so toParamKey(toDisplayName(k)) == k for every
// name without upper-case letters and spaces. ASCII rules only, whatever the process locale.

// "abc_def" -> "Abc Def": each word's first letter upper-cased (a word starts at the beginning and
// after blank space or "_"; digits keep the start open), then "_" becomes a space.
std::string toDisplayName(const std::string& key);

// "Abc Def" -> "abc_def": lower-cased, then spaces become "_".
std::string toParamKey(const std::string& label);
