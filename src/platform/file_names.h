// How the DOS file services read host names, shared with the host tools that
// lay out a folder for a replay: which names a directory search lists, and
// which host entry a DOS name finds.
#pragma once

#include <string>

namespace pc {

// A host name a directory search lists and a DOS program can have typed back:
// not hidden (no leading dot, so neither "." nor ".."), not too long for a DOS
// path, printable ASCII throughout, and without the host's folder separator.
// A drive letter or a '\' in it is part of the host's name.
bool listable_name(const std::string& name);

// Whether the DOS name part finds the host entry host_name: the same without
// regard to case, a final dot of part read as an empty extension ("LESSON."
// finds LESSON).
bool finds_entry(const std::string& part, const std::string& host_name);

// The one of names (a folder's entries) that the DOS name part finds: part
// itself when it is there, else the first in name order that it finds; null
// when there is none.
template <typename Names>
const std::string* entry_found(const std::string& part, const Names& names) {
    const std::string* found = nullptr;
    for (const std::string& name : names) {
        if (name == part) return &name;
        if (finds_entry(part, name) && (found == nullptr || name < *found)) found = &name;
    }
    return found;
}

}  // namespace pc
