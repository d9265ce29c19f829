// String concatenation, argument vectors and @-file expansion.
#include "utility/strings.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "utility/char-class.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"

// Destination of concat_strings_to_target, which writes there without a size check; the caller
// points it at a buffer of at least concat_strings_length of the same arguments plus one byte.
char *concat_target_buffer = nullptr;

// Sums the lengths of the strings up to the null argument that ends the list. It consumes ARGS, so
// a second pass over the same list needs a va_copy taken beforehand.
static size_t
list_length (const char *first, va_list args)
{
  size_t total = 0;
  for (const char *s = first; s != nullptr; s = va_arg (args, const char *))
    total += strlen (s);
  return total;
}

// Copies the strings back to back with no separator and then a terminating NUL; DEST must hold
// their total length plus one (for "ab", "c" and null, four bytes giving "abc").
static char *
list_copy (char *dest, const char *first, va_list args)
{
  char *end = dest;
  for (const char *s = first; s != nullptr; s = va_arg (args, const char *))
    {
      size_t n = strlen (s);
      memcpy (end, s, n);
      end += n;
    }
  *end = '\0';
  return dest;
}

size_t
concat_strings_length (const char *first, ...)
{
  va_list args;
  va_start (args, first);
  size_t total = list_length (first, args);
  va_end (args);
  return total;
}

char *
concat_strings_into (char *buffer, const char *first, ...)
{
  va_list args;
  va_start (args, first);
  list_copy (buffer, first, args);
  va_end (args);
  return buffer;
}

char *
concat_strings_to_target (const char *first, ...)
{
  va_list args;
  va_start (args, first);
  list_copy (concat_target_buffer, first, args);
  va_end (args);
  return concat_target_buffer;
}

// Needs two passes over the arguments, so a copy of the list is made before the length pass
// consumes it; the result is on the heap and is the caller's to free.
char *
concat_strings (const char *first, ...)
{
  va_list args, again;
  va_start (args, first);
  va_copy (again, args);
  char *text
    = static_cast<char *> (malloc_or_die (list_length (first, args) + 1));
  list_copy (text, first, again);
  va_end (again);
  va_end (args);
  return text;
}

char *
reconcat_strings (char *old, const char *first, ...)
{
  va_list args, again;
  va_start (args, first);
  va_copy (again, args);
  char *text
    = static_cast<char *> (malloc_or_die (list_length (first, args) + 1));
  list_copy (text, first, again);
  va_end (again);
  va_end (args);
  // OLD is freed only after the copy is made, so OLD may itself be one of the arguments.
  free (old);
  return text;
}

// Null gives null; each string gets its own copy, and allocation failure ends the run rather than
// returning null.
char **
arg_vector_dup (char *const *vector)
{
  if (vector == nullptr)
    return nullptr;
  int n = arg_vector_count (vector);
  char **copy
    = static_cast<char **> (malloc_or_die ((n + 1) * sizeof (char *)));
  for (int i = 0; i < n; ++i)
    copy[i] = strdup_or_die (vector[i]);
  copy[n] = nullptr;
  return copy;
}

void
arg_vector_free (char **vector)
{
  if (vector == nullptr)
    return;
  for (char **p = vector; *p != nullptr; ++p)
    free (*p);
  free (vector);
}

int
arg_vector_count (char *const *vector)
{
  int n = 0;
  if (vector != nullptr)
    while (vector[n] != nullptr)
      ++n;
  return n;
}

static const char *
skip_space (const char *p)
{
  while (*p != '\0' && char_is_space ((unsigned char) *p))
    ++p;
  return p;
}

// Splits TEXT into words at unquoted white space, honouring backslashes and single and double
// quotes, which are removed. No word is longer than TEXT, so one scratch buffer of that size
// serves every word. The do-while runs at least once, so empty or all-space text yields a single
// empty word.
char **
arg_vector_split (const char *text)
{
  if (text == nullptr)
    return nullptr;
  char *word = static_cast<char *> (malloc_or_die (strlen (text) + 1));
  char **vector = nullptr;
  int count = 0, capacity = 0;
  const char *p = text;
  do
    {
      p = skip_space (p);
      // Growth happens while two slots remain free, for the word and the null after it: at
      // capacity 8 and count 7, the vector grows to 16 before slots 7 and 8 are written.
      if (capacity == 0 || count >= capacity - 1)
        {
          capacity = capacity == 0 ? 8 : capacity * 2;
          vector = static_cast<char **> (
            realloc_or_die (vector, capacity * sizeof (char *)));
          vector[count] = nullptr;
        }
      bool backslash = false, single_quote = false, double_quote = false;
      char *out = word;
      for (; *p != '\0'; ++p)
        {
          char c = *p;
          // White space ends a word only when no backslash is pending and no quote is open.
          if (char_is_space ((unsigned char) c) && !backslash && !single_quote
              && !double_quote)
            break;
          // The backslash test comes before the quote tests, so a backslash escapes even inside
          // single quotes: 'a\'b' yields a'b.
          if (backslash)
            {
              *out++ = c;
              backslash = false;
            }
          else if (c == '\\')
            {
              backslash = true;
            }
          else if (single_quote)
            {
              if (c == '\'')
                single_quote = false;
              else
                *out++ = c;
            }
          else if (double_quote)
            {
              if (c == '"')
                double_quote = false;
              else
                *out++ = c;
            }
          else if (c == '\'')
            {
              single_quote = true;
            }
          else if (c == '"')
            {
              double_quote = true;
            }
          else
            {
              *out++ = c;
            }
        }
      *out = '\0';
      vector[count] = strdup_or_die (word);
      vector[count + 1] = nullptr;
      // Trailing white space is skipped here, so "a b  " gives two words and no empty third one.
      p = skip_space (p);
      ++count;
    }
  while (*p != '\0');
  free (word);
  return vector;
}

// Writes one word per line, putting a backslash before white space, quotes and backslashes, and
// writing an empty word as "", so that arg_vector_split reads each line back as the same word.
// Returns 1 on a null stream or any write error, else 0.
int
arg_vector_write (char *const *vector, FILE *stream)
{
  if (stream == nullptr)
    return 1;
  for (; vector != nullptr && *vector != nullptr; ++vector)
    {
      const char *s = *vector;
      if (*s == '\0' && fputs ("\"\"", stream) == EOF)
        return 1;
      for (; *s != '\0'; ++s)
        {
          unsigned char c = (unsigned char) *s;
          if (char_is_space (c) || c == '"' || c == '\'' || c == '\\')
            if (fputc ('\\', stream) == EOF)
              return 1;
          if (fputc (c, stream) == EOF)
            return 1;
        }
      if (fputc ('\n', stream) == EOF)
        return 1;
    }
  return 0;
}

static bool
only_white_space (const char *text)
{
  return *skip_space (text) == '\0';
}

// Reads the whole file; null when it cannot be opened, sized or read, or
// when it is no longer a regular file once open (the open itself never
// waits for a writer).
static char *
read_at_file (const char *name)
{
  FILE *f = stream_open_without_waiting (name, O_RDONLY, 0, "r");
  if (f == nullptr)
    return nullptr;
  struct stat st;
  if (fstat (fileno (f), &st) != 0 || !S_ISREG (st.st_mode))
    {
      fclose (f);
      return nullptr;
    }
  long size;
  if (fseek (f, 0, SEEK_END) != 0 || (size = ftell (f)) < 0
      || fseek (f, 0, SEEK_SET) != 0)
    {
      fclose (f);
      return nullptr;
    }
  char *buffer = static_cast<char *> (malloc_or_die ((size_t) size + 1));
  size_t got = fread (buffer, 1, (size_t) size, f);
  // A short read without an error keeps the bytes read, terminated where they end.
  if (got < (size_t) size && ferror (f))
    {
      free (buffer);
      fclose (f);
      return nullptr;
    }
  buffer[got] = '\0';
  fclose (f);
  return buffer;
}

// Replaces each @name argument after argv[0] with the words of that file, in place. A name that
// cannot be found or read stays as an ordinary argument. The budget of 2000 @-arguments bounds
// expansion that never ends, such as a file naming itself.
void
expand_at_files (int *argc, char ***argv)
{
  if (*argc <= 1)
    return;
  char **original = *argv;
  int budget = 2000;
  for (int i = 1; i < *argc;)
    {
      const char *arg = (*argv)[i];
      if (arg[0] != '@')
        {
          ++i;
          continue;
        }
      if (--budget == 0)
        {
          fprintf (stderr, "%s: error: too many @-files encountered\n",
                   (*argv)[0]);
          exit_with_cleanup (1);
        }
      const char *name = arg + 1;
      struct stat st;
      if (stat (name, &st) != 0)
        {
          ++i;
          continue;
        }
      if (S_ISDIR (st.st_mode))
        {
          fprintf (stderr, "%s: error: @-file refers to a directory\n",
                   (*argv)[0]);
          exit_with_cleanup (1);
        }
      // A FIFO, socket or device has no size to read: opening a FIFO
      // without a writer would wait for ever, and a device can give
      // anything.  Like a directory, it ends the run.
      if (!S_ISREG (st.st_mode))
        {
          fprintf (stderr, "%s: error: %s is not a regular file\n", (*argv)[0],
                   name);
          exit_with_cleanup (1);
        }
      char *text = read_at_file (name);
      if (text == nullptr)
        {
          ++i;
          continue;
        }
      char **words;
      if (only_white_space (text))
        {
          // A blank file contributes no words and so removes the argument; arg_vector_split would
          // have produced one empty word.
          words = static_cast<char **> (malloc_or_die (sizeof (char *)));
          words[0] = nullptr;
        }
      else
        {
          words = arg_vector_split (text);
        }
      free (text);
      // The first expansion works on a copy, so the caller's array is never changed or freed;
      // later expansions reuse that copy.
      if (*argv == original)
        *argv = arg_vector_dup (*argv);
      int n = arg_vector_count (words);
      char **v = *argv;
      free (v[i]);
      v = static_cast<char **> (
        realloc_or_die (v, (*argc + n + 1) * sizeof (char *)));
      // Entries after the argument, with the terminating null, move to i + n.
      memmove (&v[i + n], &v[i + 1], (*argc - i) * sizeof (char *));
      memcpy (&v[i], words, n * sizeof (char *));
      *argc += n - 1;
      *argv = v;
      // Only the array is freed; its strings now belong to argv.
      free (words);
      // The same index is examined again: the file's first word may itself
      // be an @-argument.
    }
}
