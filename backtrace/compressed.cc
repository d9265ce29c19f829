// Expansion of an object's compressed debug sections: the SHF_COMPRESSED
// form (zlib or Zstandard behind an ELF compression header) and the older
// ".zdebug" form.  A section that cannot be expanded is left absent.
#include <cstring>

#include "backtrace/decoders.h"

namespace {

const uint32_t kCompressZlib = 1;
const uint32_t kCompressZstd = 2;
const size_t kChdrSize = 24;

// Memory for an expanded section of SIZE bytes, or null.  Sizes that
// cannot be had (or that wrap when rounded) say the section is malformed,
// so no report is made for them.
unsigned char *output_for(bt_state *state, uint64_t size) {
  if (size == 0 || size > SIZE_MAX - 0x10000)
    return nullptr;
  return static_cast<unsigned char *>(bt_page_alloc(state, static_cast<size_t>(size), nullptr,
                                                    nullptr));
}

}  // namespace

int bt_expand_sections(bt_state *state, bt_dwarf_sections *sections,
                       const int compressed[BT_DEBUG_MAX], const bt_dwarf_sections *zsections,
                       bt_error_callback error_callback, void *data) {
  unsigned char *zwork = nullptr;
  unsigned char *work = nullptr;
  int ok = 1;

  // The older form, for sections that exist only in it.
  for (int i = 0; i < BT_DEBUG_MAX && ok; ++i) {
    if (sections->size[i] != 0 || zsections->size[i] == 0 || zsections->data[i] == nullptr)
      continue;
    if (zwork == nullptr) {
      zwork = static_cast<unsigned char *>(
          bt_page_alloc(state, BT_ZLIB_WORK_SIZE, error_callback, data));
      if (zwork == nullptr) {
        ok = 0;
        break;
      }
    }
    unsigned char *out;
    size_t out_size;
    if (!bt_expand_zform(state, zsections->data[i], zsections->size[i], zwork, error_callback,
                         data, &out, &out_size)) {
      ok = 0;
      break;
    }
    sections->data[i] = out;
    sections->size[i] = out_size;
  }

  // SHF_COMPRESSED sections.
  for (int i = 0; i < BT_DEBUG_MAX && ok; ++i) {
    if (!compressed[i] || sections->size[i] == 0 || sections->data[i] == nullptr)
      continue;
    const unsigned char *section = sections->data[i];
    size_t size = sections->size[i];
    sections->data[i] = nullptr;
    sections->size[i] = 0;
    if (size < kChdrSize)
      continue;
    // The compression header, in the object's (the host's) byte order.
    uint32_t type;
    uint64_t expanded;
    memcpy(&type, section, 4);
    memcpy(&expanded, section + 8, 8);
    if (type != kCompressZlib && type != kCompressZstd)
      continue;
    if (type == kCompressZlib && size < kChdrSize + 2 + 4)
      continue;
    if (work == nullptr) {
      work = static_cast<unsigned char *>(
          bt_page_alloc(state, BT_COMPRESSED_WORK_SIZE, error_callback, data));
      if (work == nullptr) {
        ok = 0;
        break;
      }
    }
    if (expanded == 0)
      continue;  // an empty section is absent either way
    unsigned char *out = output_for(state, expanded);
    if (out == nullptr)
      continue;
    size_t out_size = static_cast<size_t>(expanded);
    int good;
    if (type == kCompressZlib)
      good = bt_zlib_expand(section + kChdrSize, size - kChdrSize, work, out, out_size) &&
             bt_adler32_matches(section + size - 4, out, out_size);
    else
      good = bt_zstd_expand(section + kChdrSize, size - kChdrSize, work, out, out_size);
    if (!good) {
      bt_page_free(state, out, out_size, error_callback, data);
      continue;
    }
    sections->data[i] = out;
    sections->size[i] = out_size;
  }

  if (zwork != nullptr)
    bt_page_free(state, zwork, BT_ZLIB_WORK_SIZE, error_callback, data);
  if (work != nullptr)
    bt_page_free(state, work, BT_COMPRESSED_WORK_SIZE, error_callback, data);
  return ok;
}
