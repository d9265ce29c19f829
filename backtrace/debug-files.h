// Separate debug files of the backtrace library: searching for a linked
// debug file, build-id paths and notes, and the test seam for the root of
// the installed debug files.
#ifndef BACKTRACE_DEBUG_FILES_H
#define BACKTRACE_DEBUG_FILES_H

#include <cstddef>
#include <cstdint>

#include "backtrace/internal.h"

// Root of the installed debug files, "/usr/lib/debug"; tests point it at a
// folder of their own.
extern const char *bt_debug_root;

// The descriptor of the first candidate for LINK_NAME beside the object
// (after following its symbolic links), in its ".debug" folder, or under
// the debug root; -1 when none opens.
int bt_search_linked_file (bt_state *state, const char *filename,
                           const char *link_name,
                           bt_error_callback error_callback, void *data);
// Opens PREFIX + DIRECTORY + LINK_NAME; a missing or unreadable file is
// silent.
int bt_open_candidate (bt_state *state, const char *prefix,
                       size_t prefix_length, const char *directory,
                       size_t directory_length, const char *link_name,
                       bt_error_callback error_callback, void *data);
// The build-id of a ".note.gnu.build-id" section, or 0 when the note is
// not a GNU build-id note that fits the section.
int bt_parse_build_id (const unsigned char *section, size_t size,
                       const unsigned char **id, uint32_t *id_size);
// Root + "/.build-id/xx/yyyy.debug" in new memory of *ALLOC bytes.
char *bt_build_id_path (bt_state *state, const unsigned char *id,
                        uint32_t id_size, bt_error_callback error_callback,
                        void *data, size_t *alloc);
// 1 when the object's build-id note equals EXPECTED.
int bt_build_id_matches (bt_state *state, int descriptor,
                         const unsigned char *memory, uint64_t object_size,
                         const bt_link_sections *links,
                         const unsigned char *expected, uint32_t expected_size,
                         bt_error_callback error_callback, void *data);

#endif
