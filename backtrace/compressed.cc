// Expansion of an object's compressed debug sections: the SHF_COMPRESSED
// form (zlib or Zstandard behind an ELF compression header) and the older
// ".zdebug" form.  A section that cannot be expanded is reported and left
// absent; the object's other sections still serve.
#include <cstring>

#include "backtrace/decoders.h"

namespace
{

const uint32_t kCompressZlib = 1;
const uint32_t kCompressZstd = 2;
const size_t kChdrSize = 24;
const size_t kZformHeaderSize = 12; // "ZLIB" and the 64-bit size

// Memory for an expanded section of SIZE bytes (whole pages when large, so
// that a failed expansion gives it back to the system), or null.  Sizes that
// cannot be had (or that wrap when rounded) say the section is malformed;
// the section is then reported as one that cannot be expanded.
unsigned char *
output_for (bt_state *state, uint64_t size)
{
  if (size == 0 || size > SIZE_MAX - 0x10000)
    return nullptr;
  return static_cast<unsigned char *> (bt_page_alloc (
    state, bt_whole_page_size (static_cast<size_t> (size)), nullptr, nullptr));
}

// The work areas, allocated on first need and shared by all sections.
struct work_areas
{
  bt_state *state;
  bt_error_callback error_callback;
  void *data;
  unsigned char *zform;
  unsigned char *compressed;

  unsigned char *
  get (unsigned char **area, size_t size)
  {
    if (*area == nullptr)
      *area = static_cast<unsigned char *> (
        bt_page_alloc (state, size, error_callback, data));
    return *area;
  }
  void
  release ()
  {
    if (zform != nullptr)
      bt_page_free (state, zform, BT_ZLIB_WORK_SIZE, error_callback, data);
    if (compressed != nullptr)
      bt_page_free (state, compressed, BT_COMPRESSED_WORK_SIZE, error_callback,
                    data);
  }
};

// Sections present only in the older z form.  False when memory for a
// work area ran out.
bool
expand_zform_sections (work_areas *w, bt_dwarf_sections *sections,
                       const bt_dwarf_sections *zsections)
{
  for (int i = 0; i < BT_DEBUG_MAX; ++i)
    {
      if (sections->size[i] != 0 || zsections->size[i] == 0
          || zsections->data[i] == nullptr)
        continue;
      unsigned char *work = w->get (&w->zform, BT_ZLIB_WORK_SIZE);
      if (work == nullptr)
        return false;
      const unsigned char *section = zsections->data[i];
      size_t size = zsections->size[i];
      unsigned char *out;
      size_t out_size;
      if (!bt_expand_zform (w->state, section, size, work, w->error_callback,
                            w->data, &out, &out_size))
        return false;
      // Data that does not begin with "ZLIB" is not in this form at all and
      // is ignored; a section in the form that gave nothing, though it
      // states a size, is reported.
      if (out == nullptr && size >= 4 && memcmp (section, "ZLIB", 4) == 0)
        {
          uint64_t stated = 0;
          for (size_t k = 4; k < kZformHeaderSize && k < size; ++k)
            stated = (stated << 8) | section[k];
          if (size < kZformHeaderSize || stated != 0)
            bt_report_unexpanded (w->error_callback, w->data,
                                  bt_debug_section_names[i], true);
        }
      sections->data[i] = out;
      sections->size[i] = out_size;
    }
  return true;
}

enum expand_result
{
  kExpanded,
  kEmpty,
  kUnusable,
  kNoMemory
};

// One SHF_COMPRESSED section: its compression header, then the stream.
expand_result
expand_compressed (work_areas *w, const unsigned char *section, size_t size,
                   unsigned char **out_data, size_t *out_size)
{
  if (size < kChdrSize)
    return kUnusable;
  // The compression header, in the object's (the host's) byte order.
  uint32_t type;
  uint64_t expanded;
  memcpy (&type, section, 4);
  memcpy (&expanded, section + 8, 8);
  if (type != kCompressZlib && type != kCompressZstd)
    return kUnusable;
  if (type == kCompressZlib && size < kChdrSize + 2 + 4)
    return kUnusable;
  unsigned char *work = w->get (&w->compressed, BT_COMPRESSED_WORK_SIZE);
  if (work == nullptr)
    return kNoMemory;
  if (expanded == 0)
    return kEmpty; // an empty section is absent either way
  unsigned char *out = output_for (w->state, expanded);
  if (out == nullptr)
    return kUnusable;
  size_t n = static_cast<size_t> (expanded);
  bool good;
  if (type == kCompressZlib)
    good = bt_zlib_expand (section + kChdrSize, size - kChdrSize, work, out, n)
           && bt_adler32_matches (section + size - 4, out, n);
  else
    good = bt_zstd_expand (section + kChdrSize, size - kChdrSize, work, out, n);
  if (!good)
    {
      bt_page_free (w->state, out, bt_whole_page_size (n), w->error_callback,
                    w->data);
      return kUnusable;
    }
  *out_data = out;
  *out_size = n;
  return kExpanded;
}

void
append (char *buf, size_t cap, size_t *pos, const char *text)
{
  size_t n = strlen (text);
  if (n > cap - 1 - *pos)
    n = cap - 1 - *pos;
  memcpy (buf + *pos, text, n);
  *pos += n;
  buf[*pos] = '\0';
}

} // namespace

void
bt_report_unexpanded (bt_error_callback error_callback, void *data,
                      const char *name, bool zform)
{
  char buf[128];
  size_t pos = 0;
  buf[0] = '\0';
  append (buf, sizeof buf, &pos, "compressed section ");
  if (zform && name[0] == '.')
    {
      append (buf, sizeof buf, &pos, ".z");
      append (buf, sizeof buf, &pos, name + 1);
    }
  else
    {
      append (buf, sizeof buf, &pos, name);
    }
  append (buf, sizeof buf, &pos, " could not be expanded");
  error_callback (data, buf, 0);
}

int
bt_expand_sections (bt_state *state, bt_dwarf_sections *sections,
                    const int compressed[BT_DEBUG_MAX],
                    const bt_dwarf_sections *zsections,
                    bt_error_callback error_callback, void *data)
{
  work_areas w = {state, error_callback, data, nullptr, nullptr};
  bool ok = expand_zform_sections (&w, sections, zsections);
  for (int i = 0; i < BT_DEBUG_MAX && ok; ++i)
    {
      if (!compressed[i] || sections->size[i] == 0
          || sections->data[i] == nullptr)
        continue;
      const unsigned char *section = sections->data[i];
      size_t size = sections->size[i];
      sections->data[i] = nullptr;
      sections->size[i] = 0;
      unsigned char *out = nullptr;
      size_t out_size = 0;
      switch (expand_compressed (&w, section, size, &out, &out_size))
        {
        case kExpanded:
          sections->data[i] = out;
          sections->size[i] = out_size;
          break;
        case kEmpty:
          break;
        case kUnusable:
          bt_report_unexpanded (error_callback, data, bt_debug_section_names[i],
                                false);
          break;
        case kNoMemory:
          ok = false;
          break;
        }
    }
  w.release ();
  return ok ? 1 : 0;
}
