#pragma once

#include <cctype>
#include <string>

// A case's words as the name gtest prints for it: "down at the end" becomes "DownAtTheEnd".
inline std::string caseName(const char* words)
{
    std::string name;
    bool upper = true;
    for (const char* c = words; *c; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}
