// Run by make as a recursive ("+") recipe: finds the jobserver in MAKEFLAGS,
// takes a token and gives it back.
#include <cstdio>

#include "tovra/opts/jobserver.h"

int
main ()
{
  jobserver_client client;
  if (!client.active)
    {
      printf ("inactive: %s\n", client.error_text.c_str ());
      return 1;
    }
  client.connect ();
  if (!client.connected)
    {
      printf ("not connected\n");
      return 1;
    }
  bool got = client.get_token ();
  if (got)
    client.return_token ();
  client.disconnect ();
  printf ("token %s\n", got ? "taken and returned" : "not available");
  return got ? 0 : 2;
}
