#pragma once

#include <string>

// Checks made before a camera is used. Both take texts as discovery reports them and never throw.

// Whether ip1 and ip2 lie in the same subnet under `mask` (dotted IPv4 texts). A text that is not
// a valid address counts as another segment.
bool isSameSubnet(const std::string& ip1, const std::string& ip2, const std::string& mask);

// Whether the version in `version` is at least the one in `minimum`. Each text's version is the
// first "V" followed by up to three dot-separated numbers, anywhere in the text (so a product
// prefix is ignored); numbers compare component by component and a missing trailing component
// counts lower (1.7 < 1.7.2 < 1.8 < 1.10). A text without a version is warned about and gives false.
bool isVersionAtLeast(const std::string& version, const std::string& minimum);
