// Separate debug files of the backtrace library: the build-id directory,
// the debug link with its CRC-32, the alternate (supplementary) debug file
// and the xz-compressed object embedded in ".gnu_debugdata".
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "backtrace/debug-files.h"
#include "backtrace/decoders.h"

// Finds a separate debug file for an object and has it read in place of the object's own debug
// sections, or reads an alternate DWARF file and an xz-compressed embedded object alongside them.
// bt_try_separate_debug is the entry point. It first opens a file named by the build-id under the
// debug root, then falls back to a file named by the debug link, which is checked against its
// stored CRC-32. Only when neither opens does it go on to the alternate link and the embedded
// object. Every section is read through a short-lived view that is released before the step
// returns, and every path is built in page memory that is freed once the open has been tried.
const char *bt_debug_root = "/usr/lib/debug";

namespace
{

// Symbolic links are followed at most this many times.
const int kMaxLinkHops = 40;

// A string together with the page memory behind it, so that drop can release memory this file
// allocated while leaving the caller's own text alone.
struct text
{
  char *chars;
  size_t alloc; // bytes allocated, 0 for text the caller owns
};

// Frees the text only when it was allocated here, then clears it, so a second drop on the same
// text does nothing.
void
drop (bt_state *state, text *t)
{
  if (t->alloc != 0)
    bt_page_free (state, t->chars, t->alloc, nullptr, nullptr);
  t->chars = nullptr;
  t->alloc = 0;
}

// The bytes of a section of the object, or false (the failure was
// reported by the view).
bool
view_section (bt_state *state, int descriptor, const unsigned char *memory,
              uint64_t object_size, uint64_t offset, uint64_t size,
              bt_error_callback error_callback, void *data,
              bt_object_view *view)
{
  // The view is zeroed first, so its fields are in a known state even when opening the window
  // fails.
  memset (view, 0, sizeof *view);
  return bt_object_window (state, descriptor, memory, object_size, offset, size,
                           error_callback, data, view)
         != 0;
}

// Reads four bytes in host byte order; memcpy avoids an unaligned load from section data.
uint32_t
read_u32 (const unsigned char *p)
{
  uint32_t v;
  memcpy (&v, p, 4);
  return v;
}

// Length of the zero-terminated name at the start of SECTION, or -1 when
// it does not end inside the section.
long
name_length (const unsigned char *section, size_t size)
{
  // The search is bounded by SIZE, so a name that runs off the end of the section is never read
  // past it.
  const void *end = memchr (section, '\0', size);
  if (end == nullptr)
    return -1;
  // The length excludes the terminator; an empty name gives 0, which the callers reject.
  return static_cast<const unsigned char *> (end) - section;
}

// CRC-32 of a whole file; false when it cannot be computed (a 0-byte file
// has no contents to check and counts as a mismatch, silently).
bool
file_crc (bt_state *state, int descriptor, bt_error_callback error_callback,
          void *data, uint32_t *crc)
{
  struct stat st;
  if (fstat (descriptor, &st) < 0)
    {
      error_callback (data, "fstat", errno);
      return false;
    }
  // A size of 0 or less would give an empty mapping, so it is treated as a mismatch before
  // mapping.
  if (st.st_size <= 0)
    return false;
  bt_window view;
  // The whole file is mapped at offset 0 so the CRC covers every byte.
  if (!bt_window_map (state, descriptor, 0, static_cast<uint64_t> (st.st_size),
                      error_callback, data, &view))
    return false;
  *crc = bt_crc32 (0, view.data, static_cast<size_t> (st.st_size));
  // The checksum was already stored in *crc, so an unmap failure is reported through the callback
  // but does not change the result.
  bt_window_unmap (state, &view, error_callback, data);
  return true;
}

// Reads a debug file found by build-id or debug link in place of the
// object's own debug sections.
int
read_debug_file (bt_state *state, const bt_object_request *object,
                 int descriptor, const bt_opd_section *opd)
{
  // Builds a request that reads the opened debug file by descriptor, keeping the object's base
  // address, callbacks and result sinks so symbols and DWARF are delivered as if they came from
  // the object.
  bt_object_request req;
  // The empty filename means the file is reached only through DESCRIPTOR.
  req.filename = "";
  req.descriptor = descriptor;
  req.base_address = object->base_address;
  req.opd = opd;
  req.error_callback = object->error_callback;
  req.data = object->data;
  req.resolver = object->resolver;
  req.found_sym = object->found_sym;
  req.found_dwarf = object->found_dwarf;
  // Marks the request as a debug file, so bt_try_separate_debug does not look for further debug
  // files from it.
  req.is_debug_file = 1;
  return bt_elf_read_object (state, &req);
}

} // namespace

// A GNU build-id note is laid out as name size, descriptor size and type (three 4-byte words),
// then the 4-byte name "GNU" with its terminator, then the id bytes at offset 16.
int
bt_parse_build_id (const unsigned char *section, size_t size,
                   const unsigned char **id, uint32_t *id_size)
{
  // 16 bytes is the fixed header plus the name, so the checks below read only within the section.
  if (size < 16)
    return 0;
  uint32_t name_size = read_u32 (section);
  uint32_t desc_size = read_u32 (section + 4);
  uint32_t type = read_u32 (section + 8);
  // Because size is at least 16, size - 16 cannot wrap, and an id that claims more bytes than
  // remain is rejected.
  if (name_size != 4 || type != 3 || memcmp (section + 12, "GNU", 4) != 0
      || desc_size > size - 16)
    return 0;
  *id = section + 16;
  *id_size = desc_size;
  return 1;
}

// Returns 1 only when the section can be viewed, parses as a GNU build-id note and holds exactly
// the expected bytes; a view failure gives 0.
int
bt_build_id_matches (bt_state *state, int descriptor,
                     const unsigned char *memory, uint64_t object_size,
                     const bt_link_sections *links,
                     const unsigned char *expected, uint32_t expected_size,
                     bt_error_callback error_callback, void *data)
{
  bt_object_view view;
  if (!view_section (state, descriptor, memory, object_size,
                     links->build_id_offset, links->build_id_size,
                     error_callback, data, &view))
    return 0;
  const unsigned char *id;
  uint32_t id_size;
  // Comparing the sizes first keeps memcmp inside both buffers.
  int match = bt_parse_build_id (view.window.data,
                                 static_cast<size_t> (links->build_id_size),
                                 &id, &id_size)
              && id_size == expected_size
              && memcmp (id, expected, expected_size) == 0;
  // The id points into the view, so the comparison must finish before the view is released.
  bt_object_unview (state, &view, error_callback, data);
  return match;
}

// Hex-encodes the id under the debug root, with the first byte as a subdirectory. For example, the
// id bytes ab cd ef give root + "/.build-id/ab/cdef.debug".
char *
bt_build_id_path (bt_state *state, const unsigned char *id, uint32_t id_size,
                  bt_error_callback error_callback, void *data, size_t *alloc)
{
  static const char kHex[] = "0123456789abcdef";
  static const char kDir[] = "/.build-id/";
  static const char kSuffix[] = ".debug";
  size_t root = strlen (bt_debug_root);
  // The size is the root, "/.build-id/" without its terminator, two hex digits per byte, one
  // slash, and ".debug" with its terminator. With the root "/usr/lib/debug" and a 3-byte id that
  // is 14 + 11 + 6 + 1 + 7 = 39 bytes.
  size_t len = root + sizeof kDir - 1 + 2 * static_cast<size_t> (id_size) + 1
               + sizeof kSuffix;
  char *path
    = static_cast<char *> (bt_page_alloc (state, len, error_callback, data));
  if (path == nullptr)
    return nullptr;
  char *p = path;
  memcpy (p, bt_debug_root, root);
  p += root;
  memcpy (p, kDir, sizeof kDir - 1);
  p += sizeof kDir - 1;
  for (uint32_t i = 0; i < id_size; ++i)
    {
      *p++ = kHex[id[i] >> 4];
      *p++ = kHex[id[i] & 0xf];
      // Only after the first byte's two digits, which makes that byte the directory name.
      if (i == 0)
        *p++ = '/';
    }
  // sizeof kSuffix includes the terminator, so the path ends with a NUL.
  memcpy (p, kSuffix, sizeof kSuffix);
  *alloc = len;
  return path;
}

// Joins the three pieces into one temporary path, tries to open it and frees the path whatever the
// outcome.
int
bt_open_candidate (bt_state *state, const char *prefix, size_t prefix_length,
                   const char *directory, size_t directory_length,
                   const char *link_name, bt_error_callback error_callback,
                   void *data)
{
  size_t link_length = strlen (link_name);
  // The extra byte holds the terminator that is copied along with LINK_NAME.
  size_t len = prefix_length + directory_length + link_length + 1;
  char *path
    = static_cast<char *> (bt_page_alloc (state, len, error_callback, data));
  if (path == nullptr)
    return -1;
  memcpy (path, prefix, prefix_length);
  memcpy (path + prefix_length, directory, directory_length);
  memcpy (path + prefix_length + directory_length, link_name, link_length + 1);
  int does_not_exist;
  int descriptor
    = bt_open_readonly (path, error_callback, data, &does_not_exist);
  // The does_not_exist flag is not passed on, so a missing candidate looks the same as any other
  // failed open: -1.
  bt_page_free (state, path, len, error_callback, data);
  return descriptor;
}

// Resolves FILENAME through its symbolic links so the candidates sit beside the real file, then
// tries the directory itself, its ".debug" folder and the same directory under the debug root,
// returning the first descriptor that opens.
int
bt_search_linked_file (bt_state *state, const char *filename,
                       const char *link_name, bt_error_callback error_callback,
                       void *data)
{
  // 1. Follow symbolic links from the object's name.
  text name = {const_cast<char *> (filename), 0};
  // After kMaxLinkHops links, the search goes on from the name reached so far rather than failing.
  for (int hop = 0; hop < kMaxLinkHops; ++hop)
    {
      struct stat st;
      // A name that cannot be examined, or that is not a link, ends the resolution with that name
      // as the result.
      if (lstat (name.chars, &st) < 0 || !S_ISLNK (st.st_mode))
        break;
      text target = {nullptr, 0};
      ssize_t got = -1;
      // readlink neither terminates nor reports truncation, so the buffer is doubled from 128
      // bytes up to 1 MiB until the target fits with a spare byte.
      for (size_t size = 128; size <= (static_cast<size_t> (1) << 20);
           size *= 2)
        {
          target.chars = static_cast<char *> (
            bt_page_alloc (state, size, error_callback, data));
          if (target.chars == nullptr)
            break;
          target.alloc = size;
          got = readlink (name.chars, target.chars, size);
          // A result of size - 1 or more may be truncated, or leave no room for the terminator.
          // For example, 127 bytes in a 128-byte buffer retries with 256 bytes.
          if (got < 0 || static_cast<size_t> (got) < size - 1)
            break;
          // The buffer that was too small is released before the next, larger one is allocated.
          drop (state, &target);
          got = -1;
        }
      if (target.chars == nullptr || got < 0)
        {
          drop (state, &target);
          break;
        }
      // The loop left got at most size - 2, so this terminator stays within the buffer.
      target.chars[got] = '\0';
      // A relative target is relative to the link's directory. For example, "/lib/libfoo.so"
      // pointing to "libfoo.so.1" becomes "/lib/libfoo.so.1".
      const char *slash = strrchr (name.chars, '/');
      if (target.chars[0] != '/' && slash != nullptr)
        {
          // dir includes the slash, so the directory is copied with its trailing separator.
          size_t dir = static_cast<size_t> (slash - name.chars) + 1;
          size_t len = dir + static_cast<size_t> (got) + 1;
          char *joined = static_cast<char *> (
            bt_page_alloc (state, len, error_callback, data));
          if (joined == nullptr)
            {
              drop (state, &target);
              break;
            }
          memcpy (joined, name.chars, dir);
          memcpy (joined + dir, target.chars, static_cast<size_t> (got) + 1);
          drop (state, &target);
          target.chars = joined;
          target.alloc = len;
        }
      // The previous name is freed only when an earlier hop allocated it; the caller's filename is
      // never freed.
      drop (state, &name);
      name = target;
    }

  // 2. Its directory part.
  const char *slash = strrchr (name.chars, '/');
  size_t dir
    = slash != nullptr ? static_cast<size_t> (slash - name.chars) + 1 : 0;

  // 3. The candidates.
  static const char kDotDebug[] = ".debug/";
  // The first candidate is the link name beside the object.
  int descriptor = bt_open_candidate (state, "", 0, name.chars, dir, link_name,
                                      error_callback, data);
  // The second candidate is the ".debug/" folder inside the object's directory.
  if (descriptor < 0)
    descriptor = bt_open_candidate (state, name.chars, dir, kDotDebug,
                                    sizeof kDotDebug - 1, link_name,
                                    error_callback, data);
  // The third candidate is the object's directory placed under the debug root.
  if (descriptor < 0)
    {
      size_t root = strlen (bt_debug_root);
      // There are two bytes beyond the root: the slash and the terminator.
      size_t len = root + 2;
      char *prefix = static_cast<char *> (
        bt_page_alloc (state, len, error_callback, data));
      if (prefix != nullptr)
        {
          memcpy (prefix, bt_debug_root, root);
          prefix[root] = '/';
          prefix[root + 1] = '\0';
          descriptor = bt_open_candidate (state, prefix, root + 1, name.chars,
                                          dir, link_name, error_callback, data);
          bt_page_free (state, prefix, len, error_callback, data);
        }
    }

  // 4. Resolved names are not kept.
  drop (state, &name);
  return descriptor;
}

namespace
{

// The object being read, as the steps below see it.
struct debug_search
{
  // The state whose page allocator every temporary buffer uses.
  bt_state *state;
  // The request for the object being read: its filename, memory, callbacks and result sinks.
  const bt_object_request *req;
  // The object's descriptor, passed on to every section view.
  int descriptor;
  // The object's size, which bounds every section view.
  uint64_t object_size;
  // Offsets and sizes of the link sections; a size of 0 means that section is absent.
  const bt_link_sections *links;
  // Passed unchanged to every request built for a debug, alternate or embedded object.
  const bt_opd_section *opd;

  // Views a section of this object with the request's memory and callbacks.
  bool
  view (uint64_t offset, uint64_t size, bt_object_view *out) const
  {
    return view_section (state, descriptor, req->memory, object_size, offset,
                         size, req->error_callback, req->data, out);
  }
};

// 1. The build-id folder: the descriptor of the debug file named by the
// object's build-id, or -1.
int
open_by_build_id (const debug_search &s)
{
  // Without a build-id section there is nothing to look up.
  if (s.links->build_id_size == 0)
    return -1;
  bt_object_view view;
  if (!s.view (s.links->build_id_offset, s.links->build_id_size, &view))
    return -1;
  const unsigned char *id;
  uint32_t id_size;
  int found = -1;
  // An empty id would name no file, so it is not looked up.
  if (bt_parse_build_id (view.window.data,
                         static_cast<size_t> (s.links->build_id_size), &id,
                         &id_size)
      && id_size > 0)
    {
      size_t alloc = 0;
      char *path = bt_build_id_path (
        s.state, id, id_size, s.req->error_callback, s.req->data, &alloc);
      if (path != nullptr)
        {
          int does_not_exist;
          // A file that does not exist simply leaves found at -1.
          found = bt_open_readonly (path, s.req->error_callback, s.req->data,
                                    &does_not_exist);
          bt_page_free (s.state, path, alloc, s.req->error_callback,
                        s.req->data);
        }
    }
  // The id points into the view, so the view is released only after the path has been built.
  bt_object_unview (s.state, &view, s.req->error_callback, s.req->data);
  return found;
}

// 2. The debug link: the descriptor of the linked file whose CRC matches
// the stored one (a stored 0 accepts any), or -1.
int
open_by_debug_link (const debug_search &s)
{
  // Without a debug link section, this step finds nothing.
  if (s.links->debuglink_size == 0)
    return -1;
  bt_object_view view;
  if (!s.view (s.links->debuglink_offset, s.links->debuglink_size, &view))
    return -1;
  const unsigned char *section = view.window.data;
  size_t size = static_cast<size_t> (s.links->debuglink_size);
  // The section starts with the file name; an empty or unterminated name is rejected.
  long len = name_length (section, size);
  int found = -1;
  if (len > 0)
    {
      // The CRC follows the name and its terminator, padded to a multiple of 4. For example, a
      // 9-byte name ends at byte 10, so the CRC is read at offset 12.
      size_t crc_offset
        = (static_cast<size_t> (len) + 1 + 3) & ~static_cast<size_t> (3);
      // All four CRC bytes must lie inside the section.
      if (crc_offset + 4 <= size)
        {
          uint32_t stored = read_u32 (section + crc_offset);
          // name_length confirmed that the name ends inside the section, so it can be passed as a
          // C string.
          found = bt_search_linked_file (
            s.state, s.req->filename, reinterpret_cast<const char *> (section),
            s.req->error_callback, s.req->data);
          if (found >= 0 && stored != 0)
            {
              uint32_t crc = 0;
              if (!file_crc (s.state, found, s.req->error_callback, s.req->data,
                             &crc)
                  || crc != stored)
                {
                  // A file whose CRC cannot be computed or does not match is closed, and the
                  // search reports nothing found.
                  bt_close_fd (found, s.req->error_callback, s.req->data);
                  found = -1;
                }
            }
        }
    }
  bt_object_unview (s.state, &view, s.req->error_callback, s.req->data);
  return found;
}

// 3. The alternate debug file, read alongside the object's own DWARF: its
// DWARF record, or null.  An alternate file's own alternate link is not
// followed.
bt_dwarf_object *
read_alternate_file (const debug_search &s)
{
  // Counts the alternate files being read on this thread, so that reading one does not open
  // another alternate file from inside it.
  static thread_local int reading_alt;
  // Inside an alternate read, the guard makes this step return null at once.
  if (s.links->debugaltlink_size == 0 || reading_alt != 0)
    return nullptr;
  bt_object_view view;
  if (!s.view (s.links->debugaltlink_offset, s.links->debugaltlink_size, &view))
    return nullptr;
  bt_dwarf_object *record = nullptr;
  const unsigned char *section = view.window.data;
  size_t size = static_cast<size_t> (s.links->debugaltlink_size);
  // The section holds the file name first; an empty or unterminated name is rejected.
  long len = name_length (section, size);
  if (len > 0)
    {
      bt_object_request req;
      req.filename = s.req->filename;
      req.base_address = s.req->base_address;
      req.opd = s.opd;
      req.error_callback = s.req->error_callback;
      req.data = s.req->data;
      req.resolver = s.req->resolver;
      req.found_sym = s.req->found_sym;
      req.found_dwarf = s.req->found_dwarf;
      req.dwarf_out = &record;
      req.is_debug_file = 1;
      // The build-id that the alternate file must carry follows the name.
      if (static_cast<size_t> (len) + 1 < size)
        {
          // The build-id runs from just after the terminator to the end of the section.
          req.expected_build_id = section + len + 1;
          req.expected_build_id_size
            = static_cast<uint32_t> (size - static_cast<size_t> (len) - 1);
        }
      // The alternate file is searched for like a debug link, relative to the object's name.
      req.descriptor = bt_search_linked_file (
        s.state, s.req->filename, reinterpret_cast<const char *> (section),
        s.req->error_callback, s.req->data);
      if (req.descriptor >= 0)
        {
          // The guard is raised only for the nested read and lowered right after, so later objects
          // on this thread can read their alternate files.
          ++reading_alt;
          // Any result other than 1 discards the record, so the caller gets null.
          if (bt_elf_read_object (s.state, &req) != 1)
            record = nullptr;
          --reading_alt;
        }
    }
  bt_object_unview (s.state, &view, s.req->error_callback, s.req->data);
  return record;
}

// 4. The embedded object: true when it was expanded and read, with
// *RESULT the result.  An object that was itself embedded does not open
// another one.  A stream that cannot be expanded is reported, and the
// object's own sections are read instead.
bool
read_embedded_object (const debug_search &s, int *result)
{
  // An object that is already in memory was itself expanded from an embedded section, so it does
  // not expand another.
  if (s.links->debugdata_size == 0 || s.req->memory != nullptr)
    return false;
  bt_object_view view;
  if (!s.view (s.links->debugdata_offset, s.links->debugdata_size, &view))
    return false;
  unsigned char *image = nullptr;
  size_t image_size = 0;
  // The expanded image gets new memory from the state's allocator, independent of the view.
  int expanded = bt_xz_expand (
    s.state, view.window.data, static_cast<size_t> (s.links->debugdata_size),
    s.req->error_callback, s.req->data, &image, &image_size);
  // The compressed bytes are no longer needed once expanded, so the view is released before the
  // image is read.
  bt_object_unview (s.state, &view, s.req->error_callback, s.req->data);
  if (!expanded)
    bt_report_unexpanded (s.req->error_callback, s.req->data, ".gnu_debugdata",
                          false);
  // A stream that expanded to no data gives no image and counts as not read.
  if (!expanded || image == nullptr)
    return false;
  // The embedded object is read from memory, under the outer object's filename and base address.
  bt_object_request req;
  req.filename = s.req->filename;
  req.memory = image;
  req.memory_size = image_size;
  req.base_address = s.req->base_address;
  req.opd = s.opd;
  req.error_callback = s.req->error_callback;
  req.data = s.req->data;
  req.resolver = s.req->resolver;
  req.found_sym = s.req->found_sym;
  req.found_dwarf = s.req->found_dwarf;
  *result = bt_elf_read_object (s.state, &req);
  return true;
}

} // namespace

// Returns 1 with *RESULT set when a debug file found by build-id or debug link, or the embedded
// object, was read in place of the object's sections; otherwise returns 0. *ALT_OUT receives any
// alternate DWARF record in either of the last two cases.
int
bt_try_separate_debug (bt_state *state, const bt_object_request *req,
                       int descriptor, uint64_t object_size,
                       const bt_link_sections *links, const bt_opd_section *opd,
                       bt_dwarf_object **alt_out, int *result)
{
  // The fields follow the order of debug_search: state, request, descriptor, size, link sections,
  // opd.
  debug_search s = {state, req, descriptor, object_size, links, opd};
  *alt_out = nullptr;
  // A debug file looks for no further debug files: its build-id is noted
  // only to compare it with what the object expects.
  if (!req->is_debug_file)
    {
      // The build-id is tried first; the debug link is tried only when no build-id file opens.
      int found = open_by_build_id (s);
      if (found < 0)
        found = open_by_debug_link (s);
      // A file that opened is read even if that read fails, and its result is passed back as the
      // outcome.
      if (found >= 0)
        {
          *result = read_debug_file (state, req, found, opd);
          return 1;
        }
    }
  *alt_out = read_alternate_file (s);
  // Reached for a debug file, or when neither separate file opened.
  return read_embedded_object (s, result) ? 1 : 0;
}
