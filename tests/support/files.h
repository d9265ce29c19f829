// File helpers shared by the end-to-end tests: reading a whole file and
// removing a scratch directory tree.
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <string>

// The bytes of PATH (empty when it cannot be read).
std::string read_whole_file (const std::string &path);
// Removes PATH and everything below it; symbolic links are not followed.
void remove_tree (const std::string &path);

#endif
