#pragma once

#include <string>

namespace tavrion::recorder_test {

// While it lives, reading the entries of one folder fails with an I/O error (EIO) once the folder
// has given `entries` entries ("." and ".." count), as a failing disk fails under a directory
// walk. As root no permission bit stops a read, so the fault goes in where the library reads:
// this test program defines the C library's readdir, and the standard library's directory
// iterators call it.
class ReaddirFault {
public:
    ReaddirFault(const std::string& folder, int entries);
    ~ReaddirFault();
    ReaddirFault(const ReaddirFault&) = delete;
    ReaddirFault& operator=(const ReaddirFault&) = delete;

    // Reads failed so far.
    int failures() const;
};

} // namespace tavrion::recorder_test
