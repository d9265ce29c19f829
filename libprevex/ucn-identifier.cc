// Identifiers spelled with universal character names: the spelling is
// turned into UTF-8 and entered in the instance's identifier pool.

#include "utility/char-class.h"
#include "vexprep.h"

#include <cerrno>
#include <cstdlib>

#include "utility/checked-alloc.h"

namespace
{

// Bytes that may appear inside a \N{...} name: letters, digits, '_', space and '-'; the name scan
// stops at the first other byte.
bool
is_name_char (unsigned char c)
{
  return char_is_alnum (c) || c == '_' || c == ' ' || c == '-';
}

} // namespace

// Rewrites each escape in the LEN bytes at STR as the bytes of its character and copies every
// other byte unchanged, then enters the result in pfile->identifiers and returns the pool's node.
ident_node *
cpp_lookup_ucn_identifier (cpp_instance *pfile, const unsigned char *str,
                           size_t len)
{
  // Every escape is longer than the UTF-8 it stands for, so N bytes hold
  // the result unless a value cannot be encoded.
  unsigned char *buf = (unsigned char *) malloc_or_die (len);
  unsigned char *out = buf;
  size_t room = len;
  const unsigned char *p = str, *limit = str + len;
  while (p < limit)
    {
      if (*p != '\\')
        {
          if (room == 0)
            break;
          *out++ = *p++;
          room--;
          continue;
        }
      p++;
      uint32_t value = 0;
      if (p < limit && *p == 'u' && p + 1 < limit && p[1] == '{')
        {
          p += 2;
          while (p < limit && *p != '}')
            value = (value << 4) | hex_digit_value (*p++);
          if (p < limit)
            p++;
        }
      else if (p < limit && (*p == 'u' || *p == 'U'))
        {
          size_t n = *p == 'u' ? 4 : 8;
          p++;
          for (size_t i = 0; i < n && p < limit && char_is_xdigit (*p); i++)
            value = (value << 4) | hex_digit_value (*p++);
        }
      else if (p < limit && *p == 'N' && p + 1 < limit && p[1] == '{')
        {
          p += 2;
          const unsigned char *name = p;
          while (p < limit && is_name_char (*p))
            p++;
          if (p < limit && *p == '}')
            {
              int32_t v = unicode_name_lookup ((const char *) name, p - name,
                                               unicode_names, nullptr);
              // A name the exact lookup does not know gives 1, which is then written as a single
              // byte.
              value = v < 0 ? 1 : (uint32_t) v;
              p++;
            }
        }
      else if (p < limit)
        p++;

      if (value == 0x24 || value < 0x80)
        {
          if (room == 0)
            {
              errno = E2BIG;
              cpp_report_errno (pfile, CPP_DIAG_ERROR,
                                "converting UCN to source character set");
              break;
            }
          *out++ = (unsigned char) value;
          room--;
        }
      else if (utf8_encode_step (value, &out, &room) != 0)
        {
          // A nonzero result from utf8_encode_step is reported as running out of room, and the
          // loop stops there.
          errno = E2BIG;
          cpp_report_errno (pfile, CPP_DIAG_ERROR,
                            "converting UCN to source character set");
          break;
        }
    }
  // Only the out - buf bytes actually written are entered, so a conversion cut short by an error
  // still yields an identifier made of the bytes produced so far.
  ident_node *node = static_cast<ident_node *> (
    string_pool_lookup (pfile->identifiers, (const char *) buf, out - buf, 1));
  free (buf);
  return node;
}
