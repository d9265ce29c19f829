// The converted-source reader: whole files read and converted to UTF-8,
// with the byte-order mark skipped, and its installation in the file cache.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "tovra/input.h"
#include "vexprep.h"

namespace
{

// A private directory under TMPDIR, or /tmp when TMPDIR is unset or empty. The destructor unlinks
// only files made through write and then removes the directory, so anything else placed in it
// makes the rmdir fail quietly.
class temp_dir
{
public:
  temp_dir ()
  {
    const char *tmp = getenv ("TMPDIR");
    std::string templ
      = std::string (tmp && *tmp ? tmp : "/tmp") + "/littest-XXXXXX";
    m_path = templ;
    // mkdtemp fills in the XXXXXX inside m_path's own buffer, so m_path ends up holding the real
    // directory name.
    if (mkdtemp (&m_path[0]) == nullptr)
      abort ();
  }
  ~temp_dir ()
  {
    for (const std::string &f : m_files)
      unlink (f.c_str ());
    rmdir (m_path.c_str ());
  }
  // Opens in binary mode so the bytes land unchanged. Writing the same name twice overwrites the
  // file but records it twice; the second unlink then simply fails.
  std::string
  write (const char *name, const std::string &content)
  {
    std::string path = m_path + "/" + name;
    FILE *f = fopen (path.c_str (), "wb");
    if (f == nullptr)
      abort ();
    fwrite (content.data (), 1, content.size (), f);
    fclose (f);
    m_files.push_back (path);
    return path;
  }
  const std::string &
  path () const
  {
    return m_path;
  }

private:
  std::string m_path;
  std::vector<std::string> m_files;
};

TEST (ReadConvertedSource, Charsets)
{
  temp_dir dir;
  struct row
  {
    const char *name;
    std::string content;
    const char *charset;
    std::string text;
    // bom is the expected distance from to_free to data, that is, how many leading bytes the
    // reader skipped.
    size_t bom;
  } rows[] = {
    {"plain.c", "int x;\n", "UTF-8", "int x;\n", 0},
    {"bom.c", "\xEF\xBB\xBFint y;\n", "UTF-8", "int y;\n", 3},
    {"bom-only.c", "\xEF\xBB\xBF", "UTF-8", "", 3},
    {"empty.c", "", "UTF-8", "", 0},
    {"latin1.c", "caf\xE9\n", "ISO-8859-1", "caf\xC3\xA9\n", 0},
    {"utf16.c", std::string ("\x3D\xD8\x02\xDE\n\0", 6), "UTF-16LE",
     "\xF0\x9F\x98\x82\n", 0},
    {"cr.c", "a\r", "latin1", "a\r", 0},
  };
  for (const row &r : rows)
    {
      std::string path = dir.write (r.name, r.content);
      converted_source_text t
        = read_converted_source (path.c_str (), r.charset);
      ASSERT_NE (nullptr, t.data) << r.name;
      EXPECT_EQ (r.text, std::string (t.data, t.len)) << r.name;
      EXPECT_EQ (r.bom, (size_t) (t.data - t.to_free)) << r.name;
      // The converted text is padded and ends in its sentinel.
      char last = !r.text.empty () && r.text.back () == '\r' ? '\r' : '\n';
      EXPECT_EQ (last, t.data[t.len]) << r.name;
      free (t.to_free);
    }
}

TEST (ReadConvertedSource, Failures)
{
  temp_dir dir;
  std::string bad = dir.write ("bad.c", "\xFF\xFE\xFD");
  struct row
  {
    std::string path;
    const char *charset;
  } rows[] = {
    {dir.path () + "/missing.c", "UTF-8"},
    {dir.path (), "UTF-8"},
    {bad + "/below", "UTF-8"},
    {bad, "UTF-16BE-but-bad"},
  };
  for (const row &r : rows)
    {
      converted_source_text t
        = read_converted_source (r.path.c_str (), r.charset);
      // Either outcome is accepted for each row, but a null result must also have a null to_free
      // and a zero length.
      if (t.data == nullptr)
        {
          EXPECT_EQ (nullptr, t.to_free) << r.path;
          EXPECT_EQ (0u, t.len) << r.path;
        }
      else
        {
          // An unknown charset leaves the bytes unconverted.
          EXPECT_EQ (std::string ("\xFF\xFE\xFD"), std::string (t.data, t.len));
          free (t.to_free);
        }
    }
  // Bytes that are not UTF-16 fail the conversion and give nothing.
  std::string odd = dir.write ("odd.c", std::string ("\xDC\x00", 2));
  converted_source_text t = read_converted_source (odd.c_str (), "UTF-16BE");
  EXPECT_EQ (nullptr, t.data);
  EXPECT_EQ (0u, t.len);
}

TEST (ReadConvertedSource, InstalledInFileCache)
{
  // Installing sets the global converted_source_reader hook. Calling through it gives the same
  // BOM-skipping result as read_converted_source, in a converted_source.
  install_converted_source_reader ();
  ASSERT_NE (nullptr, converted_source_reader);
  temp_dir dir;
  std::string path = dir.write ("x.c", "\xEF\xBB\xBFline\n");
  converted_source cs = converted_source_reader (path.c_str (), "UTF-8");
  ASSERT_NE (nullptr, cs.data);
  EXPECT_EQ ("line\n", std::string (cs.data, cs.len));
  free (cs.to_free);
}

} // namespace
