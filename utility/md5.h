// MD5 message digests (RFC 1321) over a byte buffer, a stdio stream, or
// bytes added piece by piece to a context.
#ifndef UTILITY_MD5_H
#define UTILITY_MD5_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct md5_context
{
  uint32_t A, B, C, D; // chaining words
  uint32_t total[2];   // bytes added: low word, then high word
  uint32_t buffered;   // bytes waiting in buffer
  unsigned char buffer[128];
};

void md5_init (md5_context *ctx);
// Adds LEN bytes at BUFFER (any address, any length).
void md5_add_bytes (const void *buffer, size_t len, md5_context *ctx);
// Adds LEN bytes of whole 64-byte blocks; nothing may be buffered.
void md5_add_blocks (const void *buffer, size_t len, md5_context *ctx);
// Pads, compresses and writes the 16-byte digest into RESULT; returns it.
void *md5_finish (md5_context *ctx, void *result);
// Writes the current chaining words as 16 bytes into RESULT; returns it.
void *md5_read_result (const md5_context *ctx, void *result);

// The digest of LEN bytes at BUFFER into the 16-byte RESULT; returns it.
void *md5_digest_buffer (const void *buffer, size_t len, void *result);
// The digest of everything readable from STREAM: 0, or 1 on a read error
// (RESULT untouched then).
int md5_digest_stream (FILE *stream, void *result);

#endif
