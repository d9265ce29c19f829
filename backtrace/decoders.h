// Decoders of the backtrace library for compressed debug information: zlib
// (DEFLATE), Zstandard and xz (LZMA2), and the Adler-32 and CRC-32 checks.
// They need no outside library and no heap; a decoder fails by returning 0.
#ifndef BACKTRACE_DECODERS_H
#define BACKTRACE_DECODERS_H

#include <cstddef>
#include <cstdint>

#include "backtrace/internal.h"

// Work area sizes: the DEFLATE tables, and the larger area that serves
// either the DEFLATE or the Zstandard decoder.
enum
{
  BT_ZLIB_WORK_SIZE = 5044,
  BT_COMPRESSED_WORK_SIZE = 0x4000
};
// Probability counters of the LZMA decoder, and its work area in bytes.
enum
{
  BT_LZMA_PROBS = 14134,
  BT_XZ_WORK_SIZE = BT_LZMA_PROBS * 2
};

// CRC-32 (reflected polynomial 0xEDB88320) continuing from CRC; start with 0.
uint32_t bt_crc32 (uint32_t crc, const unsigned char *bytes, size_t length);
// Adler-32 of DATA.
uint32_t bt_adler32 (const unsigned char *bytes, size_t length);
// 1 when the Adler-32 of DATA equals TRAILER read as big-endian.
int bt_adler32_matches (const unsigned char *trailer,
                        const unsigned char *bytes, size_t length);

// A zlib stream (two-byte header, DEFLATE blocks) into exactly OUTPUT_SIZE
// bytes; the trailer is not checked here.  WORK holds BT_ZLIB_WORK_SIZE
// bytes, 8-aligned.
int bt_zlib_expand (const unsigned char *input, size_t input_length,
                    unsigned char *work, unsigned char *output,
                    size_t output_size);

// The older z form ("ZLIB", 64-bit big-endian size, zlib stream).  Returns
// 1 with *OUTPUT null and *OUTPUT_SIZE 0 when the section is not usable;
// the output memory holds bt_whole_page_size(*OUTPUT_SIZE) bytes.
int bt_expand_zform (bt_state *state, const unsigned char *section,
                     size_t section_size, unsigned char *work,
                     bt_error_callback error_callback, void *data,
                     unsigned char **output, size_t *output_size);

// Zstandard and skippable frames, back to back, into exactly OUTPUT_SIZE
// bytes.  WORK holds BT_COMPRESSED_WORK_SIZE bytes, 8-aligned.
int bt_zstd_expand (const unsigned char *input, size_t input_length,
                    unsigned char *work, unsigned char *output,
                    size_t output_size);

// One xz stream of LZMA2 blocks, into new memory from the state's allocator
// (null and size 0 for a stream without data); the memory holds
// bt_whole_page_size(*OUTPUT_SIZE) bytes.
int bt_xz_expand (bt_state *state, const unsigned char *input,
                  size_t input_length, bt_error_callback error_callback,
                  void *data, unsigned char **output, size_t *output_size);

// Stand-alone forms that bring their own work areas.
int bt_expand_zform_alone (bt_state *state, const unsigned char *input,
                           size_t length, bt_error_callback error_callback,
                           void *data, unsigned char **output,
                           size_t *output_size);
int bt_zstd_expand_alone (bt_state *state, const unsigned char *input,
                          size_t length, bt_error_callback error_callback,
                          void *data, unsigned char *output,
                          size_t output_size);
int bt_xz_expand_alone (bt_state *state, const unsigned char *input,
                        size_t length, bt_error_callback error_callback,
                        void *data, unsigned char **output,
                        size_t *output_size);

#endif
