// Client of the make jobserver: reads MAKEFLAGS once, tells whether a
// jobserver (a pipe pair or a named fifo) can be used, keeps a MAKEFLAGS
// text without the jobserver word for children, and takes and gives back
// one-byte tokens.
#ifndef TOVRA_JOBSERVER_H
#define TOVRA_JOBSERVER_H

#include <string>

struct jobserver_client
{
  std::string error_text;
  std::string cleaned_makeflags;
  int read_fd = -1;
  int write_fd = -1;
  std::string fifo_path;
  int fifo_fd = -1;
  bool active = false;
  bool connected = false;

  jobserver_client ();
  void connect ();
  void disconnect ();
  bool get_token ();
  void return_token ();
};

#endif
