// The make jobserver client: MAKEFLAGS forms, the cleaned text, fifo tokens,
// and a real parallel make.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra/opts/jobserver.h"

namespace
{

// Owns both ends of a pipe for the test's lifetime, giving MAKEFLAGS a read and write pair that
// really is a pipe.
struct Pipe
{
  int fds[2];
  Pipe () { EXPECT_EQ (pipe (fds), 0); }
  ~Pipe ()
  {
    close (fds[0]);
    close (fds[1]);
  }
};

// Replaces every occurrence of FROM in TEXT, searching again from the start after each
// replacement.
std::string
subst (std::string text, const std::string &from, const std::string &to)
{
  for (size_t at; (at = text.find (from)) != std::string::npos;)
    text.replace (at, from.size (), to);
  return text;
}

TEST (Jobserver, MakeflagsForms)
{
  Pipe p;
  int file = open ("/dev/null", O_RDONLY);
  ASSERT_GE (file, 0);
  // Descriptor 1000 is taken to be unopened, so it plays the inaccessible descriptor.
  int closed = 1000; // not open
  const std::string R = std::to_string (p.fds[0]),
                    W = std::to_string (p.fds[1]);
  const std::string F = std::to_string (file), C = std::to_string (closed);
  const std::string unavailable = "jobserver is not available: ";
  // cleaned is set only when an auth option was present but unusable: MAKEFLAGS with that word
  // removed and its spaces kept, so "-j4 --jobserver-auth=R,C -k" gives "MAKEFLAGS=-j4  -k"; when
  // several auth options appear, the last one decides.
  struct Case
  {
    const char *makeflags; // null: unset; R/W the pipe, F a file, C closed
    bool active;
    std::string cleaned, error, fifo;
    int read_fd, write_fd;
  } cases[] = {
    {"-j4 --jobserver-auth=R,W", true, "", "", "", p.fds[0], p.fds[1]},
    {"-j4 --jobserver-auth=R,C -k", false, "MAKEFLAGS=-j4  -k",
     unavailable + "cannot access %<--jobserver-auth=%> file descriptors", "",
     -1, -1},
    {"--jobserver-auth=-2,-2", false, "MAKEFLAGS=",
     unavailable + "cannot access %<--jobserver-auth=%> file descriptors", "",
     -1, -1},
    // Open descriptors that are not pipes are refused too.
    {"-j --jobserver-auth=F,F", false, "MAKEFLAGS=-j ",
     unavailable + "cannot access %<--jobserver-auth=%> file descriptors", "",
     -1, -1},
    {"-j --jobserver-auth=fifo:/tmp/fifo1 w", true, "", "", "/tmp/fifo1", -1,
     -1},
    {"--jobserver-auth=fifo:/tmp/x", true, "", "", "/tmp/x", -1, -1},
    // A fifo without a path is no jobserver.
    {"--jobserver-auth=fifo:", false, "MAKEFLAGS=",
     unavailable + "cannot access %<--jobserver-auth=%> file descriptors", "",
     -1, -1},
    {"-j --jobserver-auth=fifo: -k", false, "MAKEFLAGS=-j  -k",
     unavailable + "cannot access %<--jobserver-auth=%> file descriptors", "",
     -1, -1},
    {"--jobserver-auth=C,C --jobserver-auth=R,W", true, "", "", "", p.fds[0],
     p.fds[1]},
    {"-j4", false, "",
     unavailable + "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>", "",
     -1, -1},
    {nullptr, false, "",
     unavailable + "%<MAKEFLAGS%> environment variable is unset", "", -1, -1},
  };
  // MAKEFLAGS is set or unset before each client is built, since the constructor is what reads it.
  for (const Case &c : cases)
    {
      std::string flags;
      if (c.makeflags)
        {
          // Placeholders are replaced in turn: R before its comma, W after one, the F,F pair, then
          // any remaining C with the closed descriptor's number.
          flags
            = subst (subst (subst (subst (c.makeflags, "=R,", "=" + R + ","),
                                   ",W", "," + W),
                            "F,F", F + "," + F),
                     "C", C);
          setenv ("MAKEFLAGS", flags.c_str (), 1);
        }
      else
        {
          unsetenv ("MAKEFLAGS");
        }
      // Only parsing happens here; connected stays false in every case because connect is never
      // called.
      jobserver_client client;
      EXPECT_EQ (client.active, c.active) << flags;
      EXPECT_EQ (client.cleaned_makeflags, subst (c.cleaned, "C", C)) << flags;
      EXPECT_EQ (client.error_text, c.error) << flags;
      EXPECT_EQ (client.fifo_path, c.fifo) << flags;
      EXPECT_EQ (client.read_fd, c.read_fd) << flags;
      EXPECT_EQ (client.write_fd, c.write_fd) << flags;
      EXPECT_FALSE (client.connected);
    }
  close (file);
  unsetenv ("MAKEFLAGS");
}

TEST (Jobserver, FifoTokens)
{
  // A private directory holds the fifo, so its path is unique to this run.
  char dir[] = "/tmp/jobserver-XXXXXX";
  ASSERT_NE (mkdtemp (dir), nullptr);
  std::string fifo = std::string (dir) + "/fifo";
  ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
  setenv ("MAKEFLAGS", ("-j2 --jobserver-auth=fifo:" + fifo).c_str (), 1);
  jobserver_client client;
  ASSERT_TRUE (client.active);
  // The fifo is opened by connect, not by the constructor.
  client.connect ();
  ASSERT_TRUE (client.connected);
  ASSERT_GE (client.fifo_fd, 0);
  // With no token in the fifo, get_token returns false rather than waiting.
  EXPECT_FALSE (client.get_token ()); // empty fifo
  // return_token writes one token into the fifo; the next get_token takes it and the one after
  // finds the fifo empty again.
  client.return_token ();
  EXPECT_TRUE (client.get_token ());
  EXPECT_FALSE (client.get_token ());
  client.disconnect ();
  // disconnect closes the fifo and resets fifo_fd to -1.
  EXPECT_EQ (client.fifo_fd, -1);

  // A fifo that cannot be opened leaves the client unconnected.
  setenv ("MAKEFLAGS",
          ("--jobserver-auth=fifo:" + std::string (dir) + "/missing").c_str (),
          1);
  jobserver_client missing;
  // A fifo path that does not exist makes connect fail without ending the process.
  missing.connect ();
  EXPECT_FALSE (missing.connected);
  EXPECT_FALSE (missing.get_token ());
  unsetenv ("MAKEFLAGS");
  unlink (fifo.c_str ());
  rmdir (dir);
}

TEST (Jobserver, RealParallelMake)
{
  // make is looked up through the shell; without it the test is skipped.
  if (system ("command -v make >/dev/null 2>&1") != 0)
    GTEST_SKIP () << "make missing";
  char dir[] = "/tmp/jobserver-make-XXXXXX";
  ASSERT_NE (mkdtemp (dir), nullptr);
  std::string makefile = std::string (dir) + "/Makefile";
  FILE *f = fopen (makefile.c_str (), "w");
  ASSERT_NE (f, nullptr);
  // The '+' marks the recipe line as recursive, so make hands the probe its jobserver; the probe's
  // stdout goes to a file in the scratch directory.
  fprintf (f, "all:\n\t+%s/tests/jobserver_probe > %s/out\n", TOVRA_BINARY_DIR,
           dir);
  fclose (f);
  // Make's variables are removed from the environment so an enclosing make cannot pass its own
  // jobserver down; -j4 makes this make create one.
  std::string cmd = "env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -s -j4 -C "
                    + std::string (dir) + " >/dev/null 2>&1";
  EXPECT_EQ (system (cmd.c_str ()), 0);
  FILE *out = fopen ((std::string (dir) + "/out").c_str (), "r");
  ASSERT_NE (out, nullptr);
  char line[256] = "";
  fgets (line, sizeof line, out);
  fclose (out);
  // The expected line reports that the probe took a token and gave it back.
  EXPECT_STREQ (line, "token taken and returned\n");
  system (("rm -rf '" + std::string (dir) + "'").c_str ());
}

} // namespace
